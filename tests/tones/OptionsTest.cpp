/*
 * Runs the tone generator with chosen command lines and checks its exit code, its output and the
 * files left in a scratch folder. A table of faulty command lines feeds one parameterised test,
 * which expects code 2, a mention of the culprit and an empty folder. Other tests cover the help
 * text and the program's name, and one good run with non-default settings is checked by analysing
 * a written file.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ToneAnalysis.h"
#include "TonegenRun.h"

namespace {

struct BadOptions {
    const char* Name;
    std::vector<std::string> Args;
    const char* Mentions;  // the message names the culprit
};

// Each row has a single fault. "«G»" keeps its quotation marks because a bare G could turn up
// anywhere in the output and would prove nothing.
const BadOptions kBadOptions[] = {
    {"UnknownOption", {"--volume", "3"}, "--volume"},
    {"A4BelowRange", {"--a4", "399.9"}, "--a4"},
    {"A4AboveRange", {"--a4", "481"}, "--a4"},
    {"A4NotANumber", {"--a4", "440Hz"}, "440Hz"},
    {"A4WithoutValue", {"--a4"}, "--a4"},
    {"UnknownTuning", {"--tuning", "open-e7"}, "open-e7"},
    {"FiveNotes", {"--notes", "A2 D3 G3 B3 E4"}, "--notes"},
    {"SevenNotes", {"--notes", "B1 E2 A2 D3 G3 B3 E4"}, "--notes"},
    {"NotANote", {"--notes", "E2 A2 D3 X3 B3 E4"}, "X3"},
    {"NoteWithoutOctave", {"--notes", "E2 A2 D3 G B3 E4"}, "«G»"},
    {"TuningAndNotesTogether", {"--tuning", "drop-d", "--notes", "D2 A2 D3 G3 B3 E4"}, "--notes"},
    {"NoteOutOfGuitarRange", {"--notes", "E2 A2 D3 G3 B3 E8"}, "E8"},
    {"LengthZero", {"--length", "0"}, "--length"},
    {"LengthTooLong", {"--length", "600"}, "--length"},
    {"RateNotWhole", {"--rate", "44100.5"}, "--rate"},
    {"RateTooLow", {"--rate", "8000"}, "--rate"},
    {"BitsEight", {"--bits", "8"}, "--bits"},
    {"EmptyOutput", {"--output", ""}, "--output"},
    {"ForceWithValue", {"--force=yes"}, "--force"},
};

class RefusedOptions : public testing::TestWithParam<BadOptions> {};

// GoogleTest finds this through the argument's namespace, so it must stay beside BadOptions;
// failures then show the row's name.
void PrintTo(const BadOptions& row, std::ostream* os) {
    *os << row.Name;
}

TEST_P(RefusedOptions, ExitWithCode2AndWriteNothing) {
    ScratchDir dir;
    // The folder comes first, so that a refusal cannot be blamed on a missing --output.
    std::vector<std::string> args = {"--output", dir.Path().string()};
    // For EmptyOutput this gives --output twice, the valid folder first and the empty value last,
    // and the run must still be refused.
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const RunResult run = RunTonegen(args);
    EXPECT_EQ(run.ExitCode, 2) << run.Output;
    EXPECT_NE(run.Output.find(GetParam().Mentions), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("--help"), std::string::npos) << run.Output;
    EXPECT_TRUE(dir.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedOptions, testing::ValuesIn(kBadOptions),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(TonegenHelp, ExplainsEveryOptionInRussianAndWritesNothing) {
    ScratchDir dir;
    // A usable folder is given on purpose: --help must win over a command line that could
    // otherwise write tones.
    const RunResult run = RunTonegen({"--output", dir.Path().string(), "--help"});
    EXPECT_EQ(run.ExitCode, 0);
    for (const char* word : {"--output", "--a4", "--tuning", "--notes", "--length", "--rate",
                             "--bits", "--force", "drop-d", "dadgad", "струна"}) {
        EXPECT_NE(run.Output.find(word), std::string::npos) << word;
    }
    EXPECT_TRUE(dir.Names().empty());
}

// Installed as guitar-tuner-tones, it speaks of itself by that name.
TEST(TonegenName, IsTheInstalledOneInMessagesAndHelp) {
    EXPECT_EQ(std::filesystem::path(TONEGEN_PATH).filename(), "guitar-tuner-tones");
    const RunResult refused = RunTonegen({"--bogus"});
    EXPECT_TRUE(refused.Output.starts_with("guitar-tuner-tones: ")) << refused.Output;
    EXPECT_NE(refused.Output.find("guitar-tuner-tones --help"), std::string::npos);
    const RunResult help = RunTonegen({"--help"});
    EXPECT_NE(help.Output.find("guitar-tuner-tones [параметры / options]"), std::string::npos)
        << help.Output;
    // The installed name does not contain "tonegen", so a hit can only be another name showing
    // through.
    EXPECT_EQ(help.Output.find("tonegen"), std::string::npos) << help.Output;
}

// The chosen length, rate and depth reach the files, and six separate note words are taken
// as well as one quoted list.
TEST(TonegenOptions, LengthRateBitsAndSeparateNoteWordsAreHonoured) {
    ScratchDir dir;
    // "--a4=442" tests the joined form of an option, the others the form with a separate value.
    const RunResult run =
        RunTonegen({"--output", dir.Path().string(), "--length", "2.5", "--rate", "44100", "--bits",
                    "24", "--a4=442", "--notes", "D2", "A2", "D3", "G3", "B3", "E4"});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Names(), kToneNames);
    const Tone low = ReadTone(dir / "6th.wav");
    EXPECT_EQ(low.SampleRate, 44100);
    // 2.5 s * 44100 = 110250 samples exactly.
    EXPECT_EQ(low.Samples.size(), 110250u);
    EXPECT_EQ(low.Format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    // D2 is MIDI 38 and A4 is 69, so 31 semitones down from 442 Hz: about 73.75 Hz.
    const double d2 = 442.0 * std::exp2(-31 / 12.0);
    EXPECT_LT(std::abs(Cents(PhaseSlopeFrequency(low.Samples, 44100, d2, 0.05, 2.3), d2)), 0.01);
}

}  // namespace
