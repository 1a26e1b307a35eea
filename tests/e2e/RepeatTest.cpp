#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

class RepeatTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Stage.Problem(), ""); }
    TunerStage Stage;
};

// With the box ticked a tone comes again after a pause of about 2.5 s shown as a red bar;
// unticking the box during the next tone ends the repeating.
TEST_F(RepeatTest, ReplaysTheLastToneAfterARedPauseUntilTheBoxIsCleared) {
    const int string = 3;
    Stage.ClickCentre(Layout::RepeatBox);
    const auto clicked = Stage.PressString(string);
    ASSERT_TRUE(
        TunerStage::WaitUntil([&] { return Stage.RedLines() == std::vector<int>{string}; }, 5s));
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Stage.RedLines().empty(); }, 10s));

    // The pause: a red bar that grows, then the line red again.
    std::vector<int> red;
    bool otherColour = false;
    ASSERT_TRUE(TunerStage::WaitUntil(
        [&] {
            if (!Stage.RedLines().empty()) {
                return true;
            }
            const auto gauge = Stage.Gauge();
            if (gauge.Percent > 0) {
                if (gauge.Fill.Near(Colour::Red)) {
                    red.push_back(gauge.Percent);
                } else {
                    otherColour = true;
                }
            }
            return false;
        },
        10s, 20ms))
        << "no replay";
    EXPECT_EQ(Stage.RedLines(), std::vector<int>{string});
    EXPECT_FALSE(otherColour);
    ASSERT_GE(red.size(), 10u);
    EXPECT_LE(red.front(), 30);
    EXPECT_GE(red.back(), 70);
    for (size_t i = 1; i < red.size(); ++i) {
        EXPECT_GE(red[i], red[i - 1]) << "the pause bar went back at sample " << i;
    }

    // The replayed tone sounds; clearing the box now leaves no further pause.
    ASSERT_GE(Stage.WaitForSound(Clock::now() - 300ms, 5s), 0);
    Stage.ClickCentre(Layout::RepeatBox);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Stage.RedLines().empty(); }, 10s));
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(Stage.Gauge().Percent, 0);
    EXPECT_TRUE(Stage.RedLines().empty());

    ASSERT_TRUE(Stage.Recorder().WaitUntilRecorded(Clock::now(), 5s));
    const auto heard = Stage.HeardSince(clicked);
    ASSERT_EQ(heard.size(), 2u) << Stage.Describe(heard);
    EXPECT_EQ(Stage.StringOf(heard[0]), string) << Stage.Describe(heard);
    EXPECT_EQ(Stage.StringOf(heard[1]), string) << Stage.Describe(heard);
    // 50 ticks of 50 ms at least; ticks may come late on a busy machine.
    const double pause = Stage.Seconds(heard[1].Start - heard[0].End);
    EXPECT_GT(pause, 2.4) << Stage.Describe(heard);
    EXPECT_LT(pause, 5.0) << Stage.Describe(heard);
}

// A string button during the pause drops it and plays that string, which then repeats.
TEST_F(RepeatTest, AStringButtonDuringThePausePlaysThatStringWhichThenRepeats) {
    Stage.ClickCentre(Layout::RepeatBox);
    Stage.PressString(2);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Stage.RedLines() == std::vector<int>{2}; }, 5s));
    ASSERT_TRUE(TunerStage::WaitUntil(
        [&] { return Stage.Gauge().Fill.Near(Colour::Red) && Stage.Gauge().Percent >= 20; }, 10s))
        << "no pause";
    const auto pressed = Stage.PressString(5);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Stage.RedLines() == std::vector<int>{5}; }, 5s));
    // The new tone, its pause and its replay.
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Stage.RedLines().empty(); }, 10s));
    ASSERT_TRUE(
        TunerStage::WaitUntil([&] { return Stage.RedLines() == std::vector<int>{5}; }, 10s));
    ASSERT_TRUE(TunerStage::WaitUntil(
        [&] {
            const auto h = Stage.HeardSince(pressed);
            return h.size() >= 2 && Stage.Seconds(h[1].End - h[1].Start) > 0.5;
        },
        5s));
    const auto heard = Stage.HeardSince(pressed);
    EXPECT_EQ(Stage.StringOf(heard[0]), 5) << Stage.Describe(heard);
    EXPECT_EQ(Stage.StringOf(heard[1]), 5) << Stage.Describe(heard);
}

}  // namespace
