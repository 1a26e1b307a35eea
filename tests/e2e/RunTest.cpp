/*
 * Plays whole runs through the six strings and checks them twice over, on the screen and in the
 * recording. Pictures of the idle buttons, taken before any click, serve as the measure for
 * whether a run is going on. Polling the screen gives the order of the red lines, while the
 * recording, read once the run is over, gives the exact count, order and spacing of the tones.
 * Each test ends by pressing a string button, to show that the window still works after a run.
 */
#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Stage.Problem(), "");
        IdleRunButton = Stage.Snapshot(Layout::RunButton);
        IdleStringButton = Stage.Snapshot(Layout::StringButton(1));
        // String 1's length stands for all six in the gap sums, so the stage's tones must be
        // equally long.
        ToneFrames = ReadWaveInfo(Stage.TonePath(1)).Frames;
        ASSERT_GT(ToneFrames, 0);
    }

    bool RunButtonIdle() {
        return TunerStage::Difference(Stage.Snapshot(Layout::RunButton), IdleRunButton) < 0.01;
    }
    bool StringButtonIdle() {
        return TunerStage::Difference(Stage.Snapshot(Layout::StringButton(1)), IdleStringButton) <
               0.01;
    }

    // The silence from the end of one tone to the start of the next, from the onsets and
    // the files' length (a tone's quiet tail would lengthen a threshold's view of it).
    double Gap(const std::vector<Segment>& heard, size_t next) {
        // With tones of 48000 frames, starts at 0 and 48480 leave a gap of 480 frames; a second
        // start at 47900 gives -100, an overlap.
        return Stage.Seconds(heard[next].Start - heard[next - 1].Start - ToneFrames);
    }
    // The silence as heard, which a tone stretched by a hole does not lengthen.
    double Silence(const std::vector<Segment>& heard, size_t next) {
        return Stage.Seconds(heard[next].Start - heard[next - 1].End);
    }

    TunerStage Stage{TunerStage::Options::Tones(1.0)};
    std::vector<Rgb> IdleRunButton;
    std::vector<Rgb> IdleStringButton;
    std::int64_t ToneFrames = 0;
};

TEST_F(RunTest, PlaysStringsSixToOneWithShortGapsAndThenReturnsToIdle) {
    const auto clicked = Stage.ClickCentre(Layout::RunButton);
    // The run must be seen to begin first; otherwise the later wait for an idle button could
    // succeed at once, before anything had played.
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return !RunButtonIdle(); }, 3s))
        << "the run button still reads as before";
    EXPECT_FALSE(StringButtonIdle()) << "the string buttons look enabled during the run";

    // Lines seen red, in the order they turned red.
    std::vector<int> marked;
    ASSERT_TRUE(TunerStage::WaitUntil(
        [&] {
            // The wait doubles as a sampler: each poll notes the red line, and only a change is
            // kept, so 6, 6, 5, 5 becomes 6, 5. It ends when the button looks idle again.
            const auto red = Stage.RedLines();
            if (red.size() == 1 && (marked.empty() || marked.back() != red[0])) {
                marked.push_back(red[0]);
            }
            EXPECT_LE(red.size(), 1u);
            return RunButtonIdle();
        },
        30s, 10ms))
        << "the run did not end";
    // A slow poll may miss a line, so four of the six are enough here; the recording below settles
    // the full count.
    ASSERT_GE(marked.size(), 4u);
    for (size_t i = 1; i < marked.size(); ++i) {
        EXPECT_LT(marked[i], marked[i - 1]) << "lines out of order";
    }
    EXPECT_TRUE(StringButtonIdle());
    EXPECT_TRUE(Stage.OtherLinesWhite(0));
    EXPECT_EQ(Stage.Gauge().Percent, 0);

    // Gives a seventh tone time to show itself before exactly six are demanded.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(Stage.Recorder().WaitUntilRecorded(Clock::now(), 5s));
    const auto heard = Stage.HeardSince(clicked);
    ASSERT_EQ(heard.size(), 6u) << Stage.Describe(heard);
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(Stage.StringOf(heard[i]), static_cast<int>(6 - i)) << Stage.Describe(heard);
        if (i > 0) {
            // The lower bound uses Gap, since a quiet tail ends a heard segment early and Silence
            // could then hide an overlap. The 2 ms allow for small errors in the measured onsets.
            EXPECT_GE(Gap(heard, i), -0.002) << "tones overlap: " << Stage.Describe(heard);
            EXPECT_LT(Silence(heard, i), 0.1) << Stage.Describe(heard);
        }
    }

    // The string buttons work again.
    const auto pressed = Stage.PressString(2);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Stage.RedLines() == std::vector<int>{2}; }, 5s));
    EXPECT_EQ(Stage.StringHeardSince(pressed), 2);
}

TEST_F(RunTest, LoopsWithTheBoxTickedAndStopsAtOnceOnStop) {
    Stage.ClickCentre(Layout::RepeatBox);
    const auto clicked = Stage.ClickCentre(Layout::RunButton);
    // Seven tones: the six and string 6 again.
    ASSERT_TRUE(TunerStage::WaitUntil(
        [&] {
            const auto h = Stage.HeardSince(clicked);
            // The size is tested before h[6] is read. Waiting for 0.3 s of the seventh tone puts
            // the stop in the middle of a sounding tone, which is what the cut-off checks below
            // need.
            return h.size() >= 7 && Stage.Seconds(h[6].End - h[6].Start) > 0.3;
        },
        30s, 20ms))
        << Stage.Describe(Stage.HeardSince(clicked));
    EXPECT_FALSE(RunButtonIdle());
    const auto stopped = Stage.ClickCentre(Layout::RunButton);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return RunButtonIdle(); }, 3s));
    EXPECT_TRUE(StringButtonIdle());
    // Tones in a run follow each other within 0.1 s, so a run that had not really stopped would
    // add an eighth in this time.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(Stage.OtherLinesWhite(0));
    EXPECT_EQ(Stage.Gauge().Percent, 0);

    ASSERT_TRUE(Stage.Recorder().WaitUntilRecorded(Clock::now(), 5s));
    const auto heard = Stage.HeardSince(clicked);
    ASSERT_EQ(heard.size(), 7u) << Stage.Describe(heard);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Stage.StringOf(heard[i]), static_cast<int>(6 - i)) << Stage.Describe(heard);
    }
    EXPECT_EQ(Stage.StringOf(heard[6]), 6) << Stage.Describe(heard);
    EXPECT_LT(Silence(heard, 6), 0.1) << "the loop came late: " << Stage.Describe(heard);
    // Cut off: shorter than the file, and silent soon after the click.
    EXPECT_LT(heard[6].End - heard[6].Start, ToneFrames - PrivateSoundServer::Rate / 10);
    EXPECT_LT(Stage.Recorder().TimeOf(heard[6].End), stopped + 300ms) << Stage.Describe(heard);

    const auto pressed = Stage.PressString(5);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Stage.RedLines() == std::vector<int>{5}; }, 5s));
    EXPECT_EQ(Stage.StringHeardSince(pressed), 5);
}

}  // namespace
