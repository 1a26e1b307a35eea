/*
 * Checks that marking a string turns one of the six lines red and that clearing turns them all
 * white. Strings and shapes are numbered in opposite directions: string n lights Shape 7 - n, so
 * string 1 is Shape6 and string 6 is Shape1. The state tests compare the list that RedLines reads
 * back from the form, while the last two look at grabbed pixels and count paint events.
 */
#include "tests/window/WindowFixture.h"
#include "ui/components/TApplication.h"

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <vector>

namespace {

// Numbers of the red lines, checking that each line's fill and outline agree.
std::vector<int> RedLines(const TForm1& form) {
    std::vector<int> red;
    for (int k = 1; k <= 6; ++k) {
        const TShape& line = form.Line(k);
        // These checks fail the calling test but let the loop go on. A line counts as red by its
        // fill; one that is neither red nor white is reported and left out of the list.
        EXPECT_EQ(line.Brush().Color(), line.Pen().Color()) << "Shape" << k;
        if (line.Brush().Color() == clRed) {
            red.push_back(k);
        } else {
            EXPECT_EQ(line.Brush().Color(), clWhite) << "Shape" << k;
        }
    }
    return red;
}

// Red holds the shape number, 7 - String, or nothing for a String outside 1 to 6.
struct MarkCase {
    int String;
    std::vector<int> Red;  // the red lines after ClearStrings then MarkString(String)
};

class MarkStringCase : public WindowFixture, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkStringCase, TurnsOnlyItsStringsLineRed) {
    // Marked first so that ClearStrings has a red line to whiten.
    Form->MarkString(2);
    Form->ClearStrings();
    EXPECT_EQ(RedLines(*Form), std::vector<int>{});
    Form->MarkString(static_cast<std::uint8_t>(GetParam().String));
    EXPECT_EQ(RedLines(*Form), GetParam().Red);
}

INSTANTIATE_TEST_SUITE_P(Strings, MarkStringCase,
                         ::testing::Values(MarkCase{1, {6}}, MarkCase{2, {5}}, MarkCase{3, {4}},
                                           MarkCase{4, {3}}, MarkCase{5, {2}}, MarkCase{6, {1}},
                                           MarkCase{0, {}}, MarkCase{7, {}}, MarkCase{255, {}}));

using Indicators = WindowFixture;

TEST_F(Indicators, MarkStringOutsideOneToSixLeavesARedLineRed) {
    // String 4 is Shape3; the calls with 0 and 7 must neither add a line nor clear this one.
    Form->MarkString(4);
    Form->MarkString(0);
    Form->MarkString(7);
    EXPECT_EQ(RedLines(*Form), std::vector<int>{3});
}

TEST_F(Indicators, ClearStringsWhitensEveryLineInOrderFillThenOutline) {
    for (int k = 1; k <= 6; ++k) {
        // Two different colours, so a fill or an outline that is not reset shows up in RedLines.
        Form->Line(k).Brush().SetColor(clRed);
        Form->Line(k).Pen().SetColor(clLime);
    }
    Form->ClearStrings();
    EXPECT_EQ(RedLines(*Form), std::vector<int>{});
}

TEST_F(Indicators, LowestLineIsStringOneAndThinnest) {
    Form->MarkString(1);
    EXPECT_EQ(Form->Shape6->Top(), 80);
    EXPECT_EQ(Form->Shape6->Height(), 1);
    Form->ClearStrings();
    Form->MarkString(6);
    EXPECT_EQ(RedLines(*Form), std::vector<int>{1});
    EXPECT_EQ(Form->Shape1->Top(), 40);
    EXPECT_EQ(Form->Shape1->Height(), 3);
}

TEST_F(Indicators, ClickingThreeWhileFiveIsRedLeavesOnlyShape4Red) {
    // The second click has to clear Shape2, lit by string 5, before it lights Shape4.
    Application->Dispatch(Form->Button5->OnClick);
    ASSERT_EQ(RedLines(*Form), std::vector<int>{2});
    Application->Dispatch(Form->Button3->OnClick);
    EXPECT_EQ(RedLines(*Form), std::vector<int>{4});
}

TEST_F(Indicators, ALineIsOneSolidBarOfItsColour) {
    for (const TColor colour : {clWhite, clRed}) {
        for (int k = 1; k <= 6; ++k) {
            TShape& line = Form->Line(k);
            line.Brush().SetColor(colour);
            line.Pen().SetColor(colour);
            const QImage image = line.Widget()->grab().toImage();
            ASSERT_EQ(image.size(), QSize(145, line.Height()));
            for (int y = 0; y < image.height(); ++y) {
                // Steps of 12 sample 13 columns, from 0 to 144, the last one of the 145.
                for (int x = 0; x < image.width(); x += 12) {
                    // The mask drops the alpha byte and leaves red, green and blue.
                    ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF,
                              qRgb(RedOf(colour), GreenOf(colour), BlueOf(colour)) & 0xFFFFFF)
                        << "Shape" << k << " at " << x << "," << y;
                }
                ASSERT_EQ(image.pixel(144, y), image.pixel(0, y));
            }
        }
    }
}

TEST_F(Indicators, ClearingAndMarkingInOneHandlerRepaintsOnlyTheFinalState) {
    Form->Show();
    ASSERT_TRUE(WaitFor([&] { return Window()->isVisible(); }, 5000));
    // Lets the paints of the first showing pass before the counter is installed.
    Wait(50);
    int paints = 0;
    struct PaintCounter : QObject {
        int* Count;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++*Count;
            }
            // False passes the event on, so the line is still painted.
            return false;
        }
    } counter;
    counter.Count = &paints;
    Form->Shape4->Widget()->installEventFilter(&counter);
    // String 3 is Shape4, the watched line. Its five changes may only request a repaint; the event
    // loop then merges the requests into one paint event.
    Application->Dispatch([this] {
        Form->MarkString(3);
        Form->ClearStrings();
        Form->MarkString(3);
        Form->ClearStrings();
        Form->MarkString(3);
    });
    EXPECT_EQ(paints, 0) << "painted while the handler ran";
    Wait(100);
    EXPECT_EQ(paints, 1);
    Form->Shape4->Widget()->removeEventFilter(&counter);
}

}  // namespace
