/*
 * Checks how the tool treats its output folder and whatever already stands in it: foreign files,
 * its own earlier tones, pipes, sockets, links, unreadable files, failed writes and the remains of
 * a killed run. The tests set up a situation in a scratch folder, run the tool, and compare exit
 * code, message, folder listing and file contents, types or modes with what is expected. Tables of
 * small maker functions feed the parameterised tests, so a further kind of obstacle takes just
 * another row. Where access rights matter the tool runs unprivileged, since root is not held back
 * by them.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ToneAnalysis.h"
#include "TonegenRun.h"

namespace {

// A file that cannot be opened reads as empty. Comparing contents alone would therefore miss a
// deleted empty file, which is why the tests compare the folder's listing as well.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteForeignWave(const std::string& path) {
    SF_INFO info{};
    // Differs from the 48000 that the tool writes by default, so the forced test can tell a
    // replaced file from the old one.
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT macros return from the function without a value, so the helper has to return void.
    ASSERT_NE(f, nullptr);
    std::vector<short> silence(800, 0);
    sf_write_short(f, silence.data(), static_cast<sf_count_t>(silence.size()));
    // A valid wave file that names another program: being a wave is not enough to count as the
    // tool's own.
    sf_set_string(f, SF_STR_SOFTWARE, "some recorder");
    sf_close(f);
}

struct ForeignFile {
    const char* Name;
    std::function<void(const std::string&)> Make;
};

// The braces in the EmptyFile row matter: std::ofstream(p); as a statement would declare a
// variable p instead of creating the file.
const ForeignFile kForeignFiles[] = {
    {"WaveFromAnotherProgram", WriteForeignWave},
    {"TextFile", [](const std::string& p) { std::ofstream(p) << "my notes\n"; }},
    {"EmptyFile", [](const std::string& p) { std::ofstream{p}; }},
};

class ForeignTone : public testing::TestWithParam<ForeignFile> {};

void PrintTo(const ForeignFile& row, std::ostream* os) {
    *os << row.Name;
}

TEST_P(ForeignTone, IsNeitherOverwrittenNorJoinedByNewFiles) {
    ScratchDir dir;
    // The third of six names, so a tool that checked each place only on reaching it would already
    // have written others; the listing at the end would show them.
    GetParam().Make(dir / "3rd.wav");
    const std::string before = Contents(dir / "3rd.wav");

    const RunResult run = RunTonegen({"--output", dir.Path().string()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("3rd.wav"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("--force"), std::string::npos) << run.Output;
    EXPECT_EQ(Contents(dir / "3rd.wav"), before);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"3rd.wav"});
}

TEST_P(ForeignTone, IsReplacedWhenForced) {
    ScratchDir dir;
    GetParam().Make(dir / "3rd.wav");
    const RunResult run = RunTonegen({"--output", dir.Path().string(), "--force"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Names(), kToneNames);
    // The foreign wave had 8000 Hz, and the text and empty files are no waves at all, so 48000
    // proves a new tone.
    EXPECT_EQ(ReadTone(dir / "3rd.wav").SampleRate, 48000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignTone, testing::ValuesIn(kForeignFiles),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(OwnTones, AreReplacedWithoutForce) {
    ScratchDir dir;
    ASSERT_EQ(RunTonegen({"--output", dir.Path().string()}).ExitCode, 0);
    // Another tuning changes the sixth string from 82.41 Hz to 73.42 Hz, so the measurement below
    // shows that the second run really replaced the file.
    const RunResult run = RunTonegen({"--output", dir.Path().string(), "--tuning", "drop-d"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Names(), kToneNames);
    const Tone low = ReadTone(dir / "6th.wav");
    const double d2 = 440.0 * std::exp2(-31 / 12.0);
    EXPECT_LT(std::abs(Cents(PhaseSlopeFrequency(low.Samples, 48000, d2, 0.05, 3.8), d2)), 0.01);
}

// RLIMIT_FSIZE makes the write fail part-way through even for root: the tool must remove
// its partial file and leave whatever was there before untouched.
TEST(FailedWrite, LeavesNoFileBehindInAnEmptyFolder) {
    ScratchDir dir;
    // Even at one byte a sample, four seconds at 48000 Hz are 192000 bytes, so a limit of 100000
    // strikes within the first file; hence 1st.wav in the message.
    const RunResult run = RunTonegen({"--output", dir.Path().string()}, 100000);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("1st.wav"), std::string::npos) << run.Output;
    EXPECT_TRUE(dir.Names().empty());
}

TEST(FailedWrite, KeepsTheEarlierTonesIntact) {
    ScratchDir dir;
    ASSERT_EQ(RunTonegen({"--output", dir.Path().string()}).ExitCode, 0);
    // Kept in the order of kToneNames, so that index i pairs old and new contents below.
    std::vector<std::string> before;
    for (const std::string& name : kToneNames) {
        before.push_back(Contents(dir / name));
    }
    // Each longer tone outgrows the limit, which the four-second ones stay below.
    const RunResult run = RunTonegen({"--output", dir.Path().string(), "--length", "8"}, 500000);
    // At two bytes a sample, four seconds take 384000 bytes and eight take 768000, on either side
    // of the limit of 500000.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(dir.Names(), kToneNames);
    // All six are compared, since a failure on one tone must not have cost any of the others.
    for (std::size_t i = 0; i < kToneNames.size(); ++i) {
        EXPECT_EQ(Contents(dir / kToneNames[i]), before[i]) << kToneNames[i];
    }
}

struct BadFolder {
    const char* Name;
    // Takes the scratch folder so that a row can put something in it; the returned path need not
    // exist, as in the Missing row.
    std::function<std::string(const ScratchDir&)> Make;  // returns the --output value
};

const BadFolder kBadFolders[] = {
    {"Missing", [](const ScratchDir& d) { return d / "nowhere"; }},
    {"PlainFile",
     [](const ScratchDir& d) {
         // The temporary stream is closed at the end of the statement, so the file is there before
         // the tool runs.
         std::ofstream(d / "tones") << "x";
         return d / "tones";
     }},
    // Even root cannot create files in procfs.
    {"Unwritable", [](const ScratchDir&) { return std::string("/proc/self"); }},
};

class OutputFolder : public testing::TestWithParam<BadFolder> {};

void PrintTo(const BadFolder& row, std::ostream* os) {
    *os << row.Name;
}

TEST_P(OutputFolder, ThatCannotTakeFilesGetsAMessageAndCode1) {
    ScratchDir dir;
    const std::string output = GetParam().Make(dir);
    // Listed after Make, so what the row itself created is included, and a folder that the tool
    // made on its own would show as a difference.
    const auto namesBefore = dir.Names();
    const RunResult run = RunTonegen({"--output", output});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find(output), std::string::npos) << run.Output;
    EXPECT_EQ(dir.Names(), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFolder, testing::ValuesIn(kBadFolders),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace

namespace {

void MakeSocket(const std::string& path) {
    // bind creates the entry in the file system, and closing the descriptor does not remove it, so
    // a socket file without a listener remains.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because the copy below takes one byte more for the terminating zero.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

// What may stand where a tone goes. Each is refused at once with its own cause; a FIFO is
// never opened, so the tool cannot wait for a writer.
struct Obstacle {
    const char* Name;
    std::function<void(const ScratchDir&, const std::string& path)> Make;
    const char* Cause;
    bool RefusedEvenWhenForced;  // else --force replaces it (a link: the link itself)
};

// Relative link targets are resolved in the link's own folder, so 3rd.wav pointing to "3rd.wav" is
// a loop. The causes are pieces of the tool's Russian messages, and for links they include the
// target.
const Obstacle kObstacles[] = {
    {"NamedPipe", [](const ScratchDir&, const std::string& p) { mkfifo(p.c_str(), 0644); },
     "именованный канал", true},
    {"Socket", [](const ScratchDir&, const std::string& p) { MakeSocket(p); }, "сокет", true},
    {"Folder",
     [](const ScratchDir&, const std::string& p) { std::filesystem::create_directory(p); }, "папка",
     true},
    {"DanglingSymlink",
     [](const ScratchDir&, const std::string& p) {
         std::filesystem::create_symlink("gone.wav", p);
     },
     "«gone.wav», которого нет", false},
    {"SymlinkLoop",
     [](const ScratchDir&, const std::string& p) { std::filesystem::create_symlink("3rd.wav", p); },
     "по кругу", false},
    {"SymlinkToADevice",
     [](const ScratchDir&, const std::string& p) {
         // Reading /dev/zero never comes to an end, so a tool that followed the link to inspect
         // the contents would hang.
         std::filesystem::create_symlink("/dev/zero", p);
     },
     "символическая ссылка на «/dev/zero»", false},
    {"SymlinkToAUsersFile",
     [](const ScratchDir& d, const std::string& p) {
         // Known contents behind the link let the forced test see whether anything was written
         // through it.
         std::ofstream(d / "mine.wav") << "mine";
         std::filesystem::create_symlink("mine.wav", p);
     },
     "символическая ссылка на «mine.wav»", false},
};

class InTheWay : public testing::TestWithParam<Obstacle> {};

void PrintTo(const Obstacle& row, std::ostream* os) {
    *os << row.Name;
}

std::filesystem::file_type TypeOf(const std::string& path) {
    // symlink_status looks at the link itself. status would report the target instead, and would
    // throw on the loop.
    return std::filesystem::symlink_status(path).type();
}

TEST_P(InTheWay, IsRefusedAtOnceWithItsTrueCause) {
    ScratchDir dir;
    GetParam().Make(dir, dir / "3rd.wav");
    const auto names = dir.Names();
    const auto type = TypeOf(dir / "3rd.wav");

    const RunResult run = RunTonegen({"--output", dir.Path().string()});
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find(dir / "3rd.wav"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find(GetParam().Cause), std::string::npos) << run.Output;
    // This is the wording for a file written by another program; an obstacle must be reported for
    // what it is, not as a foreign tone.
    EXPECT_EQ(run.Output.find("не этой программой"), std::string::npos) << run.Output;
    EXPECT_EQ(dir.Names(), names);
    // Names alone would not show a pipe or link that was swapped for a regular file of the same
    // name.
    EXPECT_EQ(TypeOf(dir / "3rd.wav"), type);
}

TEST_P(InTheWay, IsReplacedWhenForcedOnlyIfItIsAFileOrALink) {
    ScratchDir dir;
    GetParam().Make(dir, dir / "3rd.wav");
    const auto names = dir.Names();
    const auto type = TypeOf(dir / "3rd.wav");

    const RunResult run = RunTonegen({"--output", dir.Path().string(), "--force"});
    // Pipes, sockets and folders stay refused even with --force, and must be left as they were.
    if (GetParam().RefusedEvenWhenForced) {
        EXPECT_EQ(run.ExitCode, 1) << run.Output;
        EXPECT_EQ(dir.Names(), names);
        EXPECT_EQ(TypeOf(dir / "3rd.wav"), type);
        return;
    }
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // A regular file here means that the link was replaced, not followed.
    EXPECT_EQ(TypeOf(dir / "3rd.wav"), std::filesystem::file_type::regular);
    EXPECT_EQ(ReadTone(dir / "3rd.wav").SampleRate, 48000);
    // Only the SymlinkToAUsersFile row creates mine.wav; its old contents show that nothing went
    // through the link.
    if (std::filesystem::exists(dir / "mine.wav")) {
        EXPECT_EQ(Contents(dir / "mine.wav"), "mine");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, InTheWay, testing::ValuesIn(kObstacles),
                         [](const auto& row) { return std::string(row.param.Name); });

// Root reads every file, so the tool runs as nobody in a folder given to nobody.
TEST(UnreadableFile, IsNamedAsUnreadableAndReplacedOnlyWhenForced) {
    ScratchDir dir;
    // Giving a folder away takes root. Without root the test's own user already owns it.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
    }
    std::ofstream(dir / "3rd.wav") << "whose?";
    // Mode 0 takes away reading even from an owner without privileges.
    ASSERT_EQ(chmod((dir / "3rd.wav").c_str(), 0), 0);
    const RunSettings unprivileged{.AsUnprivileged = true};

    const RunResult refused = RunTonegen({"--output", dir.Path().string()}, unprivileged);
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
    EXPECT_NE(refused.Output.find("3rd.wav: файл не удалось прочитать (нет прав доступа)"),
              std::string::npos)
        << refused.Output;
    EXPECT_NE(refused.Output.find("--force"), std::string::npos) << refused.Output;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"3rd.wav"});

    // Replacing a name needs write access to the folder, not to the file, so --force can succeed
    // where reading failed.
    const RunResult forced = RunTonegen({"--output", dir.Path().string(), "--force"}, unprivileged);
    ASSERT_EQ(forced.ExitCode, 0) << forced.Output;
    EXPECT_EQ(dir.Names(), kToneNames);
    EXPECT_EQ(ReadTone(dir / "3rd.wav").SampleRate, 48000);
}

// A drop box: the user may write in the folder but not list it.
TEST(UnlistableFolder, StillTakesTheTones) {
    ScratchDir dir;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
    }
    // 0300 grants writing and searching but not reading, so files can be created while a listing
    // fails.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0300), 0);
    const RunResult run =
        RunTonegen({"--output", dir.Path().string()}, RunSettings{.AsUnprivileged = true});
    // Restored before anything can end the test, because Names() below has to list the folder and
    // the scratch folder has to be cleaned up.
    chmod(dir.Path().c_str(), 0700);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Names(), kToneNames);
}

struct ModeCase {
    const char* Name;
    int Umask;
    int OwnToneMode;  // the six are written and given this mode first; -1: a fresh folder
    unsigned Expected;
};

// New files get 0666 without the umask's bits: 0644 under 022, 0600 under 077. The replaced rows
// pick modes that the umask would not give, 0600 under 022 and 0664 under 077, so only a mode
// carried over from the old file can pass.
const ModeCase kModeCases[] = {
    {"NewUnderUmask022", 022, -1, 0644},
    {"NewUnderUmask077", 077, -1, 0600},
    {"ReplacedKeeps0600", 022, 0600, 0600},
    {"ReplacedKeeps0664", 077, 0664, 0664},
};

class FileMode : public testing::TestWithParam<ModeCase> {};

void PrintTo(const ModeCase& row, std::ostream* os) {
    *os << row.Name;
}

TEST_P(FileMode, FollowsTheUmaskForNewFilesAndIsKeptForReplacedOnes) {
    const ModeCase& row = GetParam();
    ScratchDir dir;
    if (row.OwnToneMode >= 0) {
        ASSERT_EQ(RunTonegen({"--output", dir.Path().string()}).ExitCode, 0);
        // chmod is not subject to the umask, so the files get the row's mode exactly.
        for (const std::string& name : kToneNames) {
            ASSERT_EQ(chmod((dir / name).c_str(), static_cast<mode_t>(row.OwnToneMode)), 0);
        }
    }
    const RunResult run =
        RunTonegen({"--output", dir.Path().string(), "--a4", "442"}, {.Umask = row.Umask});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    for (const std::string& name : kToneNames) {
        struct stat st {};
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray
        // one would fail the test.
        EXPECT_EQ(st.st_mode & 07777, row.Expected) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileMode, testing::ValuesIn(kModeCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// The issue's own case: kill -9 while the tones are written, then run again.
TEST(KilledRun, LeavesTemporaryFilesThatTheNextRunRemoves) {
    ScratchDir dir;
    // At four bytes a sample, 30 s at 192000 Hz make about 23 MB per tone, which gives time to
    // catch the tool in the middle of writing.
    const int pid = StartTonegen(
        {"--output", dir.Path().string(), "--length", "30", "--rate", "192000", "--bits", "32"});
    // A temporary file for the second tone means that the first is already written out, so the
    // kill leaves more than one file behind.
    const auto writingTheSecond = [&] {
        for (const std::string& name : dir.Names()) {
            if (name.starts_with(".2nd.wav.tonegen-")) {
                return true;
            }
        }
        return false;
    };
    // Polls every 10 ms for at most 120 s, so a tool that never gets that far cannot block the
    // test forever.
    for (int i = 0; i < 12000 && !writingTheSecond(); ++i) {
        usleep(10000);
    }
    // Until waitpid collects the child its pid stays reserved, so the signal cannot reach another
    // process even if the tool has already ended.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the tool finished before it could be killed";
    EXPECT_GE(dir.Names().size(), 2u) << "temporary files of the killed run";

    // Run without --force: the remains must be neither taken for foreign files nor left lying, and
    // the exact listing below would show a leftover.
    const RunResult run = RunTonegen({"--output", dir.Path().string()});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Names(), kToneNames);
}

}  // namespace
