// The tone library called in-process, as the tuner calls it: its descriptors, the moment of
// its renames, its leftovers and its threads.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "SystemCallSeams.h"
#include "ToneAnalysis.h"
#include "TonegenRun.h"
#include "audio/SndfileWaveEncoder.h"
#include "platform/ToneSet.h"
#include "platform/ToneWriter.h"
#include "ui/texts/ToneErrors.h"

namespace fs = std::filesystem;

namespace {

// One const encoder serves all the tests, and in the thread tests several writers at the same
// time.
const SndfileWaveEncoder kEncoder{};

// The tests below count on 48000 samples a second: the default 0.5 s reads back as 24000 samples,
// and 0.6 s as 28800. That difference shows which run a file came from.
ToneSet Standard(double seconds = 0.5) {
    ToneSet set;
    set.Notes = *Pitch::FindTuning("standard");
    set.TuningLabel = "standard";
    set.LengthSeconds = seconds;
    return set;
}

// What the user reads for the writer's result: "" on success.
std::string Worded(const ToneWriteError& error) {
    return ToneErrors::Text(error).toStdString();
}

std::string Contents(const std::string& path) {
    // A file that cannot be opened reads as "", the same as an empty one, so the tests check the
    // folder's names as well.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Save(const std::string& path, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // Save returns. An existing file is truncated in place and stays the same file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::size_t SampleCount(const std::string& path) {
    return ReadTone(path).Samples.size();
}

// The count includes the descriptor the iteration itself holds on /proc/self/fd. That one is there
// in every call, so only the difference between two counts means something.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// RLIMIT_FSIZE for the test's own process, so a write fails part-way even for root.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard one stays as it was, so the destructor can raise
    // the soft limit again without being root. With 0 nothing changes, and the destructor puts
    // back what is already in force. SIGXFSZ stays ignored afterwards.
    explicit FileSizeLimit(long bytes) {
        getrlimit(RLIMIT_FSIZE, &mOld);
        if (bytes > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(bytes), mOld.rlim_max};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mOld); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mOld{};
};

struct DescriptorCase {
    const char* Name;
    long FileSizeLimit;
    bool OwnTonesThere;
    const char* ForeignFile;  // written into the folder first, or nullptr
    bool Succeeds;
};

// The limits choose where the write breaks. 16 bytes end inside the WAV header. 20000 let the
// header through but end among the samples, since 24000 of them need more than that even at one
// byte each.
const DescriptorCase kDescriptorCases[] = {
    // libsndfile cannot write the header: its open fails, which is where the descriptor used
    // to be closed a second time.
    {"HeaderWriteFails", 16, false, nullptr, false},
    {"SampleWriteFails", 20000, false, nullptr, false},
    {"ForeignFileInTheWay", 0, false, "3rd.wav", false},
    {"AllWritten", 0, false, nullptr, true},
    {"OwnTonesReplaced", 0, true, nullptr, true},
};

// googletest finds this overload by argument type and prints the row's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const DescriptorCase& row, std::ostream* os) {
    *os << row.Name;
}

class Descriptors : public testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptors, AreClosedOnceAndNoneIsLeft) {
    const DescriptorCase& row = GetParam();
    ScratchDir dir;
    if (row.OwnTonesThere) {
        ASSERT_EQ(Worded(WriteToneSet(kEncoder, dir.Path(), Standard(), false)), "");
    }
    if (row.ForeignFile != nullptr) {
        Save(dir / row.ForeignFile, "my notes\n");
    }
    // Both baselines are taken after the folder is prepared, so whatever that first run did does
    // not count against the run being checked.
    const int open = OpenDescriptors();
    const int unopenedCloses = Seams::ClosesOfUnopenedDescriptors();
    std::string error;
    {
        // The inner block ends the limit as soon as the writer returns, before the checks report
        // anything.
        const FileSizeLimit limit(row.FileSizeLimit);
        error = Worded(WriteToneSet(kEncoder, dir.Path(), Standard(), false));
    }
    EXPECT_EQ(error.empty(), row.Succeeds) << error;
    EXPECT_EQ(Seams::ClosesOfUnopenedDescriptors(), unopenedCloses) << "a descriptor closed twice";
    EXPECT_EQ(OpenDescriptors(), open) << "a descriptor left open";
}

