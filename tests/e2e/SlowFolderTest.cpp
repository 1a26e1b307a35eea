// Started in a folder whose tone files answer only once the test lets them, as on a share
// that hangs: the window shows all the same, and plays once the files answer.
#include "tests/e2e/rig/TunerStage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;

TEST(SlowFolder, TheWindowShowsWhileItsTonesFolderDoesNotAnswer) {
    TunerStage::Options options;
    options.Start = false;
    options.Record = false;
    TunerStage stage(options);
    ASSERT_EQ(stage.Problem(), "");
    const std::string release = stage.Folder() + "/released";
    const std::string held = stage.Folder() + "/held";
    const bool shown = stage.StartProgram(
        {TUNER_PATH}, stage.Folder(),
        {"LD_PRELOAD=" HELD_STAT_PATH, "TUNER_HELD_STAT_UNTIL=" + release,
         "TUNER_HELD_STAT_SEEN=" + held,
         // The look-alike runs ahead of the sanitizer's own library.
         "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:verify_asan_link_order=0"});
    std::ofstream{release};
    ASSERT_TRUE(shown) << "the window waited for the tones' folder";
    // The program did look at the tone files, and was held there, off the window's thread.
    EXPECT_TRUE(std::filesystem::exists(held));
    stage.PressString(1);
    EXPECT_TRUE(TunerStage::WaitUntil([&] { return stage.RedLines() == std::vector<int>{1}; }, 10s))
        << "no tone once the folder answers";
}

}  // namespace
