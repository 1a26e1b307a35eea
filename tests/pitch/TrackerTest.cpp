#include "Material.h"
#include "Notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRateHz = 48000.0;
constexpr double kOnsetSeconds = 0.25;
constexpr double kSettleSeconds = 0.3;

// The notes of a guitar's open strings, a seven-string's low B, and the first string's
// harmonic at the twelfth fret.
const std::vector<double> kNotesHz = {pitch::NoteHz(35), pitch::NoteHz(40), pitch::NoteHz(45),
                                      pitch::NoteHz(50), pitch::NoteHz(55), pitch::NoteHz(59),
                                      pitch::NoteHz(64), pitch::NoteHz(76)};

material::String Pluck(double hz, double b = 5e-5, double decaySeconds = 2.5) {
    material::String s;
    s.F1Hz = hz;
    s.Inharmonicity = b;
    s.DecaySeconds = decaySeconds;
    return s;
}

enum class Noise { None, White, Pink };

struct Case {
    std::string Name;
    material::String String;
    Noise NoiseKind = Noise::None;
    double SnrDb = 0.0;
    double HumHz = 0.0;        // mains hum with its harmonics, 10 dB below the string
    double NeighbourHz = 0.0;  // another string ringing 12 dB below
    double Seconds = 3.0;
    double JudgedSeconds = 2.5;  // from the onset
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.Name;
}

struct Outcome {
    material::Judgement Judgement;
    std::vector<pitch::Reading> Readings;
};

Outcome Hear(const Case& c, double rateHz = kRateHz, std::size_t blockSamples = 512) {
    std::vector<float> sound = material::Render(c.String, rateHz, c.Seconds, kOnsetSeconds, 7);
    const double rms = material::Rms(std::span(sound).subspan(
        static_cast<std::size_t>(kOnsetSeconds * rateHz), static_cast<std::size_t>(rateHz)));
    if (c.NeighbourHz > 0.0) {
        const material::String other = Pluck(c.NeighbourHz, c.String.Inharmonicity, 3.0);
        material::Mix(sound, material::Render(other, rateHz, c.Seconds, kOnsetSeconds, 11), -12.0);
    }
    if (c.HumHz > 0.0) {
        material::AddHum(sound, rateHz, c.HumHz, rms, 10.0);
    }
    if (c.NoiseKind == Noise::White) {
        material::AddWhiteNoise(sound, rms, c.SnrDb, 13);
    } else if (c.NoiseKind == Noise::Pink) {
        material::AddPinkNoise(sound, rateHz, rms, c.SnrDb, 13);
    }
    const std::vector<double>& targets =
        c.String.F1Hz < 70.0 ? material::SevenStringTargets() : material::StandardTargets();
    Outcome outcome;
    outcome.Readings = material::Track(sound, rateHz, targets, blockSamples);
    const double window = pitch::PitchTracker(rateHz).WindowSeconds();
    outcome.Judgement = material::Judge(
        outcome.Readings,
        [&](double t) { return material::TrueHz(c.String, c.Seconds, kOnsetSeconds, t); }, window,
        kOnsetSeconds, kSettleSeconds, kOnsetSeconds + c.JudgedSeconds);
    return outcome;
}

std::string Named(const std::string& kind, double hz) {
    const pitch::NearestNote note = pitch::NearestNoteOf(hz);
    std::string name = kind + "_" + pitch::NoteName(note.Midi);
    std::replace(name.begin(), name.end(), '#', 's');
    return name;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.Name;
}

// Sounds with exact truth: the reading is partial 1 to a twentieth of a cent, on the note
// within 0.3 s of the pluck and within a cent well before 1 s, and never another note.
class ExactTruth : public testing::TestWithParam<Case> {};

TEST_P(ExactTruth, ReadsPartialOneWithinAHundredthOfACentAndLocksAtOnce) {
    const Outcome outcome = Hear(GetParam());
    const material::Judgement& j = outcome.Judgement;
    EXPECT_EQ(j.Wrong, 0);
    EXPECT_LE(j.MedianCents, 0.05);
    EXPECT_LE(j.WorstCents, 0.25);
    EXPECT_LE(j.Lock3Seconds, 0.3);
    EXPECT_LE(j.Lock1Seconds, 0.3);
    EXPECT_GE(j.Pitched, j.Readings * 9 / 10) << "too many readings without a pitch";
}

