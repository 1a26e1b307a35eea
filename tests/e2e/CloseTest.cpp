/*
 * Closes the tuner's window while it is sounding and checks both the process and the recorded
 * sound. Each row picks what sounds, a single string or a looping run, and which way the window is
 * closed. The test first makes sure that sound was heard, then closes, waits for the exit code and
 * at last looks back through the recording. Two moments matter there: closed, when the request was
 * made, and ended, when the exit had been seen.
 */
#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Closing the window, as a user does it, ends the program with exit code 0 and the tone
// that was sounding stops.
struct CloseRow {
    const char* Name;
    bool DuringRun;
    bool ByTitleBar;  // the frame's close button; otherwise the keyboard's Alt+F4
};

class CloseTest : public ::testing::TestWithParam<CloseRow> {
protected:
    void SetUp() override { ASSERT_EQ(Stage.Problem(), ""); }
    TunerStage Stage{TunerStage::Options::Tones(4.0)};
};

TEST_P(CloseTest, EndsTheProgramWithExitCodeZeroAndSilence) {
    const CloseRow& row = GetParam();
    if (row.DuringRun) {
        Stage.ClickCentre(Layout::RepeatBox);
        Stage.ClickCentre(Layout::RunButton);
    } else {
        Stage.PressString(1);
    }
    const auto started = Clock::now();
    // The search begins a second early because started is taken after the click, when the tone may
    // already be sounding.
    ASSERT_GE(Stage.WaitForSound(started - 1s, 5s), 0) << "nothing sounded";
    std::this_thread::sleep_for(300ms);

    Clock::time_point closed;
    if (row.ByTitleBar) {
        const Rect client = Stage.Client();
        const auto extents = Stage.Desktop().FrameExtents(Stage.MainWindow());
        ASSERT_EQ(extents.size(), 4u);
        // openbox puts the close button last at the right end of the title bar.
        const int x = client.X + client.W + static_cast<int>(extents[1]) - 10;
        // Half the top extent above the client area is the middle of the title bar: with the
        // client at 100 and an extent of 20, y is 90.
        const int y = client.Y - static_cast<int>(extents[2]) / 2;
        Stage.Desktop().Click(x, y);
        closed = Clock::now();
    } else {
        closed = Stage.Key("F4", {"Alt_L"});
    }
    const auto code = Stage.Program().Wait(10s);
    ASSERT_TRUE(code.has_value()) << "still running 10 s after the close";
    EXPECT_EQ(*code, 0);
    const auto ended = Clock::now();
    EXPECT_TRUE(Stage.Desktop().WindowsTitled(Title).empty());

    // Leaves a stretch of recording after the exit, without which the peak check would have next
    // to nothing to measure.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Stage.Recorder().WaitUntilRecorded(Clock::now(), 5s));
    EXPECT_LT(Stage.PeakSince(ended + 200ms), 0.002f) << "sound after the end";
    const auto heard = Stage.HeardSince(started - 1s);
    ASSERT_FALSE(heard.empty());
    EXPECT_LT(Stage.Recorder().TimeOf(heard.back().End), closed + 1s)
        << "the tone went on after the close: " << Stage.Describe(heard);
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest,
                         ::testing::Values(CloseRow{"AltF4WhileAToneSounds", false, false},
                                           CloseRow{"TitleBarButtonWhileAToneSounds", false, true},
                                           CloseRow{"AltF4DuringALoopingRun", true, false}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
