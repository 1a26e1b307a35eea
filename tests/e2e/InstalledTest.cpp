#include "ToneAnalysis.h"
#include "tests/e2e/rig/TunerStage.h"
#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

std::map<std::string, std::string> ReadEntry(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#' && line[0] != '[') {
            keys.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
    }
    return keys;
}

// Installs the build into prefix, as a user would.
bool Install(TunerStage& stage, const std::string& prefix) {
    ChildProcess::Options quiet;
    quiet.Log = stage.Folder() + "/install.log";
    ChildProcess install({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix}, quiet);
    return install.Wait(120s) == 0;
}

int Boxes(TunerStage& stage) {
    int count = 0;
    for (WindowId window : stage.Desktop().WindowsTitled(Title)) {
        count += window != stage.MainWindow() ? 1 : 0;
    }
    return count;
}

// The program of the one child of pid that is not the program itself.
std::string ProbeOf(pid_t pid) {
    const std::filesystem::path self =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe");
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            std::error_code error;
            const auto image =
                std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
            if (!error && image != self) {
                return image.string();
            }
        }
    }
    return "(no probe)";
}

// Installed into a prefix of its own and started as a desktop menu starts it: the entry's
// Exec, found in the prefix's bin/, in the entry's Path. A click on a string is heard,
// from the tones installed with it; none are in that folder by chance.
TEST(Installed, StartedFromItsMenuEntryPlaysTheInstalledTones) {
    TunerStage::Options options;
    options.Start = false;
    TunerStage stage(options);
    ASSERT_EQ(stage.Problem(), "");

    const std::string prefix = stage.Folder() + "/prefix";
    ASSERT_TRUE(Install(stage, prefix)) << "see " << stage.Folder() << "/install.log";

    const auto entry = ReadEntry(prefix + "/share/applications/" APP_ID ".desktop");
    ASSERT_EQ(entry.count("Exec"), 1u);
    ASSERT_EQ(entry.count("Path"), 1u);
    EXPECT_EQ(entry.at("Path"), prefix + "/share/" TUNER_EXECUTABLE "/tones");
    ASSERT_TRUE(std::filesystem::exists(entry.at("Path") + "/1st.wav"));

    ASSERT_TRUE(stage.StartProgram({prefix + "/bin/" + entry.at("Exec")}, entry.at("Path")));
    const auto clicked = stage.PressString(1);
    EXPECT_EQ(stage.StringHeardSince(clicked), 1) << stage.Describe(stage.HeardSince(clicked));
    // The file was parsed first by the probe installed with it, not by one in the build.
    EXPECT_EQ(ProbeOf(stage.Program().Pid()),
              prefix + "/libexec/" TUNER_EXECUTABLE "/guitar-tuner-probe");
}

// Started from a terminal in a folder without tones (the home folder), each string plays
// the tone installed with the program, and no error box opens.
TEST(Installed, StartedInAFolderWithoutTonesPlaysTheInstalledTones) {
    TunerStage::Options options;
    options.Start = false;
    TunerStage stage(options);
    ASSERT_EQ(stage.Problem(), "");
    const std::string prefix = stage.Folder() + "/prefix";
    ASSERT_TRUE(Install(stage, prefix)) << "see " << stage.Folder() << "/install.log";
    const std::string home = stage.Folder() + "/home";
    std::filesystem::create_directory(home);

    ASSERT_TRUE(stage.StartProgram({prefix + "/bin/" TUNER_EXECUTABLE}, home));
    for (const int string : {1, 6}) {
        const auto clicked = stage.PressString(string);
        EXPECT_EQ(stage.StringHeardSince(clicked), string)
            << stage.Describe(stage.HeardSince(clicked));
        std::this_thread::sleep_for(3500ms);  // the tone's end
    }
    EXPECT_EQ(Boxes(stage), 0);
}

// tools/run.sh installs the program and its tones into the build folder and starts it in
// its tones folder, as the menu entry starts it; a tuning kept from the last start then
// comes back, rather than the six files of that folder winning as a user's own.
TEST(Installed, StartedByRunShTheKeptTuningComesBack) {
    TunerStage::Options options;
    options.Start = false;
    TunerStage stage(options);
    ASSERT_EQ(stage.Problem(), "");
    std::filesystem::create_directories(stage.Folder() + "/.config/" TUNER_EXECUTABLE);
    std::ofstream(stage.Folder() + "/.config/" TUNER_EXECUTABLE "/" TUNER_EXECUTABLE ".conf")
        << "[Tones]\nSource=tuning\nNotes=D2 A2 D3 G3 B3 E4\nA4=440\n";

    // The script builds what is missing (nothing, here) and starts the program.
    ASSERT_TRUE(
        stage.StartProgram({"bash", SOURCE_DIR "/tools/run.sh", BUILD_DIR}, stage.Folder()));
    const std::filesystem::path made =
        stage.Folder() + "/.cache/" TUNER_EXECUTABLE "/D2-A2-D3-G3-B3-E4_A4-440Hz/6th.wav";
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return std::filesystem::exists(made); }, 60s, 50ms))
        << "the kept tuning's tones were not made";
    std::this_thread::sleep_for(500ms);  // taken up once all six are there

    const auto pressed = stage.PressString(6);
    const std::int64_t start = stage.WaitForSound(pressed, 5s);
    ASSERT_GE(start, 0) << "nothing heard";
    ASSERT_TRUE(stage.Recorder().WaitUntilRecorded(stage.Recorder().TimeOf(start) + 3s, 10s));
    const std::vector<float> heard = stage.Recorder().Samples();
    const std::vector<double> tone(heard.begin() + start, heard.end());
    const double d2 = 73.41619197935188;
    const double measured = PhaseSlopeFrequency(tone, PrivateSoundServer::Rate, d2, 0.05, 2.5);
    EXPECT_LT(std::abs(Cents(measured, d2)), 1.0) << measured << " Hz, not D2";
    EXPECT_EQ(Boxes(stage), 0);
}

}  // namespace
