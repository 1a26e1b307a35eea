/*
 * Runs the tone generator once into a scratch directory, then measures the six files it wrote
 * against a table of checks. Each row of the table becomes one test, which reads the six tones
 * again and hands each to the row's function with its nominal fundamental. The directory is shared
 * by the whole suite, so a check must leave the files as they are.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "ToneAnalysis.h"
#include "TonegenRun.h"

namespace {

// Standard tuning at A4 = 440 Hz, string 1 first.
const double kStandardHz[6] = {329.6276, 246.9417, 195.9977, 146.8324, 110.0000, 82.4069};

// Takes a ratio of amplitudes, not powers: 0.5 gives about -6 dB. Zero gives minus infinity, which
// fails the range checks below.
double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// toS is cut to the end of the samples, but fromS must lie before that end: b - a is unsigned, and
// an empty range would divide by zero.
double Rms(const std::vector<double>& s, double fromS, double toS, int rate) {
    const auto a = static_cast<std::size_t>(fromS * rate);
    const auto b = std::min(s.size(), static_cast<std::size_t>(toS * rate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) {
        sum += s[i] * s[i];
    }
    return std::sqrt(sum / static_cast<double>(b - a));
}

// Decay of harmonic n in dB per second between 0.3 s and 1.3 s.
double DecayDbPerS(const Tone& tone, double f0, int n) {
    // The readings are one second apart, so their difference in dB is already the rate: 0.2
    // falling to 0.1 gives about 6 dB/s, positive for decay.
    const double early = ComponentLevel(tone.Samples, tone.SampleRate, n * f0, 0.3);
    const double late = ComponentLevel(tone.Samples, tone.SampleRate, n * f0, 1.3);
    return Db(early / late);
}

// Each check returns an empty string when the tone passes, else what is wrong.
struct SoundCheck {
    const char* Name;
    std::function<std::string(const Tone&, double f0)> Check;
};

std::string Describe(const char* what, double value) {
    std::ostringstream s;
    s << what << ' ' << value;
    return s.str();
}

const SoundCheck kChecks[] = {
    {"MonoPcm16At48kHzMarkedAsOurs",
     [](const Tone& t, double) -> std::string {
         if (t.SampleRate != 48000 || t.Channels != 1 ||
             t.Format != (SF_FORMAT_WAV | SF_FORMAT_PCM_16) || t.Software.empty()) {
             return "format " + std::to_string(t.Format) + ", rate " +
                    std::to_string(t.SampleRate) + ", software '" + t.Software + "'";
         }
         return "";
     }},
    {"FourSecondsLong",
     [](const Tone& t, double) -> std::string {
         return t.Samples.size() == 4u * 48000 ? "" : Describe("samples", double(t.Samples.size()));
     }},
    {"PeakNearMinus3DbfsWithoutClipping",
     [](const Tone& t, double) -> std::string {
         double peak = 0;
         for (const double s : t.Samples) {
             peak = std::max(peak, std::abs(s));
         }
         const double db = Db(peak);
         // Allows a peak between about 0.692 and 0.724 of full scale.
         return db > -3.2 && db < -2.8 ? "" : Describe("peak dBFS", db);
     }},
    {"NoDcOffset",
     [](const Tone& t, double) -> std::string {
         double sum = 0;
         for (const double s : t.Samples) {
             sum += s;
         }
         const double mean = sum / static_cast<double>(t.Samples.size());
         return std::abs(mean) < 1e-3 ? "" : Describe("mean", mean);
     }},
    {"StartsFromSilence",
     [](const Tone& t, double) -> std::string {
         return t.Samples.front() == 0.0 ? "" : Describe("first sample", t.Samples.front());
     }},
    {"EndsInExactSilenceAfterAFadeWithoutClick",
     [](const Tone& t, double) -> std::string {
         const std::size_t n = t.Samples.size();
         // The last 48 samples at 48 kHz. A 16-bit zero reads back as exactly 0.0, so the
         // comparison needs no tolerance.
         const std::size_t silent = static_cast<std::size_t>(0.001 * t.SampleRate);
         for (std::size_t i = n - silent; i < n; ++i) {
             if (t.Samples[i] != 0.0) {
                 return Describe("non-zero sample near the end", t.Samples[i]);
             }
         }
         // The fade is gradual: no step in the last 0.1 s larger than the tone's own slope.
         double step = 0;
         for (std::size_t i = n - static_cast<std::size_t>(0.1 * t.SampleRate); i < n; ++i) {
             step = std::max(step, std::abs(t.Samples[i] - t.Samples[i - 1]));
         }
         return step < 0.01 ? "" : Describe("largest step in the fade", step);
     }},
    {"DecaysNaturallyOverFourSeconds",
     [](const Tone& t, double) -> std::string {
         // Loudness falls every half second, to between -45 and -8 dB by 3.5 s.
         double previous = Rms(t.Samples, 0.0, 0.5, t.SampleRate);
         const double first = previous;
         // The last window is 3.0 to 3.5 s, which keeps the closing fade out of the measurement.
         for (double from = 0.5; from < 3.5; from += 0.5) {
             const double rms = Rms(t.Samples, from, from + 0.5, t.SampleRate);
             if (rms >= previous) {
                 return Describe("loudness rose at s", from);
             }
             previous = rms;
         }
         const double db = Db(previous / first);
         return db > -45 && db < -8 ? "" : Describe("level of the last half second, dB", db);
     }},
    {"RichInHarmonics",
     [](const Tone& t, double f0) -> std::string {
         const double fundamental = ComponentLevel(t.Samples, t.SampleRate, f0, 0.1);
         for (const int n : {2, 3, 4, 7, 8}) {
             // The 0.1 s window passes 40 Hz either side, less than the 82.4 Hz between harmonics
             // of the lowest string, so neighbours stay out of the reading.
             const double db =
                 Db(ComponentLevel(t.Samples, t.SampleRate, n * f0, 0.1) / fundamental);
             if (db < -30) {
                 return "harmonic " + std::to_string(n) + " at " + std::to_string(db) + " dB";
             }
         }
         return "";
     }},
    {"HigherHarmonicsDecayFaster",
     [](const Tone& t, double f0) -> std::string {
         // Starting from 0 makes the fundamental itself lose at least 0.5 dB/s. If it loses 4,
         // harmonic 3 must lose at least 4.5.
         double previous = 0;
         for (const int n : {1, 3, 7}) {
             const double decay = DecayDbPerS(t, f0, n);
             if (decay < previous + 0.5) {
                 return "harmonic " + std::to_string(n) + " decays by " + std::to_string(decay) +
                        " dB/s, not clearly faster than the one below (" +
                        std::to_string(previous) + ")";
             }
             previous = decay;
         }
         return "";
     }},
};

// GoogleTest calls this to print the parameter; otherwise it would dump the bytes of the struct.
void PrintTo(const SoundCheck& row, std::ostream* os) {
    *os << row.Name;
}

class ToneSound : public testing::TestWithParam<SoundCheck> {
protected:
    static void SetUpTestSuite() {
        sDir = std::make_unique<ScratchDir>();
        const RunResult run = RunTonegen({"--output", sDir->Path().string()});
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
    }
    static void TearDownTestSuite() { sDir.reset(); }
    static std::unique_ptr<ScratchDir> sDir;
};

std::unique_ptr<ScratchDir> ToneSound::sDir;

// One index picks both file and pitch, so kToneNames and kStandardHz must keep the same order: 0
// is 1st.wav at 329.6 Hz. EXPECT lets the remaining strings run after a failure.
TEST_P(ToneSound, HoldsForEveryString) {
    for (std::size_t i = 0; i < 6; ++i) {
        const Tone tone = ReadTone(*sDir / kToneNames[i]);
        EXPECT_EQ(GetParam().Check(tone, kStandardHz[i]), "") << kToneNames[i];
    }
}

// Name becomes the last part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Checks, ToneSound, testing::ValuesIn(kChecks),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
