#include "tests/e2e/rig/TunerStage.h"
#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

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

// Installed into a prefix of its own and started as a desktop menu starts it: the entry's
// Exec, found in the prefix's bin/, in the entry's Path. A click on a string is heard,
// from the tones installed with it; none are in that folder by chance.
TEST(Installed, StartedFromItsMenuEntryPlaysTheInstalledTones) {
    TunerStage::Options options;
    options.Start = false;
    TunerStage stage(options);
    ASSERT_EQ(stage.Problem(), "");

    const std::string prefix = stage.Folder() + "/prefix";
    ChildProcess::Options quiet;
    quiet.Log = stage.Folder() + "/install.log";
    ChildProcess install({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix}, quiet);
    ASSERT_EQ(install.Wait(120s), 0) << "see " << quiet.Log;

    const auto entry = ReadEntry(prefix + "/share/applications/" APP_ID ".desktop");
    ASSERT_EQ(entry.count("Exec"), 1u);
    ASSERT_EQ(entry.count("Path"), 1u);
    EXPECT_EQ(entry.at("Path"), prefix + "/share/" TUNER_EXECUTABLE "/tones");
    ASSERT_TRUE(std::filesystem::exists(entry.at("Path") + "/1st.wav"));

    ASSERT_TRUE(stage.StartProgram({prefix + "/bin/" + entry.at("Exec")}, entry.at("Path")));
    const auto clicked = stage.PressString(1);
    EXPECT_EQ(stage.StringHeardSince(clicked), 1) << stage.Describe(stage.HeardSince(clicked));
}

}  // namespace
