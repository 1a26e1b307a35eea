#include "tests/desktop/Run.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>
#include <ostream>

namespace {

const QString kId = QStringLiteral(APP_ID);
const QString kSource = QStringLiteral(SOURCE_DIR "/app/res/");
const QString kBuilt = QStringLiteral(RES_BUILD_DIR "/");

// The metainfo's elements as "name" or "name[lang]" -> text, and the attributes asked for.
struct Metainfo {
    QMap<QString, QString> Text;
    QMap<QString, QString> Attributes;  // "element@attribute"
};

Metainfo ReadMetainfo(const QString& path) {
    Metainfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return info;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QString name = xml.name().toString();
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            info.Attributes.insert(name + QLatin1Char('@') + a.qualifiedName().toString(),
                                   a.value().toString());
        }
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        const QString key =
            lang.isEmpty() ? name : name + QLatin1Char('[') + lang + QLatin1Char(']');
        const QStringList leaves{"id", "name", "summary", "launchable", "binary", "image"};
        if (leaves.contains(name) && !info.Text.contains(key)) {
            info.Text.insert(key, xml.readElementText().trimmed());
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return info;
}

TEST(Metainfo, PassesTheAppStreamValidatorWithNothingToSay) {
    const RunResult run = RunProgram(QStringLiteral(APPSTREAMCLI),
                                     {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                      QStringLiteral("--explain"), kBuilt + kId + ".metainfo.xml"});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << run.Errors.toStdString();
    // Errors, warnings and infos all fail; only pedantic notes may remain.
    for (const QString& line : run.Output.split(QLatin1Char('\n'))) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("E:")) ||
                     line.startsWith(QStringLiteral("W:")) || line.startsWith(QStringLiteral("I:")))
            << line.toStdString();
    }
}

TEST(Metainfo, OneIdForEntryIconAndMetainfoWithRussianAndEnglishTexts) {
    const Metainfo info = ReadMetainfo(kBuilt + kId + ".metainfo.xml");
    EXPECT_EQ(info.Text.value("id"), kId);
    EXPECT_EQ(info.Text.value("launchable"), kId + ".desktop");
    EXPECT_EQ(info.Attributes.value("launchable@type"), "desktop-id");
    EXPECT_TRUE(QFile::exists(kSource + kId + ".desktop.in"));
    EXPECT_TRUE(QFile::exists(kSource + "icons/hicolor/scalable/apps/" + kId + ".svg"));
    EXPECT_EQ(info.Text.value("name[ru]"), "Настройщик гитары");
    EXPECT_FALSE(info.Text.value("name").isEmpty());
    EXPECT_FALSE(info.Text.value("summary").isEmpty());
    EXPECT_FALSE(info.Text.value("summary[ru]").isEmpty());
    EXPECT_TRUE(info.Attributes.value("content_rating@type").startsWith("oars-"));
    EXPECT_EQ(info.Text.value("binary"), TUNER_EXECUTABLE);
}

// The screenshot is the committed drawing of the program (checked against the program's
// own drawing by the window tests); the metainfo points to where it is published.
TEST(Metainfo, ScreenshotIsTheCommittedImageAtItsGivenSize) {
    const Metainfo info = ReadMetainfo(kBuilt + kId + ".metainfo.xml");
    const QString url = info.Text.value("image");
    EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
    EXPECT_TRUE(url.endsWith("/screenshot.png")) << url.toStdString();
    const QImage shot(kSource + "screenshot.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(QString::number(shot.width()), info.Attributes.value("image@width"));
    EXPECT_EQ(QString::number(shot.height()), info.Attributes.value("image@height"));
}

TEST(ManPage, FormatsWithoutWarningsAndDocumentsTheOptions) {
    const RunResult run =
        RunProgram(QStringLiteral(MAN_COMMAND),
                   {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                    QStringLiteral("-l"), kBuilt + TUNER_EXECUTABLE ".1"});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.trimmed().isEmpty()) << run.Errors.toStdString();
    for (const char* text : {"NAME", "SYNOPSIS", "--help", "--version", "1st.wav",
                             "share/" TUNER_EXECUTABLE "/tones", "guitar-tuner-tones(1)"}) {
        EXPECT_TRUE(run.Output.contains(QString::fromUtf8(text))) << text;
    }
}

// One desktop icon size.
struct IconCase {
    int Size;
};

void PrintTo(const IconCase& c, std::ostream* out) {
    *out << c.Size << " px";
}

QImage Icon(int size) {
    if (size == 64) {
        return QImage(kSource + "icon.png").convertToFormat(QImage::Format_ARGB32);
    }
    return QImage(kSource + QStringLiteral("icons/hicolor/%1x%1/apps/").arg(size) + kId + ".png")
        .convertToFormat(QImage::Format_ARGB32);
}

// Mean difference of two images of one size, over the four channels, 0 to 255.
double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * a.width() * a.height());
}

class DesktopIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(DesktopIcon, HeadstockDiagonalOnTransparentSurround) {
    const int size = GetParam().Size;
    const QImage icon = Icon(size);
    ASSERT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "upper left";
    EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0) << "lower right";
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << "centre";
    EXPECT_GT(qAlpha(icon.pixel(1, size - 2)), 128) << "the neck comes in at the lower left";
    int transparent = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            transparent += qAlpha(icon.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(transparent, size * size * 35 / 100);
    EXPECT_LT(transparent, size * size * 60 / 100);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DesktopIcon,
                         ::testing::Values(IconCase{16}, IconCase{22}, IconCase{24}, IconCase{32},
                                           IconCase{48}, IconCase{64}, IconCase{128},
                                           IconCase{256}),
                         [](const auto& row) { return std::to_string(row.param.Size); });

// Drawn for its size: below 32 px the icon leaves out the strings and fret marks that
// would only blur, so it is not the 64 px icon scaled down.
TEST(DesktopIcons, SmallSizesAreNotTheLargerOneScaledDown) {
    for (const int size : {16, 22, 24}) {
        const QImage scaled =
            Icon(64).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_GT(MeanDifference(Icon(size), scaled), 1.0) << size << " px";
    }
}

// The scalable icon is the same headstock: drawn at 128 it looks like the 128 px icon.
TEST(ScalableIcon, SameHeadstockAsTheBitmaps) {
    QSvgRenderer svg(kSource + "icons/hicolor/scalable/apps/" + kId + ".svg");
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 64, 64));
    QImage drawn(128, 128, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    svg.render(&p);
    p.end();
    EXPECT_LT(MeanDifference(drawn, Icon(128)), 12.0);
}

}  // namespace
