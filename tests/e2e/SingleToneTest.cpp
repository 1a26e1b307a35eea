#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// A string button clicked: its tone is heard at its pitch, its line is red while it
// sounds and the gauge fills in lime; when it ends the line turns white and the gauge
// empties.
class SingleToneTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_EQ(Stage.Problem(), ""); }
    TunerStage Stage;
};

TEST_P(SingleToneTest, IsHeardAtItsPitchWithItsLineRedAndTheGaugeFillingInLime) {
    const int string = GetParam();
    const auto clicked = Stage.PressString(string);
    ASSERT_TRUE(
        TunerStage::WaitUntil([&] { return Stage.RedLines() == std::vector<int>{string}; }, 5s))
        << "its line never turned red alone";
    const auto redAt = Clock::now();
    EXPECT_TRUE(Stage.OtherLinesWhite(string));

    // While the line is red the gauge is lime and rises.
    std::vector<int> percents;
    bool allLime = true;
    Clock::time_point whiteAt{};
    ASSERT_TRUE(TunerStage::WaitUntil(
        [&] {
            const auto gauge = Stage.Gauge();
            if (Stage.LineColour(string).Near(Colour::White)) {
                whiteAt = Clock::now();
                return true;
            }
            if (gauge.Percent > 0) {
                allLime = allLime && gauge.Fill.Near(Colour::Lime);
                percents.push_back(gauge.Percent);
            }
            return false;
        },
        10s, 20ms))
        << "the line stayed red";
    EXPECT_TRUE(allLime);
    ASSERT_GE(percents.size(), 5u);
    EXPECT_GE(percents.back(), 80);
    for (size_t i = 1; i < percents.size(); ++i) {
        EXPECT_GE(percents[i], percents[i - 1] - 2) << "the gauge went back at sample " << i;
    }
    EXPECT_TRUE(TunerStage::WaitUntil([&] { return Stage.Gauge().Percent == 0; }, 2s))
        << "the gauge stayed at " << Stage.Gauge().Percent;
    EXPECT_TRUE(Stage.OtherLinesWhite(0));

    ASSERT_TRUE(Stage.Recorder().WaitUntilRecorded(Clock::now(), 5s));
    const auto heard = Stage.HeardSince(clicked);
    ASSERT_EQ(heard.size(), 1u) << Stage.Describe(heard);
    EXPECT_EQ(Stage.StringOf(heard[0]), string) << Stage.Describe(heard);
    // As long as the file; a hole in playback would stretch it a little.
    EXPECT_GT(Stage.Seconds(heard[0].End - heard[0].Start), 1.45);
    EXPECT_LT(Stage.Seconds(heard[0].End - heard[0].Start), 1.65);
    // The line was red while the tone sounded and turned white after it ended.
    const auto& recorder = Stage.Recorder();
    EXPECT_LT(redAt, recorder.TimeOf(heard[0].Start) + 500ms);
    EXPECT_GT(whiteAt, recorder.TimeOf(heard[0].End) - 200ms);
    EXPECT_LT(whiteAt, recorder.TimeOf(heard[0].End) + 1s);
}

INSTANTIATE_TEST_SUITE_P(EachString, SingleToneTest, ::testing::Range(1, 7),
                         [](const auto& row) { return "String" + std::to_string(row.param); });

}  // namespace
