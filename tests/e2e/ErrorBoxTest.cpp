#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A tone file that cannot be opened is reported in exactly one error box titled with the
// program's name; once the box is closed the tuner goes on working.
struct FailureRow {
    const char* Name;
    std::vector<std::string> Missing;
    std::function<void(TunerStage&)> Act;
};

class ErrorBoxTest : public ::testing::TestWithParam<FailureRow> {
protected:
    ErrorBoxTest() : Stage(TunerStage::Options::Without(GetParam().Missing)) {}
    void SetUp() override {
        ASSERT_EQ(Stage.Problem(), "");
        IdleRunButton = Stage.Snapshot(Layout::RunButton);
    }

    // Windows titled like the program other than its main window.
    int Boxes() {
        int count = 0;
        for (WindowId window : Stage.Desktop().WindowsTitled(Title)) {
            count += window != Stage.MainWindow() ? 1 : 0;
        }
        return count;
    }
    TunerStage Stage;
    std::vector<Rgb> IdleRunButton;
};

TEST_P(ErrorBoxTest, ShowsOneBoxAndTheTunerGoesOn) {
    GetParam().Act(Stage);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Boxes() >= 1; }, 15s)) << "no error box";
    // Later ticks add no box.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Boxes(), 1);
    EXPECT_TRUE(Stage.RedLines().empty());

    Stage.Key("Return");
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Boxes() == 0; }, 5s)) << "the box stayed";
    bool another = false;
    TunerStage::WaitUntil(
        [&] {
            another = another || Boxes() > 0;
            return false;
        },
        2s, 20ms);
    EXPECT_FALSE(another) << "a second box came after the first was closed";
    EXPECT_TRUE(Stage.Program().Running());

    // A run that went on past the failed step may finish; one still going is stopped.
    const auto runIdle = [&] {
        return TunerStage::Difference(Stage.Snapshot(Layout::RunButton), IdleRunButton) < 0.01;
    };
    if (!TunerStage::WaitUntil(runIdle, 15s)) {
        Stage.ClickCentre(Layout::RunButton);
        ASSERT_TRUE(TunerStage::WaitUntil(runIdle, 5s));
    }
    EXPECT_EQ(Boxes(), 0);
    const auto pressed = Stage.PressString(2);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Stage.RedLines() == std::vector<int>{2}; }, 5s))
        << "string 2's line did not turn red";
    EXPECT_EQ(Stage.StringHeardSince(pressed), 2);
    EXPECT_EQ(Boxes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    MissingTone, ErrorBoxTest,
    ::testing::Values(
        FailureRow{"StringButton", {"4th.wav"}, [](TunerStage& stage) { stage.PressString(4); }},
        FailureRow{"ReplayOfAFileRemovedWhileItSounded",
                   {},
                   [](TunerStage& stage) {
                       stage.ClickCentre(Layout::RepeatBox);
                       stage.PressString(3);
                       TunerStage::WaitUntil(
                           [&] { return stage.RedLines() == std::vector<int>{3}; }, 5s);
                       std::filesystem::remove(stage.TonePath(3));
                   }},
        FailureRow{"RunStep",
                   {"4th.wav"},
                   [](TunerStage& stage) { stage.ClickCentre(Layout::RunButton); }},
        // A header that sends libsndfile's parser round for ever, and a named pipe that
        // no one writes: both once froze the window for good.
        FailureRow{
            "LoopingHeader",
            {},
            [](TunerStage& stage) {
                std::ofstream(stage.TonePath(5), std::ios::binary | std::ios::trunc) << std::string(
                    "\x52\x49\x46\x46\x3c\x00\x00\x00\x57\x41\x56\x45\x66\x6d\x74\x20\x10"
                    "\x00\x00\x00\x01\x00\x01\x00\x80\xbb\x00\x00\x00\x77\x01\x00\x02\x00"
                    "\x10\x00\x4c\x49\x53\x54\x00\x01\x00\x00\x61\x62\x63\x64\xf8\xff\xff"
                    "\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                    68);
                stage.PressString(5);
            }},
        FailureRow{"NamedPipe",
                   {"4th.wav"},
                   [](TunerStage& stage) {
                       ::mkfifo(stage.TonePath(4).c_str(), 0644);
                       stage.PressString(4);
                   }}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
