#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A string clicked after the window has rested: the sink has been idle meanwhile and may
// first play out what it had rendered ahead, or wake its device, before it takes the new
// tone. Every tone must still sound in full, its line red all the while. With a recording
// of the monitor the sink keeps a short latency; without one, as on a user's machine, it
// grows long while idle, so both are tried.
struct RestCase {
    int RestMs;
    bool Recorded;
};

void PrintTo(const RestCase& row, std::ostream* out) {
    *out << row.RestMs << " ms rest, " << (row.Recorded ? "recorded" : "unrecorded");
}

constexpr double kToneSeconds = 1.5;

TunerStage::Options StageFor(const RestCase& row) {
    TunerStage::Options options = TunerStage::Options::Tones(kToneSeconds);
    options.Record = row.Recorded;
    return options;
}

class ClickAfterRest : public ::testing::TestWithParam<RestCase> {
protected:
    void SetUp() override { ASSERT_EQ(Stage.Problem(), ""); }

    // Clicks string 1 and follows its line until it turns white again; checks that the line
    // stayed red for the whole tone and, when recorded, that the whole tone was heard.
    void ClickAndHearInFull(const char* which) {
        SCOPED_TRACE(which);
        constexpr int kString = 1;
        const auto clicked = Stage.PressString(kString);
        ASSERT_TRUE(TunerStage::WaitUntil(
            [&] { return Stage.RedLines() == std::vector<int>{kString}; }, 5s))
            << "its line never turned red";
        const auto redAt = Clock::now();
        ASSERT_TRUE(TunerStage::WaitUntil(
            [&] { return Stage.LineColour(kString).Near(Colour::White); }, 10s, 10ms))
            << "the line stayed red";
        const double red = std::chrono::duration<double>(Clock::now() - redAt).count();
        // A tone given up for lost turns its line white early.
        EXPECT_GE(red, kToneSeconds - 0.1) << "the line was red for " << red << " s only";
        if (GetParam().Recorded) {
            ASSERT_TRUE(Stage.Recorder().WaitUntilRecorded(Clock::now(), 5s));
            const auto heard = Stage.HeardSince(clicked);
            ASSERT_EQ(heard.size(), 1u) << Stage.Describe(heard);
            EXPECT_EQ(Stage.StringOf(heard[0]), kString);
            EXPECT_GT(Stage.Seconds(heard[0].End - heard[0].Start), kToneSeconds - 0.05)
                << Stage.Describe(heard);
        }
    }

    TunerStage Stage{StageFor(GetParam())};
};

TEST_P(ClickAfterRest, SoundsInFull) {
    ClickAndHearInFull("the first click");
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().RestMs));
    ClickAndHearInFull("the click after the rest");
    std::ifstream log(Stage.Folder() + "/tuner.log");
    const std::string said{std::istreambuf_iterator<char>(log), {}};
    EXPECT_EQ(said.find("stopped taking"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Rests, ClickAfterRest,
                         ::testing::Values(RestCase{500, false}, RestCase{2000, false},
                                           RestCase{4000, false}, RestCase{8000, false},
                                           RestCase{12000, false}, RestCase{20000, false},
                                           RestCase{500, true}, RestCase{4000, true},
                                           RestCase{12000, true}, RestCase{20000, true}),
                         [](const auto& row) {
                             return std::to_string(row.param.RestMs) + "ms" +
                                    (row.param.Recorded ? "Recorded" : "Unrecorded");
                         });

}  // namespace
