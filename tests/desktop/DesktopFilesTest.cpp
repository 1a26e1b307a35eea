/*
 * Checks the files that present the program to a desktop: the AppStream metainfo, the manual pages
 * and the icons. Metainfo and manual pages are read from the build folder, where they are
 * generated, and the icons from the source tree. The metainfo goes through the AppStream validator
 * and is also parsed by ReadMetainfo() for the values that must agree with the application id, and
 * the manual pages are rendered by man and searched for phrases. Icons are loaded or drawn into
 * ARGB images, so that they can be judged by the transparency, colour and mean difference of their
 * pixels.
 */
#include "tests/desktop/Run.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

// The application id is the stem of the file names and must also be the id inside the metainfo, so
// one constant serves both uses.
const QString kId = QStringLiteral(APP_ID);
const QString kSource = QStringLiteral(SOURCE_DIR "/ui/res/");
const QString kBuilt = QStringLiteral(RES_BUILD_DIR "/");

// The metainfo's elements as "name" or "name[lang]" -> text, and the attributes asked for.
struct Metainfo {
    // The first element with a given key is kept; later ones with the same key are passed over.
    QMap<QString, QString> Text;
    // A repeated element overwrites the value kept before, so the last one in the file remains.
    QMap<QString, QString> Attributes;  // "element@attribute"
};

// A file that cannot be opened gives empty maps, not a failure of its own; the comparisons in the
// calling test then fail on the empty values.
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
        // Attributes must be taken before readElementText() below, which moves the reader on to
        // the end tag, where they are no longer available.
        for (const QXmlStreamAttribute& a : xml.attributes()) {
            info.Attributes.insert(name + QLatin1Char('@') + a.qualifiedName().toString(),
                                   a.value().toString());
        }
        // An element name with xml:lang="ru" is stored under "name[ru]", one without a language
        // under plain "name".
        const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        const QString key =
            lang.isEmpty() ? name : name + QLatin1Char('[') + lang + QLatin1Char(']');
        // Only elements that hold nothing but text may be listed, because readElementText() raises
        // an error on a child element. The test for a known key keeps a later name, such as one
        // nested in another element, from replacing the first.
        const QStringList leaves{"id", "name", "summary", "launchable", "binary", "image"};
        if (leaves.contains(name) && !info.Text.contains(key)) {
            info.Text.insert(key, xml.readElementText().trimmed());
        }
    }
    // The loop also ends on malformed XML, so the error has to be asked for afterwards. The
    // expectation is not fatal, and what was read up to that point is still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return info;
}