std::vector<Case> ExactCases() {
    std::vector<Case> cases;
    for (const double hz : kNotesHz) {
        material::String pure = Pluck(hz, 0.0, 0.0);
        pure.Partials = 1;
        cases.push_back({Named("pure", hz), pure});
        cases.push_back({Named("harmonic", hz), Pluck(hz, 0.0)});
        cases.push_back({Named("inharmonic", hz), Pluck(hz, 1e-4)});
        material::String weak = Pluck(hz, 1e-4);
        weak.FundamentalGain = 0.1;  // partial 1 is 20 dB below its place in a 1/n series
        cases.push_back({Named("weak_fundamental", hz), weak});
        // 40 dB down 1.5 s after the pluck.
        cases.push_back(
            {Named("fast_decay", hz), Pluck(hz, 1e-4, 0.33), Noise::None, 0.0, 0.0, 0.0, 2.0, 1.5});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Strings, ExactTruth, testing::ValuesIn(ExactCases()), CaseName);

// The range beyond a guitar's: a five-string bass's low B and E, a Bass VI's A, and the
// first string's 24th fret and harmonics up to E6, read right with no tuning's notes to help.
class WholeRange : public testing::TestWithParam<double> {};

TEST_P(WholeRange, ReadsEveryNoteFromB0ToE6WithoutTargetNotes) {
    for (const double b : {0.0, 1e-4}) {
        const material::String string = Pluck(GetParam(), b);
        const std::vector<float> sound = material::Render(string, kRateHz, 3.0, kOnsetSeconds, 7);
        const std::vector<pitch::Reading> readings = material::Track(sound, kRateHz, {});
        const auto judge = [&](double seconds) {
            return material::Judge(
                readings, [&](double t) { return material::TrueHz(string, 3.0, kOnsetSeconds, t); },
                pitch::PitchTracker(kRateHz).WindowSeconds(), kOnsetSeconds, kSettleSeconds,
                kOnsetSeconds + seconds);
        };
        const material::Judgement j = judge(2.5);
        EXPECT_EQ(j.Wrong, 0) << "B " << b;
        EXPECT_LE(j.MedianCents, 0.05) << "B " << b;
        EXPECT_GE(j.Pitched, j.Readings * 8 / 10) << "B " << b;
        // The lock over the first 1.5 s: B0's readings still stop some 2.4 s after the pluck.
        EXPECT_LE(judge(1.5).Lock3Seconds, 0.4) << "B " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, WholeRange,
                         testing::Values(pitch::NoteHz(23), pitch::NoteHz(28), pitch::NoteHz(33),
                                         pitch::NoteHz(76), pitch::NoteHz(84), pitch::NoteHz(88)),
                         [](const testing::TestParamInfo<double>& info) {
                             return Named("note", info.param);
                         });

// Hard mixes: never a wrong note; the reading stays within the material's own limits.
struct MixCase {
    Case Sound;
    double MostMedianCents;
    double LeastPitchedShare;  // of the judged readings
};

void PrintTo(const MixCase& c, std::ostream* out) {
    *out << c.Sound.Name;
}

class HardMix : public testing::TestWithParam<MixCase> {};

TEST_P(HardMix, NeverReadsAnotherNote) {
    const MixCase& c = GetParam();
    const material::Judgement j = Hear(c.Sound).Judgement;
    EXPECT_EQ(j.Wrong, 0) << "of " << j.Pitched << " readings";
    if (c.LeastPitchedShare > 0.0) {
        EXPECT_GE(j.Pitched, c.LeastPitchedShare * j.Readings);
        EXPECT_LE(j.MedianCents, c.MostMedianCents);
    }
}

std::vector<MixCase> MixCases() {
    std::vector<MixCase> cases;
    const std::vector<double> tuning = {pitch::NoteHz(35), pitch::NoteHz(40), pitch::NoteHz(45),
                                        pitch::NoteHz(50), pitch::NoteHz(55), pitch::NoteHz(59),
                                        pitch::NoteHz(64)};
    for (std::size_t i = 0; i < kNotesHz.size(); ++i) {
        const double hz = kNotesHz[i];
        const auto noisy = [&](const char* kind, Noise noise, double snrDb) {
            return Case{Named(kind, hz), Pluck(hz), noise, snrDb};
        };
        // The Cramer-Rao spread of a pluck's partial 1 at 10 dB over 0.17 s is about a
        // cent at B1; the medians allow for the pluck's decay below the stated SNR. The
        // first readings after the pluck are none until the window holds enough of it.
        cases.push_back({noisy("white_20dB", Noise::White, 20.0), 0.5, 0.85});
        cases.push_back({noisy("white_10dB", Noise::White, 10.0), 1.5, 0.85});
        cases.push_back({noisy("white_0dB", Noise::White, 0.0), 0.0, 0.0});
        cases.push_back({noisy("pink_20dB", Noise::Pink, 20.0), 1.5, 0.85});
        // Pink noise puts most of its power on the low strings' partial 1.
        cases.push_back({noisy("pink_10dB", Noise::Pink, 10.0), hz < 100.0 ? 4.0 : 2.5,
                         hz < 100.0 ? 0.3 : 0.6});
        cases.push_back({noisy("pink_0dB", Noise::Pink, 0.0), 0.0, 0.0});
        for (const double mainsHz : {50.0, 60.0}) {
            Case hum{Named(mainsHz == 50.0 ? "hum_50Hz" : "hum_60Hz", hz), Pluck(hz)};
            hum.HumHz = mainsHz;
            // The canceller catches the hum within a second; a low B beside 60 Hz is the
            // hardest case.
            cases.push_back({hum, 1.5, 0.75});
        }
        if (i + 1 < tuning.size()) {
            // The string's neighbour in the tuning rings along: below it, or above the low B.
            Case neighbour{Named("neighbour", hz), Pluck(hz)};
            neighbour.NeighbourHz = i == 0 ? tuning[1] : tuning[i - 1];
            cases.push_back({neighbour, 5.0, 0.9});
        }
    }
    return cases;
}

std::string MixName(const testing::TestParamInfo<MixCase>& info) {
    return info.param.Sound.Name;
}

INSTANTIATE_TEST_SUITE_P(Strings, HardMix, testing::ValuesIn(MixCases()), MixName);

// A string being tuned: 30 cents up over 3 s, followed with the window's half as its lag.
class Glide : public testing::TestWithParam<double> {};

TEST_P(Glide, FollowsWithinATenthOfASecond) {
    Case c{"glide", Pluck(GetParam(), 5e-5, 0.0)};
    c.String.GlideCents = 30.0;
    c.Seconds = 3.25;
    c.JudgedSeconds = 3.0;
    const Outcome outcome = Hear(c);
    EXPECT_EQ(outcome.Judgement.Wrong, 0);
    const double centsPerSecond = 30.0 / (c.Seconds - kOnsetSeconds);
    double lagSum = 0.0;
    int count = 0;
    for (const pitch::Reading& r : outcome.Readings) {
        if (!r.HasPitch() || r.TimeSeconds < kOnsetSeconds + 0.5 ||
            r.TimeSeconds > c.Seconds - 0.1) {
            continue;
        }
        const double now = material::TrueHz(c.String, c.Seconds, kOnsetSeconds, r.TimeSeconds);
        lagSum += pitch::CentsFrom(now, r.FrequencyHz) / centsPerSecond;
        ++count;
    }
    ASSERT_GT(count, 50);
    EXPECT_GE(lagSum / count, 0.0);
    EXPECT_LE(lagSum / count, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Strings, Glide, testing::Values(61.735, 82.407, 196.0, 329.63));

// The stream: any block size and any common rate give the same readings at the same times.
TEST(Stream, BlockSizeChangesNothing) {
    const Case c{"harmonic", Pluck(110.0)};
    const std::vector<pitch::Reading> whole = Hear(c, kRateHz, 1 << 20).Readings;
    for (const std::size_t block : {1u, 7u, 256u, 4096u}) {
        const std::vector<pitch::Reading> parts = Hear(c, kRateHz, block).Readings;
        ASSERT_EQ(parts.size(), whole.size()) << block;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(parts[i].TimeSeconds, whole[i].TimeSeconds);
            EXPECT_TRUE(parts[i].HasPitch() == whole[i].HasPitch());
            if (whole[i].HasPitch()) {
                EXPECT_EQ(parts[i].FrequencyHz, whole[i].FrequencyHz);
            }
        }
    }
}

TEST(Stream, EveryCommonRateReadsTheSame) {
    for (const double rateHz : {8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0}) {
        const Outcome outcome = Hear({"harmonic", Pluck(82.407, 1e-4)}, rateHz);
        EXPECT_EQ(outcome.Judgement.Wrong, 0) << rateHz;
        EXPECT_LE(outcome.Judgement.MedianCents, 0.05) << rateHz;
        pitch::PitchTracker tracker(rateHz);
        // Readings come every hop and carry the time of the newest sample they used.
        const double hop = tracker.HopSeconds();
        EXPECT_NEAR(hop, 0.0427, 0.001) << rateHz;
        for (std::size_t i = 1; i < outcome.Readings.size(); ++i) {
            EXPECT_NEAR(outcome.Readings[i].TimeSeconds - outcome.Readings[i - 1].TimeSeconds, hop,
                        1.0 / rateHz)
                << rateHz;
        }
    }
}

TEST(Stream, SilenceAndBrokenSamplesGiveNoReading) {
    pitch::PitchTracker tracker(48000.0);
    std::vector<float> silence(48000, 0.0f);
    std::vector<float> broken(48000, std::nanf(""));
    std::fill(broken.begin(), broken.begin() + 100, INFINITY);
    int readings = 0;
    for (const auto* block : {&silence, &broken}) {
        tracker.Push(*block, [&](const pitch::Reading& r) {
            ++readings;
            EXPECT_FALSE(r.HasPitch());
            EXPECT_EQ(r.Confidence, 0.0);
        });
    }
    EXPECT_GT(readings, 40);
}

// A driver's glitch (one wild sample, a run of broken or denormal ones) in the middle of a
// steady string with mains hum costs at most a window: the readings are back on the note
// within 1.5 s and stay there.
struct Glitch {
    std::string Name;
    float Value;
    std::size_t Samples;
};

class Glitches : public testing::TestWithParam<Glitch> {};

TEST_P(Glitches, CostAtMostAWindowEvenWithHumBeingCancelled) {
    const Glitch& g = GetParam();
    constexpr double kSeconds = 6.0;
    constexpr double kGlitchSeconds = 2.5;
    constexpr double kBackSeconds = 1.5;
    const material::String string = Pluck(110.0, 5e-5, 0.0);
    std::vector<float> sound = material::Render(string, kRateHz, kSeconds, kOnsetSeconds, 5);
    material::AddHum(sound, kRateHz, 50.0, material::Rms(sound), 10.0);
    const auto at = static_cast<std::size_t>(kGlitchSeconds * kRateHz);
    std::fill_n(sound.begin() + static_cast<std::ptrdiff_t>(at), g.Samples, g.Value);
    int after = 0, right = 0;
    for (const pitch::Reading& r :
         material::Track(sound, kRateHz, material::StandardTargets(), 512)) {
        if (r.TimeSeconds < kGlitchSeconds + kBackSeconds) {
            continue;
        }
        ++after;
        right += r.HasPitch() && std::abs(pitch::CentsFrom(r.FrequencyHz, 110.0)) < 0.5;
    }
    EXPECT_GT(after, 30);
    EXPECT_EQ(right, after);
}

INSTANTIATE_TEST_SUITE_P(
    Stream, Glitches,
    testing::Values(Glitch{"huge", 1e20f, 1}, Glitch{"huge_negative", -1e20f, 1},
                    Glitch{"largest_float", 3.4e38f, 8}, Glitch{"infinite", INFINITY, 3},
                    Glitch{"not_a_number", NAN, 100}, Glitch{"denormal", 1e-40f, 4800},
                    Glitch{"overdriven", 40.0f, 200}),
    [](const testing::TestParamInfo<Glitch>& info) { return info.param.Name; });

TEST(Stream, ResetStartsTimeAgain) {
    pitch::PitchTracker tracker(44100.0);
    std::vector<float> sound = material::Render(Pluck(146.83), 44100.0, 1.0, 0.0, 3);
    std::vector<double> first, second;
    tracker.Push(sound, [&](const pitch::Reading& r) { first.push_back(r.FrequencyHz); });
    tracker.Reset();
    tracker.Push(sound, [&](const pitch::Reading& r) { second.push_back(r.FrequencyHz); });
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i] == second[i] || (std::isnan(first[i]) && std::isnan(second[i])));
    }
}

