/*
 * Checks the main window as the desktop sees it: size, position and frame, the actions the window
 * manager allows, and the colours of the first picture. Each test gets a fresh stage from the
 * fixture and stops at once if that stage reports a problem. Geometry and actions are read through
 * the stage's desktop, colours by sampling points of the window.
 */
#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Stage.Problem(), ""); }
    TunerStage Stage;
};

TEST_F(WindowTest, ShowsItsClientSizeCentredOnTheScreenWithTheWindowManagersFrame) {
    const Rect client = Stage.Client();
    EXPECT_EQ(client.W, Layout::Width);
    EXPECT_EQ(client.H, Layout::Height);
    const auto extents = Stage.Desktop().FrameExtents(Stage.MainWindow());
    ASSERT_EQ(extents.size(), 4u) << "the window manager put no frame around the window";
    EXPECT_GT(extents[2], 0) << "no title bar";
    // The whole window, frame included, sits in the middle of the screen.
    const double frameLeft = static_cast<double>(client.X - extents[0]);
    // Extents come in the order left, right, top, bottom. With {1, 1, 20, 1} the frame starts 1
    // pixel left of the client and 20 above it, and is 2 wider and 21 higher.
    const double frameTop = static_cast<double>(client.Y - extents[2]);
    const double frameWidth = static_cast<double>(client.W + extents[0] + extents[1]);
    const double frameHeight = static_cast<double>(client.H + extents[2] + extents[3]);
    EXPECT_NEAR(frameLeft + frameWidth / 2, Stage.Desktop().Width() / 2.0, 3.0);
    EXPECT_NEAR(frameTop + frameHeight / 2, Stage.Desktop().Height() / 2.0, 3.0)
        << "frame top " << frameTop << ", height " << frameHeight;
}

TEST_F(WindowTest, CanBeNeitherResizedNorMaximised) {
    const auto actions = Stage.Desktop().AtomList(Stage.MainWindow(), "_NET_WM_ALLOWED_ACTIONS");
    // An empty list would let the refusals below pass without proving anything.
    ASSERT_FALSE(actions.empty());
    for (const char* refused : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
        EXPECT_EQ(std::count(actions.begin(), actions.end(), refused), 0) << refused;
    }
    for (const char* kept : {"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE"}) {
        EXPECT_EQ(std::count(actions.begin(), actions.end(), kept), 1) << kept;
    }
    // The allowed actions are only a statement, so maximising is also tried. A refusal sends no
    // signal to wait for, hence the fixed pause before the size is read again.
    Stage.Desktop().RequestMaximise(Stage.MainWindow());
    std::this_thread::sleep_for(500ms);
    const Rect client = Stage.Client();
    EXPECT_EQ(client.W, Layout::Width);
    EXPECT_EQ(client.H, Layout::Height);
}

TEST_F(WindowTest, FirstShowsWhiteLinesAnEmptyGaugeAndTheBlueStripRightOfThePicture) {
    for (int string = 1; string <= 6; ++string) {
        EXPECT_TRUE(Stage.LineColour(string).Near(Colour::White)) << "string " << string;
    }
    // Strings are numbered from 1, so 0 exempts no line.
    EXPECT_TRUE(Stage.OtherLinesWhite(0));
    const auto gauge = Stage.Gauge();
    EXPECT_EQ(gauge.Percent, 0);
    EXPECT_TRUE(gauge.Fill.Near(Colour::White)) << gauge.Fill.Text();
    // The gauge's frame is black, the rest of its top row inside white.
    EXPECT_TRUE(Stage.At(Layout::Gauge.X, Layout::Gauge.Y + 8).Near({0, 0, 0}));
    // Three heights are sampled so that a strip drawn only in part is noticed.
    for (int y : {10, 60, 110}) {
        EXPECT_TRUE(Stage.At(291, y).Near(Colour::WindowBlue, 8)) << "y " << y;
    }
    // The picture shows between the lines: not the window's blue over the fretboard.
    EXPECT_FALSE(Stage.At(72, 52).Near(Colour::WindowBlue, 30));
}

}  // namespace