// The validator runs on the generated file and with --no-net, so the result does not depend on a
// connection. Its output is scanned as well as its exit code, so that a failure shows the very
// lines that caused it.
TEST(Metainfo, PassesTheAppStreamValidatorWithNothingToSay) {
    const RunResult run = RunProgram(
        QStringLiteral(APPSTREAMCLI),
        {QStringLiteral("validate"), QStringLiteral("--strict"), QStringLiteral("--no-net"),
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
    // The desktop entry is still a template in the source tree, hence the .in ending; its name
    // must already carry the id, which the launchable above refers to.
    EXPECT_TRUE(QFile::exists(kSource + kId + ".desktop.in"));
    EXPECT_TRUE(QFile::exists(kSource + "icons/hicolor/scalable/apps/" + kId + ".svg"));
    EXPECT_EQ(info.Text.value("name[ru]"), "Настройщик гитары");
    EXPECT_FALSE(info.Text.value("name").isEmpty());
    EXPECT_FALSE(info.Text.value("summary").isEmpty());
    EXPECT_FALSE(info.Text.value("summary[ru]").isEmpty());
    // Only the prefix is fixed, so the metainfo may move to another version of the rating scheme.
    EXPECT_TRUE(info.Attributes.value("content_rating@type").startsWith("oars-"));
    EXPECT_EQ(info.Text.value("binary"), TUNER_EXECUTABLE);
}

// The project publishes no web site: the metainfo points at no address (a homepage or a
// screenshot there would be a domain the project does not hold), and names each release.
TEST(Metainfo, PointsAtNoAddressAndNamesEachRelease) {
    // Searched as raw text because ReadMetainfo() keeps only some elements. An address in a
    // comment, an attribute or a paragraph is found this way too.
    QFile file(kBuilt + kId + ".metainfo.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(text.contains(QStringLiteral("://"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<url"))) << text.toStdString();
    const Metainfo info = ReadMetainfo(kBuilt + kId + ".metainfo.xml");
    EXPECT_EQ(info.Attributes.value("release@version"), TUNER_VERSION);
    // A date that is missing, written in another form or not in the calendar parses to an invalid
    // one.
    EXPECT_TRUE(QDate::fromString(info.Attributes.value("release@date"), Qt::ISODate).isValid())
        << info.Attributes.value("release@date").toStdString();
}

// One page in each language, English the default: formatted without a warning from groff (as
// lintian checks), read by whatis, and describing the options, the menu, its keys, the
// settings file and the tone cache.
struct ManPageCase {
    const char* Language;
    const char* Path;  // in the build
    // Phrases for this language alone, searched for in addition to the list common to both pages.
    std::vector<const char*> Texts;
};

void PrintTo(const ManPageCase& c, std::ostream* out) {
    *out << c.Language;
}

class ManPage : public ::testing::TestWithParam<ManPageCase> {};

TEST_P(ManPage, FormatsWithoutWarningsAndDocumentsTheProgram) {
    const QString page = kBuilt + QString::fromUtf8(GetParam().Path);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Fixed locale and width give the same rendering on any machine; otherwise man would take both
    // from the runner's environment and terminal.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MANROFFSEQ"), QString());
    // The -l option reads the page as a local file, so an installed page of the same name is not
    // picked up. With --warnings groff's complaints go to standard error, which is why that must
    // be empty.
    const RunResult run = RunProgram(QStringLiteral(MAN_COMMAND),
                                     {QStringLiteral("--warnings"), QStringLiteral("-E"),
                                      QStringLiteral("UTF-8"), QStringLiteral("-l"), page},
                                     env);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.trimmed().isEmpty()) << run.Errors.toStdString();
    // Joined where man breaks lines, so a phrase split over two still reads as one.
    const QString text = run.Output.simplified().replace(QStringLiteral("\u2010 "), QString());
    // Option names, keys, paths and numbers that are not translated, so the same list holds for
    // the Russian page.
    std::vector<const char*> texts{"--help, -h",
                                   "--version",
                                   "1st.wav",
                                   "Shift+F10",
                                   "Menu",
                                   "share/" TUNER_EXECUTABLE "/tones",
                                   "~/.config/" TUNER_EXECUTABLE "/" TUNER_EXECUTABLE ".conf",
                                   "~/.cache/" TUNER_EXECUTABLE "/",
                                   "guitar-tuner-tones(1)",
                                   "DADGAD",
                                   "432",
                                   "480"};
    texts.insert(texts.end(), GetParam().Texts.begin(), GetParam().Texts.end());
    for (const char* expected : texts) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    // lexgrog parses the NAME section as the whatis database does and fails when it finds no name
    // and description there.
    EXPECT_EQ(RunProgram(QStringLiteral("lexgrog"), {page}).ExitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ManPage,
    ::testing::Values(ManPageCase{"English",
                                  TUNER_EXECUTABLE ".1",
                                  {"NAME", "SYNOPSIS", "Tuning", "Own tuning", "A4 pitch",
                                   "Tones from a folder", "Standard tuning, 440 Hz", "LANGUAGE"}},
                      ManPageCase{"Russian",
                                  "ru/" TUNER_EXECUTABLE ".1",
                                  {"ИМЯ", "СИНТАКСИС", "Строй", "Свой строй", "Ля первой октавы",
                                   "Звуки из папки", "Стандартный строй, 440 Гц", "LANGUAGE"}}),
    [](const auto& row) { return std::string(row.param.Language); });

// One desktop icon size.
struct IconCase {
    int Size;
};

void PrintTo(const IconCase& c, std::ostream* out) {
    *out << c.Size << " px";
}

// Loads the bitmap for one size. The 64 px icon is a file of its own, while the others follow the
// theme's layout, where both places of "%1x%1" take the size: 48 gives "48x48". A missing file
// gives a null image of size 0 by 0, not an error.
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
    // Fatal, because the pixel reads below are only valid inside an image of exactly this size.
    ASSERT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "upper left";
    EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0) << "lower right";
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << "centre";
    // Rows count from the top, so x = 1 and y = size - 2 lie one pixel in from the lower left
    // corner; at 16 px that is (1, 14).
    EXPECT_GT(qAlpha(icon.pixel(1, size - 2)), 128) << "the neck comes in at the lower left";
    int transparent = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Half alpha is the border, so softened edge pixels fall to one side or the other and
            // are not left out.
            transparent += qAlpha(icon.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    // Integer arithmetic rounds the limits down: at 16 px they are 89 and 153, so 90 to 152 of the
    // 256 pixels may be transparent. This catches a filled background as well as a nearly empty
    // image.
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
    // Each small icon is compared with a smoothly scaled 64 px one of the same dimensions, as
    // MeanDifference() requires. A bitmap produced by such scaling would come out near 0 and fail.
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
    // A new QImage holds undefined pixels, so without this the surround would be whatever was in
    // memory.
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    svg.render(&p);
    // Painting must be finished before the image is read, and the painter must let go of it before
    // it is destroyed.
    p.end();
    // A mean over all pixels, so edges may be softened differently from the bitmap, while a shape
    // that is moved or recoloured adds up over its area.
    EXPECT_LT(MeanDifference(drawn, Icon(128)), 12.0);
}

// The symbolic icon: one colour on transparency, as desktops recolour it, and the same
// headstock as the full-colour icon, its neck coming in at the lower left.
TEST(SymbolicIcon, OneColourHeadstockOnTransparency) {
    QSvgRenderer svg(kSource + "icons/hicolor/symbolic/apps/" + kId + "-symbolic.svg");
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox(), QRect(0, 0, 16, 16));
    // Drawn at four times its 16 unit view box, which gives enough pixels to measure. The point
    // (16, 48) checked below is (4, 12) in the drawing's own units.
    QImage drawn(64, 64, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    svg.render(&p);
    p.end();
    int opaque = 0;
    int otherColour = 0;
    const QRgb ink = qRgb(0x2e, 0x34, 0x36);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb px = drawn.pixel(x, y);
            // Faint edge pixels count as surround and their colour is not judged.
            if (qAlpha(px) < 128) {
                continue;
            }
            ++opaque;
            // The distances of the three channels are added: 4 off in each makes 12 and passes, 5
            // off in each makes 15 and counts as another colour. The margin absorbs rounding when
            // the drawing is blended.
            const int off = std::abs(qRed(px) - qRed(ink)) + std::abs(qGreen(px) - qGreen(ink)) +
                            std::abs(qBlue(px) - qBlue(ink));
            otherColour += off > 12 ? 1 : 0;
        }
    }
    EXPECT_EQ(otherColour, 0);
    // Of 4096 pixels the limits are 614 and 2457, so both an empty drawing and a filled square
    // fail.
    EXPECT_GT(opaque, 64 * 64 * 15 / 100);
    EXPECT_LT(opaque, 64 * 64 * 60 / 100);
    EXPECT_EQ(qAlpha(drawn.pixel(1, 1)), 0) << "upper left";
    EXPECT_EQ(qAlpha(drawn.pixel(62, 62)), 0) << "lower right";
    EXPECT_GT(qAlpha(drawn.pixel(16, 48)), 128) << "the neck comes in at the lower left";
}

}  // namespace
