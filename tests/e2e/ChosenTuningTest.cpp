#include "ToneAnalysis.h"
#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int Right = 3;

// A tuning chosen in the window's menu, as a user reaches it, and the string then heard.
class ChosenTuningTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Stage.Problem(), ""); }

    // Keys in the open menu, then waits until the program's cache (the stage's HOME is its
    // folder) holds the six tones of set.
    void ChooseWithKeys(const std::vector<std::string>& keys, const std::string& set) {
        std::this_thread::sleep_for(500ms);
        for (const std::string& key : keys) {
            Stage.Key(key);
            std::this_thread::sleep_for(150ms);
        }
        const std::filesystem::path folder = Stage.Folder() + "/.cache/guitar-tuner/" + set;
        ASSERT_TRUE(TunerStage::WaitUntil(
            [&] {
                for (const char* name :
                     {"1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"}) {
                    if (!std::filesystem::exists(folder / name)) {
                        return false;
                    }
                }
                return true;
            },
            60s, 50ms))
            << "no tones in " << folder;
        std::this_thread::sleep_for(500ms);  // the window takes them up once all six are there
    }

    // Presses a string and measures the pitch of what is heard, in cents from hz.
    void ExpectHeard(int string, double hz) {
        const auto pressed = Stage.PressString(string);
        const std::int64_t start = Stage.WaitForSound(pressed, 5s);
        ASSERT_GE(start, 0) << "nothing heard";
        ASSERT_TRUE(Stage.Recorder().WaitUntilRecorded(Stage.Recorder().TimeOf(start) + 4s, 10s));
        const std::vector<float> heard = Stage.Recorder().Samples();
        const std::vector<double> tone(heard.begin() + start, heard.end());
        const double measured = PhaseSlopeFrequency(tone, PrivateSoundServer::Rate, hz, 0.05, 3.8);
        EXPECT_LT(std::abs(Cents(measured, hz)), 0.01) << measured << " Hz";
    }

    TunerStage Stage;
};

// Строй is the menu's first item, Drop D the second of its submenu.
TEST_F(ChosenTuningTest, DropDByRightClickPlaysD2OnStringSix) {
    Stage.ClickAt(220, 60, Right);
    ChooseWithKeys({"Down", "Right", "Down", "Return"}, "D2-A2-D3-G3-B3-E4_A4-440Hz");
    ExpectHeard(6, 73.41619197935188);
}

// Ля первой октавы is the third item, 442 Гц the fifth of its submenu.
TEST_F(ChosenTuningTest, A4At442ByShiftF10PlaysA2At442OnStringFive) {
    Stage.Key("F10", {"Shift_L"});
    ChooseWithKeys({"Down", "Down", "Down", "Right", "Down", "Down", "Down", "Down", "Return"},
                   "E2-A2-D3-G3-B3-E4_A4-442Hz");
    ExpectHeard(5, 110.5);
}

}  // namespace

namespace {

// Relative XDG_CACHE_HOME and XDG_CONFIG_HOME are invalid by the XDG base directory rules and
// ignored: the kept tuning is read from ~/.config and its tones made in ~/.cache, nothing
// in the working folder.
TEST(RelativeXdgFolders, AreIgnored) {
    TunerStage::Options options;
    options.Start = false;
    TunerStage stage(options);
    ASSERT_EQ(stage.Problem(), "");
    const std::string home = stage.Folder();
    std::filesystem::create_directories(home + "/.config/guitar-tuner");
    std::ofstream(home + "/.config/guitar-tuner/guitar-tuner.conf")
        << "[Tones]\nSource=tuning\nNotes=D2 A2 D3 G3 B3 E4\nA4=440\n";
    const std::string work = home + "/work";  // no tones of its own
    std::filesystem::create_directories(work);
    ASSERT_TRUE(stage.StartProgram({TUNER_PATH}, work,
                                   {"XDG_CACHE_HOME=rel-cache", "XDG_CONFIG_HOME=rel-config"}));
    const std::filesystem::path made =
        home + "/.cache/guitar-tuner/D2-A2-D3-G3-B3-E4_A4-440Hz/6th.wav";
    EXPECT_TRUE(TunerStage::WaitUntil([&] { return std::filesystem::exists(made); }, 30s, 50ms))
        << "no tones in ~/.cache for the kept tuning";
    EXPECT_FALSE(std::filesystem::exists(work + "/rel-cache"));
    EXPECT_FALSE(std::filesystem::exists(work + "/rel-config"));
}

}  // namespace
