/*
 * Pins down how the gauge is drawn by reading the pixels of a grabbed image, and when it is drawn
 * by counting paint events. The pixel tests share one geometry: 153 x 17 with a frame one pixel
 * wide, which leaves columns 1 to 151 and rows 1 to 15 for bar, background and text. The bar's end
 * is computed here apart from the gauge, so a change in its size or rounding has to be made in
 * these tests too.
 */
#include "tests/window/WindowFixture.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <functional>

#include <set>

namespace {

// qRgb sets the alpha byte to 255, which is why pixels are combined with 0xFF000000 before they
// are compared with this.
QRgb Rgb(TColor colour) {
    return qRgb(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

struct GaugeCase {
    int Progress;
    TColor Fore;
};

void PrintTo(const GaugeCase& c, std::ostream* out) {
    *out << c.Progress << "% in 0x" << std::hex << c.Fore;
}

class GaugePixels : public WindowFixture, public ::testing::WithParamInterface<GaugeCase> {
protected:
    QImage Grab() {
        Form->Gauge1->SetForeColor(GetParam().Fore);
        Form->Gauge1->SetProgress(GetParam().Progress);
        // grab() renders the widget even if it was never shown. Its image is in device pixels, so
        // the exact size the test asks for holds at a scale of 1.
        return Form->Gauge1->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// The bar's width is rounded down. At 60 % it is 151 * 60 / 100 = 90 pixels, columns 1 to 90, and
// barEnd is 91. At 0 % barEnd is 1 and there is no bar; at 100 % it is 152, the right frame's
// column.
TEST_P(GaugePixels, FrameBarAndInvertedText) {
    const QImage image = Grab();
    ASSERT_EQ(image.size(), QSize(153, 17));
    const QRgb black = qRgb(0, 0, 0);
    for (int x = 0; x < 153; ++x) {
        ASSERT_EQ(image.pixel(x, 0), black) << "top frame at " << x;
        ASSERT_EQ(image.pixel(x, 16), black) << "bottom frame at " << x;
    }
    for (int y = 0; y < 17; ++y) {
        ASSERT_EQ(image.pixel(0, y), black) << "left frame at " << y;
        ASSERT_EQ(image.pixel(152, y), black) << "right frame at " << y;
    }

    // Inside the frame, 151 pixels across: the bar covers Progress percent of them.
    const int barEnd = 1 + 151 * GetParam().Progress / 100;  // first pixel past the bar
    const QRgb fore = Rgb(GetParam().Fore);
    const QRgb back = Rgb(clWhite);
    // Text pixels are sorted by the ground they lie on. At 0 % or 100 % one set must stay empty,
    // so the final check asks only that they are not both empty.
    std::set<QRgb> overBar, overBack;
    for (int y = 1; y <= 15; ++y) {
        for (int x = 1; x <= 151; ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xFF000000;
            const bool onBar = x < barEnd;
            const QRgb under = onBar ? fore : back;
            // Besides the ground colour only its exact inverse is allowed. Smoothed text would
            // bring in blended colours and fail here.
            if (pixel != under) {
                // A pixel of the text: the inverse of what lies beneath.
                ASSERT_EQ(pixel, qRgb(255 - qRed(under), 255 - qGreen(under), 255 - qBlue(under)))
                    << "at " << x << "," << y;
                (onBar ? overBar : overBack).insert(pixel);
            }
        }
        // The rows above and below the text show the bar edge exactly.
        if (y == 1 || y == 15) {
            for (int x = 1; x <= 151; ++x) {
                ASSERT_EQ(image.pixel(x, y) | 0xFF000000, x < barEnd ? fore : back)
                    << "edge row " << y << " at " << x;
            }
        }
    }
    EXPECT_FALSE(overBar.empty() && overBack.empty()) << "no text drawn";
}

// Covers both ends of the range, where the text has a single ground, and 50 and 60 %, where the
// interior is split between bar and background.
INSTANTIATE_TEST_SUITE_P(States, GaugePixels,
                         ::testing::Values(GaugeCase{0, clLime}, GaugeCase{0, clAqua},
                                           GaugeCase{60, clLime}, GaugeCase{60, clRed},
                                           GaugeCase{100, clLime}, GaugeCase{100, clRed},
                                           GaugeCase{50, clRed}));

using Gauge = WindowFixture;

// The text's pixels in one colour, as columns.
std::set<int> TextColumns(const QImage& image, QRgb colour) {
    // An ordered set, so begin() is the leftmost text column and rbegin() the rightmost. Only the
    // inside is scanned, or the black frame would count as black text.
    std::set<int> columns;
    for (int y = 1; y <= 15; ++y) {
        for (int x = 1; x <= 151; ++x) {
            if ((image.pixel(x, y) | 0xFF000000) == colour) {
                columns.insert(x);
            }
        }
    }
    return columns;
}

QImage GrabAt(TGauge& gauge, TColor colour, int progress) {
    gauge.SetForeColor(colour);
    gauge.SetProgress(progress);
    return gauge.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(Gauge, SixtyPercentInLimeShowsItsTextInMagenta) {
    const QImage image = GrabAt(*Form->Gauge1, clLime, 60);
    EXPECT_FALSE(TextColumns(image, qRgb(255, 0, 255)).empty());
    // Black is the inverse of the white background. The bar reaches column 90 here, past the
    // middle at 76, and the centred text has to end on it.
    EXPECT_TRUE(TextColumns(image, qRgb(0, 0, 0)).empty()) << "the text lies over the bar";
}

TEST_F(Gauge, TextChangesColourExactlyAtTheBarEdge) {
    // At 50 % the bar ends in the middle, where the centred text lies.
    const QImage image = GrabAt(*Form->Gauge1, clLime, 50);
    // 151 * 50 / 100 is 75, so the bar fills columns 1 to 75 and barEnd is 76. Magenta text must
    // end before column 76 and black text must not start before it.
    const int barEnd = 1 + 151 * 50 / 100;
    const std::set<int> magenta = TextColumns(image, qRgb(255, 0, 255));
    const std::set<int> black = TextColumns(image, qRgb(0, 0, 0));
    ASSERT_FALSE(magenta.empty());
    ASSERT_FALSE(black.empty());
    EXPECT_LT(*magenta.rbegin(), barEnd);
    EXPECT_GE(*black.begin(), barEnd);

    const QImage red = GrabAt(*Form->Gauge1, clRed, 50);
    EXPECT_FALSE(TextColumns(red, qRgb(0, 255, 255)).empty()) << "aqua over red";
}

TEST_F(Gauge, AtZeroShowsZeroPercentInBlackOnWhiteWhateverTheColour) {
    for (const TColor colour : {clAqua, clLime, clRed}) {
        const QImage image = GrabAt(*Form->Gauge1, colour, 0);
        EXPECT_FALSE(TextColumns(image, qRgb(0, 0, 0)).empty());
        EXPECT_TRUE(TextColumns(image, Rgb(colour)).empty()) << "a bar at 0%";
    }
}

// Counts the gauge's repaints and keeps the last one's area.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;
    QRegion Last;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++Paints;
            Last = static_cast<QPaintEvent*>(event)->region();
        }
        // False lets the event go on to the gauge; true would swallow it and nothing would be
        // painted.
        return false;
    }
};

TEST_F(Gauge, RepaintsOnlyWhenItsBarOrTextChanges) {
    TGauge& gauge = *Form->Gauge1;
    // A hidden widget gets no paint events. The wait lets the first paints pass before the counter
    // is attached.
    Form->Show();
    WindowFixture::Wait(50);
    PaintCounter counter(gauge.Widget());
    // Qt delivers requested repaints later, from the event loop, and merges those still pending.
    // The count is therefore read after a short wait, not right after the change.
    const auto paintsAfter = [&](const std::function<void()>& change) {
        counter.Paints = 0;
        change();
        WindowFixture::Wait(30);
        return counter.Paints;
    };
    // The steps depend on their order, each starting from the state the last one left. The gauge
    // is still at 0 % here, so a new colour shows nowhere; at 37 % the same kind of change costs
    // one paint.
    EXPECT_EQ(paintsAfter([&] { gauge.SetForeColor(clLime); }), 0) << "no bar to colour";
    EXPECT_EQ(paintsAfter([&] { gauge.SetProgress(0); }), 0);
    EXPECT_EQ(paintsAfter([&] { gauge.SetProgress(37); }), 1);
    // Only the bar's new part and the text, not the frame.
    EXPECT_FALSE(counter.Last.contains(QPoint(0, 0)));
    EXPECT_FALSE(counter.Last.contains(QPoint(152, 8)));
    // The bar's last column: 151 * 37 / 100 is 55, so this is 1 + 55 - 1 = 55.
    EXPECT_TRUE(counter.Last.contains(QPoint(1 + 151 * 37 / 100 - 1, 8)));
    EXPECT_EQ(paintsAfter([&] { gauge.SetProgress(37); }), 0);
    EXPECT_EQ(paintsAfter([&] { gauge.SetForeColor(clRed); }), 1);
    // With this attribute Qt does not clear the background first, so the gauge has to paint each
    // of its pixels itself.
    EXPECT_TRUE(gauge.Widget()->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(Gauge, ProgressIsClampedToTheRange) {
    Form->Gauge1->SetProgress(150);
    EXPECT_EQ(Form->Gauge1->Progress(), 100);
    Form->Gauge1->SetProgress(-5);
    EXPECT_EQ(Form->Gauge1->Progress(), 0);
    Form->Gauge1->SetProgress(37);
    EXPECT_EQ(Form->Gauge1->PercentDone(), 37);
}

}  // namespace
