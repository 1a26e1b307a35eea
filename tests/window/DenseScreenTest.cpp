#include "tests/window/WindowFixture.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <cmath>

namespace {

// The window shown at whatever density QT_SCALE_FACTOR gives (run at 1, 1.5 and 2).
class EveryDensity : public WindowFixture {
protected:
    void SetUp() override {
        Ratio = Window()->devicePixelRatioF();
        Form->Show();
        Wait(50);
    }

    static QImage Grab(QWidget* widget) {
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    double Ratio = 1.0;
};

// The window on a screen of more than one device pixel per pixel: drawn from artwork made
// for that density, the gauge's frame tight on its bar.
class DenseScreen : public EveryDensity {
protected:
    void SetUp() override {
        if (Window()->devicePixelRatioF() <= 1.0) {
            GTEST_SKIP() << "run with QT_SCALE_FACTOR above 1";
        }
        EveryDensity::SetUp();
    }
};

bool IsWindowBlue(QRgb c) {
    return std::abs(qRed(c) - 0) + std::abs(qGreen(c) - 0) + std::abs(qBlue(c) - 179) < 12;
}

TEST_F(DenseScreen, GaugeFrameMeetsItsBarWithNoStripOfWindowColour) {
    for (const int progress : {0, 37, 100}) {
        Form->Gauge1->SetForeColor(clLime);
        Form->Gauge1->SetProgress(progress);
        // Cut from the whole window, so that what lies beneath the gauge shows wherever the
        // gauge leaves a device pixel unpainted.
        const QImage window = Grab(Window());
        const QRectF place = QRectF(WindowRect(*Form->Gauge1));
        const QImage gauge =
            window.copy(QRect(QPoint(static_cast<int>(std::lround(place.left() * Ratio)),
                                     static_cast<int>(std::lround(place.top() * Ratio))),
                              (place.size() * Ratio).toSize()));
        const int w = gauge.width();
        const int h = gauge.height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_FALSE(IsWindowBlue(gauge.pixel(x, y)))
                    << "window blue inside the gauge at " << x << "," << y << ", " << progress
                    << "%";
            }
        }
        // The outermost device pixels all round are the frame's black.
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(gauge.pixel(x, 0), qRgb(0, 0, 0)) << x;
            ASSERT_EQ(gauge.pixel(x, h - 1), qRgb(0, 0, 0)) << x;
        }
        for (int y = 0; y < h; ++y) {
            ASSERT_EQ(gauge.pixel(0, y), qRgb(0, 0, 0)) << y;
            ASSERT_EQ(gauge.pixel(w - 1, y), qRgb(0, 0, 0)) << y;
        }
        // Just inside the frame at mid-height, left and right: bar or background, not frame.
        const int inset = static_cast<int>(std::ceil(Ratio));
        const QRgb left = gauge.pixel(inset, inset);
        const QRgb right = gauge.pixel(w - 1 - inset, inset);
        EXPECT_EQ(left, progress > 0 ? qRgb(0, 255, 0) : qRgb(255, 255, 255)) << progress;
        EXPECT_EQ(right, progress == 100 ? qRgb(0, 255, 0) : qRgb(255, 255, 255)) << progress;
    }
}

// At 2x every device pixel of the picture that no line or label covers is the picture drawn
// for 2x, one to one: no stretched small picture, no steps.
TEST_F(DenseScreen, NeckPictureIsTheArtworkDrawnForTwiceTheDensity) {
    if (Ratio != 2.0) {
        GTEST_SKIP() << "one to one only at 2x";
    }
    const QImage dense(QStringLiteral(":/neck@2x.bmp"));
    ASSERT_EQ(dense.size(), QSize(578, 242));
    Form->Label1->SetCaption(QString());
    Form->Label2->SetCaption(QString());
    for (int k = 1; k <= 6; ++k) {
        Form->Line(k).SetVisible(false);
    }
    Wait(20);
    const QImage shot = Grab(Window());
    ASSERT_EQ(shot.size(), QSize(590, 474));
    int differ = 0;
    for (int y = 0; y < 242; ++y) {
        for (int x = 0; x < 578; ++x) {
            differ += shot.pixel(x, y) != (dense.pixel(x, y) | 0xff000000) ? 1 : 0;
        }
    }
    EXPECT_EQ(differ, 0);
}

// Each painted string lies exactly under its line: the device rows right above and below a
// line show the dark fretboard (crossed only by frets and markers), not a light fringe
// of string along its length.
TEST_F(EveryDensity, StringsLieExactlyUnderTheLines) {
    const QImage shot = Grab(Window());
    for (int k = 1; k <= 6; ++k) {
        const TShape& line = Form->Line(k);
        const int top = static_cast<int>(std::lround(line.Top() * Ratio));
        const int bottom = static_cast<int>(std::lround((line.Top() + line.Height()) * Ratio)) - 1;
        for (const int y : {top - 1, bottom + 1}) {
            int light = 0;
            const int width = static_cast<int>(144 * Ratio);
            for (int x = 0; x < width; ++x) {
                light += qGray(shot.pixel(x, y)) > 150 ? 1 : 0;
            }
            EXPECT_LT(light, width / 2) << "a light row " << y << " beside Shape" << k;
        }
        for (int y = top; y <= bottom; ++y) {
            EXPECT_EQ(shot.pixel(10, y), qRgb(255, 255, 255)) << "Shape" << k << " row " << y;
        }
    }
}

}  // namespace

namespace {

// The screenshot the AppStream metainfo shows is the program's own drawing at 2x: the
// committed copy must be what the program draws now. A fresh one is written to the build
// folder each run; after a deliberate change of the window, copy it over the committed one.
TEST_F(DenseScreen, ScreenshotInTheMetainfoIsWhatTheProgramDraws) {
    if (Ratio != 2.0) {
        GTEST_SKIP() << "the screenshot is taken at 2x";
    }
    // Caught while string 3 sounds, 60 % through its tone.
    Form->ClearStrings();
    Form->MarkString(3);
    Form->Gauge1->SetForeColor(clLime);
    Form->Gauge1->SetProgress(60);
    Wait(20);
    const QImage shot = Grab(Window());
    const QString fresh = QStringLiteral(BUILD_DIR "/screenshot.png");
    ASSERT_TRUE(shot.save(fresh));
    const QImage committed = QImage(QStringLiteral(SOURCE_DIR "/ui/res/screenshot.png"))
                                 .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(committed.size(), shot.size()) << "compare with " << fresh.toStdString();
    int differ = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            differ += shot.pixel(x, y) != committed.pixel(x, y) ? 1 : 0;
        }
    }
    // Room for a font's hinting to move a few text pixels; nothing more.
    EXPECT_LT(differ, shot.width() * shot.height() / 200)
        << "ui/res/screenshot.png is out of date: see " << fresh.toStdString();
}

}  // namespace
