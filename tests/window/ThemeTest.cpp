/*
 * Checks that the window keeps its own colours and font sizes under different Qt styles and
 * palettes. For each row of kThemes, SetUp changes the style and palette of the whole application,
 * shows the form and grabs it once; the tests then read pixels from that picture. The form already
 * exists when the style changes, so it must also hold its look through a switch. TearDown puts the
 * former style and palette back for the tests that follow.
 */
#include "tests/window/WindowFixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <ostream>

namespace {

// A desktop theme a user may run the tuner under: a Qt style and, optionally, a dark
// palette over it (as a dark desktop's platform theme hands it to every program).
struct Theme {
    // Name ends up in the test's name, so it may hold only letters and digits and must be unique;
    // Style is a key for QStyleFactory.
    const char* Name;
    const char* Style;
    bool DarkPalette;
};

void PrintTo(const Theme& theme, std::ostream* out) {
    *out << theme.Name;
}

// setColor() without a colour group sets the active, inactive and disabled groups alike.
QPalette DarkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(55, 55, 55));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Light, QColor(80, 80, 80));
    dark.setColor(QPalette::Midlight, QColor(65, 65, 65));
    dark.setColor(QPalette::Mid, QColor(40, 40, 40));
    dark.setColor(QPalette::Dark, QColor(20, 20, 20));
    dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

const Theme kThemes[] = {
    {"Windows", "Windows", false},          {"Fusion", "Fusion", false},
    {"FusionDark", "Fusion", true},         {"WindowsDark", "Windows", true},
    {"AdwaitaDark", "Adwaita-Dark", false}, {"AdwaitaDarkPalette", "Adwaita-Dark", true},
};

class UnderTheme : public WindowFixture, public ::testing::WithParamInterface<Theme> {
protected:
    void SetUp() override {
        // Kept as a name, because setStyle() deletes the style it replaces. Both values are saved
        // before the possible skip, since GoogleTest runs TearDown even then.
        FormerStyle = QApplication::style()->name();
        FormerPalette = QApplication::palette();
        QStyle* style = QStyleFactory::create(QString::fromUtf8(GetParam().Style));
        // The factory gives null for a style it does not know, so rows whose style plugin is
        // absent are skipped.
        if (style == nullptr) {
            GTEST_SKIP() << "style " << GetParam().Style << " is not installed";
        }
        // The application takes ownership of the style. The palette follows, so that it lies over
        // whatever the style brings.
        QApplication::setStyle(style);
        if (GetParam().DarkPalette) {
            QApplication::setPalette(DarkPalette());
        }
        Form->Show();
        Wait(50);
        // In this format pixel() returns opaque values that compare directly with qRgb().
        Shot = Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(Shot.size(), QSize(295, 237));
    }

    void TearDown() override {
        QApplication::setStyle(QStyleFactory::create(FormerStyle));
        QApplication::setPalette(FormerPalette);
    }

    // Counts exact matches only, so the blended edges of smoothed letters are left out and the
    // limits in the tests stay low. The bounds are inclusive because QRect's right() and bottom()
    // are the last pixels inside.
    int Count(const TControl& control, QRgb colour) const {
        const QRect area = WindowRect(control);
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                n += Shot.pixel(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    }

    QString FormerStyle;
    QPalette FormerPalette;
    QImage Shot;
};

const QRgb kWindowBlue = qRgb(0, 0, 179);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kPink = qRgb(255, 128, 255);

TEST_P(UnderTheme, WindowKeepsItsBlueAndItsLinesAndGauge) {
    for (const QPoint p : {QPoint(291, 5), QPoint(293, 120), QPoint(215, 140), QPoint(120, 234)}) {
        EXPECT_EQ(Shot.pixel(p), kWindowBlue) << p.x() << "," << p.y();
    }
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(Shot.pixel(70, Form->Line(k).Top()), qRgb(255, 255, 255)) << "Shape" << k;
    }
    EXPECT_EQ(Shot.pixel(128, 208), qRgb(0, 0, 0));
    EXPECT_EQ(Shot.pixel(131, 211), qRgb(255, 255, 255));
}

TEST_P(UnderTheme, CheckBoxCaptionYellowOnBlueAndItsBoxVisible) {
    EXPECT_GT(Count(*Form->CheckBox1, kYellow), 30) << "caption";
    // The limit is a third of 97 x 33 pixels: 3201 / 3 = 1067.
    EXPECT_GT(Count(*Form->CheckBox1, kWindowBlue), 97 * 33 / 3) << "its background";
    // The box: a light square on the blue, left of the text.
    const QRect area = WindowRect(*Form->CheckBox1);
    // Yellow has a grey value of 215 and would pass the limit of 180, so it is excluded by name;
    // the window's blue, at 27, falls far below.
    int light = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x < area.left() + 22; ++x) {
            light += qGray(Shot.pixel(x, y)) > 180 && Shot.pixel(x, y) != kYellow ? 1 : 0;
        }
    }
    EXPECT_GT(light, 40) << "the box does not stand out from the blue";
    // QFontInfo tells which font is really used, not merely the one asked for.
    const QFontInfo font(Form->CheckBox1->Widget()->font());
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.pixelSize(), 11);
}

TEST_P(UnderTheme, GroupBoxCaptionYellowAndLabelsPink) {
    EXPECT_GT(Count(*Form->GroupBox1, kYellow), 20) << "group box caption";
    EXPECT_GT(Count(*Form->Label1, kPink), 50) << "Label1";
    EXPECT_GT(Count(*Form->Label2, kPink), 50) << "Label2";
    EXPECT_EQ(QFontInfo(Form->Label1->Widget()->font()).pixelSize(), 19);
}

INSTANTIATE_TEST_SUITE_P(Themes, UnderTheme, ::testing::ValuesIn(kThemes),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
