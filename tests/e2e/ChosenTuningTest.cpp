#include "ToneAnalysis.h"
#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr double D2Hz = 73.41619197935188;  // A4 = 440 Hz
constexpr int Right = 3;

// The menu as a user reaches it: a right click on the window, then the keyboard (Строй is
// the menu's first item, Drop D the second of its submenu).
TEST(ChosenTuningTest, DropDChosenByRightClickPlaysD2OnStringSix) {
    TunerStage stage;
    ASSERT_EQ(stage.Problem(), "");
    stage.ClickAt(220, 60, Right);
    std::this_thread::sleep_for(500ms);
    for (const char* key : {"Down", "Right", "Down", "Return"}) {
        stage.Key(key);
        std::this_thread::sleep_for(150ms);
    }
    // The program's own cache: the stage's HOME is its folder.
    const std::filesystem::path set =
        stage.Folder() + "/.cache/guitar-tuner/D2-A2-D3-G3-B3-E4_A4-440Hz";
    ASSERT_TRUE(TunerStage::WaitUntil(
        [&] {
            for (const char* name :
                 {"1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"}) {
                if (!std::filesystem::exists(set / name)) {
                    return false;
                }
            }
            return true;
        },
        60s, 50ms))
        << "no tones in " << set;
    std::this_thread::sleep_for(500ms);  // the window takes them up once all six are there

    const auto pressed = stage.PressString(6);
    const std::int64_t start = stage.WaitForSound(pressed, 5s);
    ASSERT_GE(start, 0) << "nothing heard";
    ASSERT_TRUE(stage.Recorder().WaitUntilRecorded(stage.Recorder().TimeOf(start) + 4s, 10s));
    const std::vector<float> heard = stage.Recorder().Samples();
    const std::vector<double> tone(heard.begin() + start, heard.end());
    const double hz = PhaseSlopeFrequency(tone, PrivateSoundServer::Rate, D2Hz, 0.05, 3.8);
    EXPECT_LT(std::abs(Cents(hz, D2Hz)), 0.01) << hz << " Hz";
}

}  // namespace