INSTANTIATE_TEST_SUITE_P(Runs, Descriptors, testing::ValuesIn(kDescriptorCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// Between the last look and the rename a user saves a file of the same name (the seam runs
// inside the first rename call). On a file system without an exchanging rename the last look
// is all there is, so a replacement that lands in that instant cannot be told from the
// checked file: that row is missing on purpose.
struct RenameCase {
    const char* Name;
    bool FlaggedRenames;
    bool HardLinks;
    bool OwnTonesThere;
    bool UserSavesAtRename;
};

// The flags pick the way a tone gets its name. With flagged renames a free name is taken by a
// rename that refuses an existing one, and an own tone is exchanged. Without them a hard link does
// the refusing, as linkat fails on a name that exists. Without links too, what is left is a look
// followed by a plain rename.
const RenameCase kRenameCases[] = {
    {"NoReplaceRename", true, true, false, false},
    {"NoReplaceRenameKeepsTheNewcomer", true, true, false, true},
    {"ExchangeOverOwnTone", true, true, true, false},
    {"ExchangeKeepsTheReplacement", true, true, true, true},
    {"HardLinkWhereRenamesCannotRefuse", false, true, false, false},
    {"HardLinkKeepsTheNewcomer", false, true, false, true},
    {"LookBeforeRenameWithoutLinks", false, false, false, false},
    {"LookBeforeRenameKeepsTheNewcomer", false, false, false, true},
    {"PlainRenameOverOwnToneWithoutExchange", false, true, true, false},
};

void PrintTo(const RenameCase& row, std::ostream* os) {
    *os << row.Name;
}

class RenameTime : public testing::TestWithParam<RenameCase> {
protected:
    // Runs even when the body is left by an exception. The hook refers to the body's local
    // variables, so it must not stay set after them.
    void TearDown() override { Seams::Set({}); }
};

TEST_P(RenameTime, NeverReplacesAFileThatAppearedAfterTheCheck) {
    const RenameCase& row = GetParam();
    ScratchDir dir;
    if (row.OwnTonesThere) {
        ASSERT_EQ(Worded(WriteToneSet(kEncoder, dir.Path(), Standard(), false)), "");
    }
    const std::string mine = "the user's own recording";
    Seams::RenameWorld world{row.FlaggedRenames, row.HardLinks, {}};
    if (row.UserSavesAtRename) {
        // Saved as editors save: a new file renamed over the name.
        world.BeforeFirstRename = [&] {
            Save(dir / "saving", mine);
            // The rename also takes the name "saving" away, so the check of the folder's names
            // below sees just 1st.wav from the user.
            fs::rename(dir / "saving", dir / "1st.wav");
        };
    }
    // Set only after the first set has been written: the hook runs once, and it has to fall into
    // the second run's first rename.
    Seams::Set(world);
    const std::string error = Worded(WriteToneSet(kEncoder, dir.Path(), Standard(0.6), false));
    Seams::Set({});

    if (row.UserSavesAtRename) {
        EXPECT_NE(error.find("1st.wav"), std::string::npos) << error;
        EXPECT_NE(error.find("не заменён"), std::string::npos) << error;
        EXPECT_EQ(Contents(dir / "1st.wav"), mine);
    } else {
        EXPECT_EQ(error, "");
        // 0.6 s at 48000 is 28800 samples. A first-run tone left in place would give 24000.
        EXPECT_EQ(SampleCount(dir / "1st.wav"), 28800u);
    }
    // Where the folder was empty, the newcomer must end up alone: no other tone and no temporary
    // file stays beside it. Where own tones stood, all six names remain, with 1st.wav now the
    // user's.
    const bool onlyTheUsersFile = row.UserSavesAtRename && !row.OwnTonesThere;
    EXPECT_EQ(dir.Names(), onlyTheUsersFile ? std::vector<std::string>{"1st.wav"} : kToneNames);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RenameTime, testing::ValuesIn(kRenameCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// Six short tones whose making can be interrupted by what a test does meanwhile.
std::vector<ToneFile> ShortTones(std::function<void(std::size_t)> whileMaking) {
    std::vector<ToneFile> files;
    for (std::size_t i = 0; i < 6; ++i) {
        // The samples are made when the writer calls this function, so whileMaking(i) runs in the
        // middle of WriteTones. It is copied into each entry, but what it captures by reference
        // must live until the writer returns. 4800 samples are 0.1 s at 48000.
        files.push_back({kToneFileNames[i], "test tone", [i, whileMaking] {
                             whileMaking(i);
                             return std::vector<double>(4800, 0.25);
                         }});
    }
    return files;
}

TEST(WhileMaking, ANewFileStopsTheWholeSet) {
    ScratchDir dir;
    const auto files = ShortTones([&](std::size_t i) {
        // Index 3 is the fourth tone, so the user's file takes a name whose own tone has not been
        // made yet.
        if (i == 3) {
            Save(dir / "5th.wav", "mine");
        }
    });
    const std::string error = Worded(WriteTones(kEncoder, dir.Path(), files, 48000, 16, false));
    EXPECT_NE(error.find("5th.wav"), std::string::npos) << error;
    EXPECT_EQ(Contents(dir / "5th.wav"), "mine");
    // Dot files are listed too, so this also rules out temporary files of the tones already made.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"5th.wav"});
}

TEST(WhileMaking, AnOwnToneEditedInPlaceKeepsAllSix) {
    ScratchDir dir;
    ASSERT_EQ(Worded(WriteToneSet(kEncoder, dir.Path(), Standard(), false)), "");
    std::vector<std::string> before;
    for (const std::string& name : kToneNames) {
        before.push_back(Contents(dir / name));
    }
    const auto files = ShortTones([&](std::size_t i) {
        // The four bytes are the ones a WAV file starts with, so size and contents stay the same
        // and the comparison with before still holds for 2nd.wav. The stream closes at the end of
        // the statement, so the write has reached the file before the writer goes on.
        if (i == 4) {
            // The same file, opened for writing: only its change time tells.
            std::fstream(dir / "2nd.wav", std::ios::in | std::ios::out | std::ios::binary)
                .write("RIFF", 4);
        }
    });
    const std::string error = Worded(WriteTones(kEncoder, dir.Path(), files, 48000, 16, false));
    EXPECT_NE(error.find("2nd.wav"), std::string::npos) << error;
    EXPECT_EQ(dir.Names(), kToneNames);
    for (std::size_t i = 0; i < kToneNames.size(); ++i) {
        EXPECT_EQ(Contents(dir / kToneNames[i]), before[i]) << kToneNames[i];
    }
}

// Writes a few bytes of each file and refuses the fourth in words of its own, as a library
// without the format asked for would.
class RefusingEncoder final : public WaveEncoder {
public:
    // There are two kinds of fault here: code 0 with a text, to be shown in those words, and an
    // errno with an empty text.
    std::optional<Fault> Write(int fd, std::span<const double>, int, int, const std::string&,
                               const std::string&) const override {
        // Calls are counted from 1, so with one call per tone the fourth belongs to 4th.wav. By
        // then three tones have been encoded, and none of them may replace its predecessor.
        if (++mCalls == 4) {
            return Fault{0, "no such format here"};
        }
        return write(fd, "RIFF", 4) == 4 ? std::nullopt : std::optional<Fault>(Fault{errno, ""});
    }

private:
    // Mutable because Write is const. The count is never reset, so each run needs a new encoder.
    mutable int mCalls = 0;
};

TEST(Encoder, ItsRefusalIsReadInItsWordsAndReplacesNothing) {
    ScratchDir dir;
    ASSERT_EQ(Worded(WriteToneSet(kEncoder, dir.Path(), Standard(), false)), "");
    std::vector<std::string> before;
    for (const std::string& name : kToneNames) {
        before.push_back(Contents(dir / name));
    }
    const std::string error =
        Worded(WriteToneSet(RefusingEncoder(), dir.Path(), Standard(), false));
    EXPECT_NE(error.find("4th.wav"), std::string::npos) << error;
    EXPECT_NE(error.find("no such format here"), std::string::npos) << error;
    EXPECT_EQ(dir.Names(), kToneNames) << "a temporary file left";
    for (std::size_t i = 0; i < kToneNames.size(); ++i) {
        EXPECT_EQ(Contents(dir / kToneNames[i]), before[i]) << kToneNames[i];
    }
}

// Names of the folder's temporary files of one tone.
std::vector<std::string> TemporariesOf(const ScratchDir& dir, const std::string& tone) {
    std::vector<std::string> found;
    for (const std::string& name : dir.Names()) {
        // For "1st.wav" the prefix is ".1st.wav.tonegen-"; what follows it is not examined.
        if (name.starts_with("." + tone + ".tonegen-")) {
            found.push_back(name);
        }
    }
    return found;
}

TEST(Leftovers, OfAnotherRunStillWritingAreKept) {
    ScratchDir dir;
    std::vector<std::string> seenDuringOtherRun;
    std::string otherRun;
    const auto files = ShortTones([&](std::size_t i) {
        // At index 2 this run has finished two tones and has not yet put them in place. A whole
        // second run then starts and ends inside the callback, and its clearing of leftovers meets
        // the first run's temporary files.
        if (i == 2) {
            otherRun = Worded(WriteToneSet(kEncoder, dir.Path(), Standard(), false));
            seenDuringOtherRun = TemporariesOf(dir, "1st.wav");
        }
    });
    const std::string error = Worded(WriteTones(kEncoder, dir.Path(), files, 48000, 16, false));
    EXPECT_EQ(otherRun, "");
    EXPECT_EQ(seenDuringOtherRun.size(), 1u) << "the first run's finished temporary file";
    // The other run's six files came after this run's look, so this run replaces none.
    EXPECT_NE(error.find("1st.wav"), std::string::npos) << error;
    EXPECT_EQ(dir.Names(), kToneNames);
    // 24000 samples are the other run's 0.5 s; this run's short tones would give 4800.
    EXPECT_EQ(SampleCount(dir / "1st.wav"), 24000u);
}

struct LeftoverCase {
    const char* Name;
    std::function<void(const ScratchDir&)> Make;  // makes one entry or two
    bool Removed;
};

// Together the rows say what may be deleted: a dot, one of the six tone names, ".tonegen-" and
// exactly six letters or digits, on a regular file with a single link that belongs to the user
// running the writer. Each row expected to stay breaks one of these, for example "abc" with three
// characters and "abcdefg" with seven. An empty file still counts as a leftover.
const LeftoverCase kLeftoverCases[] = {
    {"OwnLeftover", [](const ScratchDir& d) { Save(d / ".4th.wav.tonegen-Ab12Cd", "RIFF"); }, true},
    {"OwnEmptyLeftover", [](const ScratchDir& d) { Save(d / ".1st.wav.tonegen-000000", ""); },
     true},
    {"TooShort", [](const ScratchDir& d) { Save(d / ".1st.wav.tonegen-abc", ""); }, false},
    {"TooLong", [](const ScratchDir& d) { Save(d / ".1st.wav.tonegen-abcdefg", ""); }, false},
    {"NotLettersAndDigits", [](const ScratchDir& d) { Save(d / ".1st.wav.tonegen-ab.def", ""); },
     false},
    {"OtherToneName", [](const ScratchDir& d) { Save(d / ".7th.wav.tonegen-abcdef", ""); }, false},
    {"NotHidden", [](const ScratchDir& d) { Save(d / "1st.wav.tonegen-abcdef", ""); }, false},
    {"UsersBackup", [](const ScratchDir& d) { Save(d / ".1st.wav.backup", "RIFF"); }, false},
    {"Folder", [](const ScratchDir& d) { fs::create_directory(d / ".2nd.wav.tonegen-abcdef"); },
     false},
    {"Symlink",
     [](const ScratchDir& d) {
         Save(d / "keep.txt", "keep");
         // The target is relative to the link's own folder, so it leads to keep.txt. A look that
         // followed the link would take it for a regular file.
         fs::create_symlink("keep.txt", d / ".2nd.wav.tonegen-abcdef");
     },
     false},
    {"HardLinkToAUsersFile",
     [](const ScratchDir& d) {
         Save(d / "keep.txt", "keep");
         // The link count is now two, which is the only thing that sets this entry apart from a
         // real leftover.
         fs::create_hard_link(d / "keep.txt", d / ".3rd.wav.tonegen-abcdef");
     },
     false},
    {"AnotherUsersFile",
     [](const ScratchDir& d) {
         Save(d / ".5th.wav.tonegen-abcdef", "");
         if (chown((d / ".5th.wav.tonegen-abcdef").c_str(), geteuid() + 1, getegid()) != 0) {
             GTEST_SKIP() << "giving a file away needs root";
         }
     },
     false},
};

void PrintTo(const LeftoverCase& row, std::ostream* os) {
    *os << row.Name;
}

class Leftover : public testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftover, IsRemovedOnlyWhenItIsSurelyOurs) {
    ScratchDir dir;
    GetParam().Make(dir);
    // GTEST_SKIP in a row's Make returns from that function only, so the body has to stop here
    // itself.
    if (IsSkipped()) {
        return;
    }
    // Taken before the writer runs. It may hold two names, as the link rows also create keep.txt,
    // and both are expected to stay.
    const std::vector<std::string> made = dir.Names();
    ASSERT_EQ(Worded(WriteToneSet(kEncoder, dir.Path(), Standard(), false)), "");
    std::vector<std::string> expected = kToneNames;
    if (!GetParam().Removed) {
        expected.insert(expected.end(), made.begin(), made.end());
    }
    // Names() is sorted, and the appended names are out of order: a dot sorts before the digits.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Leftover, testing::ValuesIn(kLeftoverCases),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(Threads, EachWritingAFolderOfItsOwnWriteWhatOneWouldAlone) {
    ScratchDir reference;
    ASSERT_EQ(Worded(WriteToneSet(kEncoder, reference.Path(), Standard(), false)), "");
    // ScratchDir cannot be copied, so all four are constructed in place and the vector must not
    // grow.
    std::vector<ScratchDir> dirs(4);
    std::vector<std::string> errors(dirs.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < dirs.size(); ++t) {
        // t is captured by value because the loop goes on changing it. Each thread writes only its
        // own element of errors, which already has its full size, so no lock is needed.
        threads.emplace_back([&, t] {
            errors[t] = Worded(WriteToneSet(kEncoder, dirs[t].Path(), Standard(), false));
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t t = 0; t < dirs.size(); ++t) {
        EXPECT_EQ(errors[t], "");
        EXPECT_EQ(dirs[t].Names(), kToneNames);
        for (const std::string& name : kToneNames) {
            // Compared byte for byte, so equal settings must give equal files whatever the thread
            // or folder.
            EXPECT_EQ(Contents(dirs[t] / name), Contents(reference / name)) << name;
        }
    }
}

TEST(Threads, SharingOneFolderLeaveOneWholeSetAndNoLeftovers) {
    ScratchDir reference;
    ASSERT_EQ(Worded(WriteToneSet(kEncoder, reference.Path(), Standard(), false)), "");
    ScratchDir dir;
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < errors.size(); ++t) {
        threads.emplace_back(
            [&, t] { errors[t] = Worded(WriteToneSet(kEncoder, dir.Path(), Standard(), false)); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // More than one run may succeed: a run that first looks after another has finished finds the
    // program's own tones and may replace them.
    int succeeded = 0;
    for (const std::string& error : errors) {
        succeeded += error.empty() ? 1 : 0;
        // A run that lost the race says that something came after its look, nothing else.
        EXPECT_TRUE(error.empty() || error.find("пока писались звуки") != std::string::npos)
            << error;
    }
    EXPECT_GE(succeeded, 1);
    EXPECT_EQ(dir.Names(), kToneNames);
    for (const std::string& name : kToneNames) {
        // All four runs write the same bytes, so the comparison holds whichever of them came last.
        EXPECT_EQ(Contents(dir / name), Contents(reference / name)) << name;
    }
}

}  // namespace