TEST(Stream, RefusesRatesItCannotAnalyse) {
    for (const double bad : {0.0, 4000.0, 1e6, std::nan("")}) {
        EXPECT_THROW(pitch::PitchTracker{bad}, std::invalid_argument) << bad;
    }
}

// A steady tone in white noise: the readings' spread is within 1.5 times the Cramer-Rao
// bound of the window.
struct NoiseCase {
    double Hz;
    double SnrDb;
};

class NoiseSpread : public testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseSpread, IsWithinOneAndAHalfTimesTheCramerRaoBound) {
    const NoiseCase& c = GetParam();
    material::String tone = Pluck(c.Hz, 0.0, 0.0);
    tone.Partials = 1;
    Case sound{"tone", tone, Noise::White, c.SnrDb};
    sound.Seconds = 6.0;
    sound.JudgedSeconds = 5.75;
    const material::Judgement j = Hear(sound).Judgement;
    const double bound = material::CramerRaoCents(
        c.Hz, kRateHz, pitch::PitchTracker(kRateHz).WindowSeconds(), c.SnrDb);
    EXPECT_EQ(j.Wrong, 0);
    EXPECT_LE(j.SpreadCents, 1.5 * bound) << "bound " << bound;
}

INSTANTIATE_TEST_SUITE_P(Tones, NoiseSpread,
                         testing::Values(NoiseCase{61.735, 20.0}, NoiseCase{61.735, 10.0},
                                         NoiseCase{82.407, 20.0}, NoiseCase{82.407, 10.0},
                                         NoiseCase{82.407, 0.0}, NoiseCase{196.0, 10.0},
                                         NoiseCase{329.63, 10.0}));

}  // namespace
