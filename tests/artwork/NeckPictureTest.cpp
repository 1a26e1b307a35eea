#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRect>
#include <QtEndian>

#include <ostream>
#include <string>

namespace {

// The picture as the window shows it: stretched into 289 x 121, proportions not kept.
QImage Shown(Qt::TransformationMode mode) {
    const QImage picture(QStringLiteral(":/neck.bmp"));
    return picture.scaled(289, 121, Qt::IgnoreAspectRatio, mode);
}

double Luminance(QRgb c) {
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

std::string ModeName(Qt::TransformationMode mode) {
    return mode == Qt::FastTransformation ? "Fast" : "Smooth";
}

TEST(NeckPicture, IsBuiltInAs24BitBitmapOf158By59) {
    QFile file(QStringLiteral(":/neck.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_GE(data.size(), 54);
    EXPECT_EQ(data.left(2), QByteArray("BM"));
    EXPECT_EQ(qFromLittleEndian<qint32>(data.constData() + 18), 158);
    EXPECT_EQ(qFromLittleEndian<qint32>(data.constData() + 22), 59);
    EXPECT_EQ(qFromLittleEndian<quint16>(data.constData() + 28), 24);

    const QImage picture(QStringLiteral(":/neck.bmp"));
    EXPECT_EQ(picture.size(), QSize(158, 59));
    EXPECT_FALSE(picture.hasAlphaChannel());
}

// One indicator line of the window: its rows, and the dark gap of fretboard below it.
struct LineCase {
    const char* Name;
    int Top;
    int Height;
    int GapBelowTop;  // first and last rows of the fretboard between this line and the next
    int GapBelowBottom;
};

const LineCase kLines[] = {
    {"Shape1", 40, 3, 44, 46}, {"Shape2", 48, 2, 51, 54}, {"Shape3", 56, 2, 59, 62},
    {"Shape4", 64, 2, 67, 70}, {"Shape5", 72, 2, 75, 78}, {"Shape6", 80, 1, 83, 85},
};

void PrintTo(const LineCase& line, std::ostream* os) {
    *os << line.Name;
}

class StringUnderLine
    : public ::testing::TestWithParam<std::tuple<LineCase, Qt::TransformationMode>> {};

// Wherever the line runs, from the left edge to the nut, a light string lies beneath it.
TEST_P(StringUnderLine, LightStringBeneathTheWholeLine) {
    const auto [line, mode] = GetParam();
    const QImage shown = Shown(mode);
    for (int x = 0; x < 145; ++x) {
        double lightest = 0;
        for (int y = line.Top; y < line.Top + line.Height; ++y) {
            lightest = std::max(lightest, Luminance(shown.pixel(x, y)));
        }
        EXPECT_GT(lightest, 170.0) << "no string under " << line.Name << " at x " << x;
    }
}

// Between the strings the fretboard is dark; only frets and markers cross it.
TEST_P(StringUnderLine, DarkFretboardBetweenItAndTheNext) {
    const auto [line, mode] = GetParam();
    const QImage shown = Shown(mode);
    for (int y = line.GapBelowTop; y <= line.GapBelowBottom; ++y) {
        int dark = 0;
        for (int x = 0; x < 145; ++x) {
            dark += Luminance(shown.pixel(x, y)) < 80.0 ? 1 : 0;
        }
        EXPECT_GT(dark, 145 * 4 / 10) << "row " << y << " below " << line.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, StringUnderLine,
                         ::testing::Combine(::testing::ValuesIn(kLines),
                                            ::testing::Values(Qt::FastTransformation,
                                                              Qt::SmoothTransformation)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).Name) +
                                    ModeName(std::get<1>(row.param));
                         });

// Stretched as the window stretches it, the string under the 3-pixel line at 40 and those
// under the lines at 64 and 72 lie wholly beneath their lines: no light row of string shows
// beside them. (A picture row covers two or three window rows, so under the lines at 48, 56
// and 80 no picture row fits inside; the picture drawn for 2x screens fits all six.)
class NoFringe : public ::testing::TestWithParam<LineCase> {};

TEST_P(NoFringe, RowsBesideTheLineShowNoString) {
    const LineCase line = GetParam();
    const QImage shown = Shown(Qt::FastTransformation);
    for (const int y : {line.Top - 1, line.Top + line.Height}) {
        int light = 0;
        for (int x = 0; x < 145; ++x) {
            light += Luminance(shown.pixel(x, y)) > 150.0 ? 1 : 0;
        }
        // Frets and markers cross the board; a string would run along all of it.
        EXPECT_LT(light, 145 / 2) << "row " << y << " beside " << line.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, NoFringe, ::testing::Values(kLines[0], kLines[3], kLines[4]),
                         [](const auto& row) { return std::string(row.param.Name); });

// Where the two labels go the picture is the plain background blue.
struct BlueArea {
    const char* Name;
    QRect Fast;    // window pixels that must be exactly the background
    QRect Smooth;  // the same, one pixel in from the fretboard, where smooth scaling blends
};

const BlueArea kBlueAreas[] = {
    {"AboveFretboard", QRect(QPoint(0, 0), QPoint(144, 36)), QRect(QPoint(0, 0), QPoint(144, 35))},
    {"BelowFretboard", QRect(QPoint(0, 87), QPoint(144, 120)),
     QRect(QPoint(0, 88), QPoint(144, 120))},
    {"Label2", QRect(16, 8, 129, 25), QRect(16, 8, 129, 25)},
    {"Label1", QRect(8, 96, 153, 25), QRect(8, 96, 153, 25)},
};

void PrintTo(const BlueArea& area, std::ostream* os) {
    *os << area.Name;
}

class PlainBlue : public ::testing::TestWithParam<std::tuple<BlueArea, Qt::TransformationMode>> {};

TEST_P(PlainBlue, WhereTheLabelsGo) {
    const auto [area, mode] = GetParam();
    const QImage shown = Shown(mode);
    const QRect rect = mode == Qt::FastTransformation ? area.Fast : area.Smooth;
    int wrong = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (shown.pixel(x, y) != qRgb(0, 0, 176)) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is #" << std::hex
                              << (shown.pixel(x, y) & 0xffffff);
                if (++wrong == 5) {
                    return;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Margins, PlainBlue,
                         ::testing::Combine(::testing::ValuesIn(kBlueAreas),
                                            ::testing::Values(Qt::FastTransformation,
                                                              Qt::SmoothTransformation)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).Name) +
                                    ModeName(std::get<1>(row.param));
                         });

// The nut is light where the lines end, and the headstock fills the right half.
TEST(NeckPicture, LightNutWhereTheLinesEndAndHeadstockBeyond) {
    const QImage shown = Shown(Qt::FastTransformation);
    for (int y = 44; y <= 78; y += 2) {
        EXPECT_GT(Luminance(shown.pixel(147, y)), 170.0) << "nut at y " << y;
    }
    int notBlue = 0;
    for (int y = 30; y <= 92; ++y) {
        for (int x = 152; x <= 280; ++x) {
            notBlue += shown.pixel(x, y) != qRgb(0, 0, 176) ? 1 : 0;
        }
    }
    EXPECT_GT(notBlue, 63 * 129 * 9 / 10);
}

}  // namespace
