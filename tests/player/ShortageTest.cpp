// A process short of descriptors or of memory is told so, not that the sound server is not
// running or the file is busy: each row runs a child that limits itself and opens a tone.

#include "tests/player/PlayerFixture.h"
#include "tests/support/process/ChildProcess.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace std::chrono_literals;

struct Shortage {
    const char* Case;
    const char* Kind;  // "files" or "memory"
    int Headroom;      // descriptors, or MiB of address space, left to the child
    const char* Cause;
    // Near what an open takes, whether it needs one more depends on the server (PulseAudio's
    // cookie file): opening is then as right as naming the shortage.
    bool MayOpen = false;
};

void PrintTo(const Shortage& row, std::ostream* out) {
    *out << row.Case;
}

class Shortages : public PlayerFixture, public ::testing::WithParamInterface<Shortage> {};

TEST_P(Shortages, NameTheShortageAsTheCause) {
#if defined(__SANITIZE_ADDRESS__)
    // Its shadow memory leaves no address space to limit, and its type checks read the memory
    // map through a descriptor the row takes away.
    GTEST_SKIP() << "not under the sanitizers";
#endif
    const QString tone = MakeTone("1st.wav", {.Seconds = 0.3});
    const std::string log = PathOf("child.log");
    ChildProcess child({SHORTAGE_CHILD, GetParam().Kind, std::to_string(GetParam().Headroom),
                        Server.Address(), tone.toStdString()},
                       {.Folder = {}, .Env = {}, .Unset = {}, .Log = log});
    ASSERT_TRUE(child.Started());
    const std::optional<int> exit = child.Wait(20s);
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(exit, 0) << said;
    if (!(GetParam().MayOpen && said.ends_with("opened\n"))) {
        EXPECT_NE(said.find(GetParam().Cause), std::string::npos) << said;
    }
    EXPECT_EQ(said.find("сервер"), std::string::npos) << said;
    EXPECT_EQ(said.find("занят"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Shortages,
    // Each step of an open fails at its own count of free descriptors: the probe's socket
    // pair at one, the stream at two, the connection to PulseAudio at six.
    ::testing::Values(Shortage{"NoDescriptorLeft", "files", 0, "открыто слишком много файлов"},
                      Shortage{"OneDescriptorLeft", "files", 1, "открыто слишком много файлов"},
                      Shortage{"TwoDescriptorsLeft", "files", 2, "открыто слишком много файлов"},
                      Shortage{"FourDescriptorsLeft", "files", 4, "открыто слишком много файлов"},
                      Shortage{"SixDescriptorsLeft", "files", 6, "открыто слишком много файлов",
                               true},
                      Shortage{"EnoughDescriptors", "files", 32, "opened"},
                      Shortage{"NoThreadStack", "memory", 4, "не хватает памяти"},
                      Shortage{"NoSoundPool", "memory", 40, "не хватает памяти"}),
    [](const auto& row) { return std::string(row.param.Case); });

// A program copied away from its installation finds no probe beside it: it says the probe is
// missing and runs no other (a build folder's, say, that someone else could make).
TEST_F(PlayerFixture, AProgramWithoutItsInstalledProbeSaysSoAndParsesNothing) {
    const QString tone = MakeTone("1st.wav", {.Seconds = 0.3});
    const std::string bin = PathOf("elsewhere/bin");
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(SHORTAGE_CHILD, bin + "/shortage_child");
    const std::string log = PathOf("child.log");
    ChildProcess child(
        {bin + "/shortage_child", "files", "32", Server.Address(), tone.toStdString()},
        {.Folder = {}, .Env = {}, .Unset = {}, .Log = log});
    ASSERT_TRUE(child.Started());
    const std::optional<int> exit = child.Wait(20s);
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(exit, 0) << said;
    EXPECT_NE(said.find("нет программы guitar-tuner-probe"), std::string::npos) << said;
}

}  // namespace
