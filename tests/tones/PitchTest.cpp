/*
 * Checks that the tones which the tool writes have the equal-tempered pitch of their strings, for
 * a table of tunings and two reference pitches. Tunings and references are crossed into cases; a
 * case runs the tool once, reads the six files and compares measured frequencies with targets
 * computed here from MIDI numbers. The last test turns the same measurement on synthetic tones of
 * known frequency, because so narrow a tolerance means nothing unless the measurement is finer
 * still.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ToneAnalysis.h"
#include "TonegenRun.h"

namespace {

// The strings' notes as MIDI numbers, string 6 first (E2 = 40, A4 = 69), typed here from
// the tunings' usual definitions rather than taken from the tool.
struct TuningRow {
    std::vector<std::string> Args;
    int Midi[6];
};

// The first row passes no tuning at all and expects the standard one, which pins the tool's
// default. The last three rows spell notes out, with sharps, flats and the German H.
const TuningRow kTunings[] = {
    {{}, {40, 45, 50, 55, 59, 64}},
    {{"--tuning", "standard"}, {40, 45, 50, 55, 59, 64}},
    {{"--tuning", "drop-d"}, {38, 45, 50, 55, 59, 64}},
    {{"--tuning", "drop-c"}, {36, 43, 48, 53, 57, 62}},
    {{"--tuning", "half-step-down"}, {39, 44, 49, 54, 58, 63}},
    {{"--tuning", "full-step-down"}, {38, 43, 48, 53, 57, 62}},
    {{"--tuning", "open-g"}, {38, 43, 50, 55, 59, 62}},
    {{"--tuning", "open-d"}, {38, 45, 50, 54, 57, 62}},
    {{"--tuning", "dadgad"}, {38, 45, 50, 55, 57, 62}},
    {{"--notes", "D2 A2 D3 G3 B3 E4"}, {38, 45, 50, 55, 59, 64}},
    {{"--notes", "C#2 Gb2 Db3 F#3 A#3 Eb4"}, {37, 42, 49, 54, 58, 63}},
    {{"--notes", "E2 A2 D3 G3 H3 E4"}, {40, 45, 50, 55, 59, 64}},  // H: си, B natural
};

constexpr double kToleranceCents = 0.01;

struct PitchCase {
    // Points into kTunings, which has static storage and so outlives the cases.
    const TuningRow* Tuning;
    double A4;
};

std::vector<PitchCase> PitchCases() {
    std::vector<PitchCase> cases;
    for (const TuningRow& row : kTunings) {
        for (const double a4 : {440.0, 432.0}) {
            cases.push_back({&row, a4});
        }
    }
    return cases;
}

class FundamentalPitch : public testing::TestWithParam<PitchCase> {};

void PrintTo(const PitchCase& c, std::ostream* os) {
    for (const std::string& arg : c.Tuning->Args) {
        *os << arg << ' ';
    }
    *os << "--a4 " << c.A4;
}

TEST_P(FundamentalPitch, EveryStringIsWithinAHundredthOfACentOfItsNote) {
    const PitchCase& c = GetParam();
    ScratchDir dir;
    std::vector<std::string> args = c.Tuning->Args;
    args.insert(args.end(), {"--output", dir.Path().string()});
    // At 440 the option is left out, so these cases also check the tool's default reference.
    if (c.A4 != 440.0) {
        args.insert(args.end(), {"--a4", std::to_string(c.A4)});
    }
    const RunResult run = RunTonegen(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;

    for (int string = 1; string <= 6; ++string) {
        SCOPED_TRACE("string " + std::to_string(string));
        const Tone tone = ReadTone(dir / kToneNames[static_cast<std::size_t>(string - 1)]);
        // File names count from string 1 but Midi from string 6. String 6 of the standard tuning
        // reads Midi[0] = 40, and 440 * 2^((40 - 69) / 12) is 82.41 Hz.
        const double target = c.A4 * std::exp2((c.Tuning->Midi[6 - string] - 69) / 12.0);
        const double lengthS = static_cast<double>(tone.Samples.size()) / tone.SampleRate;
        const double measured =
            PhaseSlopeFrequency(tone.Samples, tone.SampleRate, target, 0.05, lengthS - 0.1);
        EXPECT_LT(std::abs(Cents(measured, target)), kToleranceCents)
            << "target " << target << " Hz, measured " << measured << " Hz";

        // The measured partial is the fundamental: strong, with nothing below it an octave
        // down that would make it a harmonic of a lower note.
        const double fundamental = ComponentLevel(tone.Samples, tone.SampleRate, target, 0.5, 0.4);
        const double subharmonic =
            ComponentLevel(tone.Samples, tone.SampleRate, target / 2, 0.5, 0.4);
        // An absolute floor: the relative check that follows would also let a nearly silent tone
        // pass.
        EXPECT_GT(fundamental, 0.05);
        EXPECT_LT(subharmonic, 1e-3 * fundamental);
    }
}

INSTANTIATE_TEST_SUITE_P(AllTuningsAndTwoReferences, FundamentalPitch,
                         testing::ValuesIn(PitchCases()), [](const auto& row) {
                             // Test names may hold only letters, digits and underscores, so others
                             // are replaced: "--tuning drop-d" at 440 becomes
                             // "__tuningdrop_d_A4_440".
                             std::string name;
                             for (const std::string& arg : row.param.Tuning->Args) {
                                 for (const char ch : arg) {
                                     name +=
                                         std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                                 }
                             }
                             return (name.empty() ? "Default" : name) + "_A4_" +
                                    std::to_string(static_cast<int>(row.param.A4));
                         });

// The analysis itself must resolve far finer than the tolerance: a decaying, 16-bit
// quantised sine with a harmonic, off its guess by a known amount, is measured back.
TEST(PhaseSlopeAnalysis, ResolvesAMillionthOfTheFrequencyOnAQuantisedDecayingTone) {
    const int rate = 48000;
    // A fixed seed repeats the same noise on every run, so a failure can be reproduced.
    std::mt19937 noise(1);
    std::uniform_real_distribution<double> dither(-0.5, 0.5);
    for (const double hz : {65.0, 82.41, 329.63}) {
        // The offset is about 0.005 cents. An analysis that merely returned its guess would be off
        // by 3e-6, thirty times what the check allows.
        const double trueHz = hz * (1 + 3e-6);
        std::vector<double> samples(4 * rate);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double x =
                std::exp(-0.8 * t) * (0.5 * std::sin(2 * std::numbers::pi * trueHz * t) +
                                      0.2 * std::sin(2 * std::numbers::pi * 2.003 * trueHz * t));
            // Random dither before rounding keeps the quantisation error from following the
            // waveform. The partials add up to 0.7 at most, so nothing clips.
            samples[i] = std::round(x * 32767 + dither(noise)) / 32768;
        }
        const double measured = PhaseSlopeFrequency(samples, rate, hz, 0.05, 3.9);
        // 1e-7 is about 0.00017 cents, well over fifty times finer than kToleranceCents.
        EXPECT_NEAR(measured / trueHz - 1, 0.0, 1e-7) << hz;
    }
}

}  // namespace
