#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ToneAnalysis.h"
#include "TonegenRun.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteForeignWave(const std::string& path) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> silence(800, 0);
    sf_write_short(f, silence.data(), static_cast<sf_count_t>(silence.size()));
    sf_set_string(f, SF_STR_SOFTWARE, "some recorder");
    sf_close(f);
}

struct ForeignFile {
    const char* Name;
    std::function<void(const std::string&)> Make;
};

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
    EXPECT_EQ(ReadTone(dir / "3rd.wav").SampleRate, 48000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForeignTone, testing::ValuesIn(kForeignFiles),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(OwnTones, AreReplacedWithoutForce) {
    ScratchDir dir;
    ASSERT_EQ(RunTonegen({"--output", dir.Path().string()}).ExitCode, 0);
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
    const RunResult run = RunTonegen({"--output", dir.Path().string()}, 100000);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("1st.wav"), std::string::npos) << run.Output;
    EXPECT_TRUE(dir.Names().empty());
}

TEST(FailedWrite, KeepsTheEarlierTonesIntact) {
    ScratchDir dir;
    ASSERT_EQ(RunTonegen({"--output", dir.Path().string()}).ExitCode, 0);
    std::vector<std::string> before;
    for (const std::string& name : kToneNames) {
        before.push_back(Contents(dir / name));
    }
    // Each longer tone outgrows the limit, which the four-second ones stay below.
    const RunResult run = RunTonegen({"--output", dir.Path().string(), "--length", "8"}, 500000);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(dir.Names(), kToneNames);
    for (std::size_t i = 0; i < kToneNames.size(); ++i) {
        EXPECT_EQ(Contents(dir / kToneNames[i]), before[i]) << kToneNames[i];
    }
}

struct BadFolder {
    const char* Name;
    std::function<std::string(const ScratchDir&)> Make;  // returns the --output value
};

const BadFolder kBadFolders[] = {
    {"Missing", [](const ScratchDir& d) { return d / "nowhere"; }},
    {"PlainFile",
     [](const ScratchDir& d) {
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
    const auto namesBefore = dir.Names();
    const RunResult run = RunTonegen({"--output", output});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find(output), std::string::npos) << run.Output;
    EXPECT_EQ(dir.Names(), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFolder, testing::ValuesIn(kBadFolders),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
