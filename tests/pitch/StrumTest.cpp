// The strum reader on synthetic strums with exact truth: six stiff strings with the
// partials' real overlaps in standard tuning, each detuned on its own, struck 20 ms apart
// from string 6 to 1, one muted, with hum, a peg turned while the strings ring.

#include "Material.h"
#include "Notes.h"
#include "StrumFit.h"
#include "StrumReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRateHz = 48000.0;
constexpr double kStrumSeconds = 0.5;  // the first string's onset
constexpr double kStringGapSeconds = 0.02;
// Leaves 2.5 s after the onset at 0.5 s. Figures looks as far as 2.0 s after the strum, so a
// recording shorter than 2.5 s would cut into its windows.
constexpr double kSeconds = 3.0;
constexpr int kStrings = 6;

// Arrays and indices run from string 6 at index 0 to string 1 at index 5. The rows below fill the
// fields by position and leave the trailing ones at defaults that mean an unmuted strum without
// hum or noise.
struct StrumCase {
    std::string Name;
    std::array<double, kStrings> DetuneCents{};  // string 6 first
    int Muted = -1;                              // index of the muted string, string 6 first
    double HumHz = 0.0;                          // hum at -10 dB, from the file's start
    double WhiteSnrDb = 0.0;                     // 0 for none
};

// Stiff strings as guitars have them: wound low strings stiffer than the plain ones.
constexpr std::array<double, kStrings> kInharmonicity = {1.2e-4, 8e-5, 6e-5, 4e-5, 3e-5, 2e-5};
// Uneven on purpose of the mix: string 3 at -5 dB stands 9 dB below string 2 at 4 dB, so partials
// that fall together are not shared equally.
constexpr std::array<double, kStrings> kLevelDb = {0.0, -3.0, 2.0, -5.0, 4.0, -1.0};

// The exact pitch a reading is judged against. 1200 cents double the frequency, so a detune of -12
// cents multiplies the target by 2^(-0.01), about 0.9931.
double TrueHz(const StrumCase& c, int i) {
    return material::StandardTargets()[static_cast<std::size_t>(i)] *
           std::exp2(c.DetuneCents[static_cast<std::size_t>(i)] / 1200.0);
}

// Renders each string on its own and adds it to one mix. A muted string is skipped but keeps its
// place in the stroke: string i starts at 0.5 + 0.02 i seconds, so string 1 at index 5 starts at
// 0.6 s whichever string is muted.
std::vector<float> Strum(const StrumCase& c) {
    std::vector<float> mix(static_cast<std::size_t>(kSeconds * kRateHz), 0.0f);
    for (int i = 0; i < kStrings; ++i) {
        if (i == c.Muted) {
            continue;
        }
        material::String s;
        s.F1Hz = TrueHz(c, i);
        s.Inharmonicity = kInharmonicity[static_cast<std::size_t>(i)];
        s.Partials = 12;
        s.DecaySeconds = 2.0;
        s.Peak = 0.15;
        material::Mix(mix,
                      material::Render(s, kRateHz, kSeconds, kStrumSeconds + i * kStringGapSeconds,
                                       static_cast<std::uint32_t>(31 + i)),
                      kLevelDb[static_cast<std::size_t>(i)]);
    }
    // The level is taken over the second after the onset, samples 24000 to 72000, and before hum
    // or noise goes in. Both are then set against the strings alone, and the silence before the
    // strum does not lower the figure.
    const double rms = material::Rms(std::span<const float>(mix).subspan(
        static_cast<std::size_t>(kStrumSeconds * kRateHz), static_cast<std::size_t>(kRateHz)));
    if (c.HumHz > 0.0) {
        material::AddHum(mix, kRateHz, c.HumHz, rms, 10.0);
    }
    // Since 0 stands for no noise, a row cannot ask for an SNR of 0 dB.
    if (c.WhiteSnrDb > 0.0) {
        material::AddWhiteNoise(mix, rms, c.WhiteSnrDb, 5);
    }
    return mix;
}

// Streams the whole sound through one new reader in blocks of 480 samples, 10 ms each, and keeps
// the readings in the order they come. The last block may be shorter; without the min, subspan
// would reach past the end.
std::vector<pitch::StrumReading> Read(std::span<const float> samples,
                                      std::span<const double> targets) {
    pitch::StrumReader reader(kRateHz, targets);
    std::vector<pitch::StrumReading> readings;
    for (std::size_t at = 0; at < samples.size(); at += 480) {
        reader.Push(samples.subspan(at, std::min<std::size_t>(480, samples.size() - at)),
                    [&](const pitch::StrumReading& r) { readings.push_back(r); });
    }
    return readings;
}

struct StringFigures {
    double MedianCents = NAN;  // of the readings 0.5 .. 1.5 s after the strum, from the truth
    double WorstCents = 0.0;   // of every reading
    // Stays NaN if the string is never read. NaN fails EXPECT_LE, which catches a silent string
    // that WorstCents, still at 0, would let through.
    double FirstSeconds = NAN;
    double NanShare = 0.0;  // of the frames 0.3 .. 2.0 s after the strum
};

// Sums up string i over one strum, with times counted from strumSeconds and earlier readings
// ignored. The median and the NaN share have an end time, but the worst and first figures run to
// the end of the readings. With two strums in one sound, the first strum's worst figure would
// therefore take in the second as well.
StringFigures Figures(const std::vector<pitch::StrumReading>& readings, int i, double truthHz,
                      double strumSeconds = kStrumSeconds) {
    StringFigures f;
    std::vector<double> settled;
    int frames = 0, nans = 0;
    for (const pitch::StrumReading& r : readings) {
        const double t = r.TimeSeconds - strumSeconds;
        if (t < 0.0) {
            continue;
        }
        const pitch::StringPitch& p = r.Strings[static_cast<std::size_t>(i)];
        if (t >= 0.3 && t <= 2.0) {
            ++frames;
            nans += p.HasPitch() ? 0 : 1;
        }
        if (!p.HasPitch()) {
            continue;
        }
        const double cents = pitch::CentsFrom(p.FrequencyHz, truthHz);
        if (std::isnan(f.FirstSeconds)) {
            f.FirstSeconds = t;
        }
        f.WorstCents = std::max(f.WorstCents, std::abs(cents));
        if (t >= 0.5 && t <= 1.5) {
            settled.push_back(cents);
        }
    }
    f.MedianCents = pitch::strum::MedianOf(settled);
    // With no frames in the window the share is 1, as for a string never read, instead of 0
    // divided by 0.
    f.NanShare = frames ? static_cast<double>(nans) / frames : 1.0;
    return f;
}

std::string Describe(int i, const StringFigures& f) {
    return "string " + std::to_string(6 - i) + ": median " + std::to_string(f.MedianCents) +
           " c, worst " + std::to_string(f.WorstCents) + " c, first " +
           std::to_string(f.FirstSeconds) + " s, no reading " + std::to_string(f.NanShare);
}

class StrumTest : public ::testing::TestWithParam<StrumCase> {};

TEST_P(StrumTest, reads_each_sounding_string_and_no_muted_one) {
    const StrumCase& c = GetParam();
    const std::vector<pitch::StrumReading> readings = Read(Strum(c), material::StandardTargets());
    for (int i = 0; i < kStrings; ++i) {
        const StringFigures f = Figures(readings, i, TrueHz(c, i));
        SCOPED_TRACE(Describe(i, f));
        // A muted string has no pitch to compare, so only its share of empty frames counts. Up to
        // a tenth of them may still carry a pitch.
        if (i == c.Muted) {
            EXPECT_GE(f.NanShare, 0.9);
            continue;
        }
        EXPECT_LE(std::abs(f.MedianCents), 0.3);
        EXPECT_LE(f.WorstCents, 50.0);
        EXPECT_LE(f.FirstSeconds, 1.0);
    }
}

// An unmuted row needs -1 before its hum, and a noise row also 0.0 for the hum. Names become test
// names, so they must be unique and hold only letters, digits and underscores. In the B3 row
// strings 6 and 2 are both 4 cents flat: three times E2 is about 2 cents above B3, and stiffness
// lifts that partial slightly more.
INSTANTIATE_TEST_SUITE_P(
    Strums, StrumTest,
    ::testing::Values(StrumCase{"detuned", {7.0, -12.0, 3.0, -18.0, 15.0, -5.0}},
                      StrumCase{"in_tune", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
                      StrumCase{"E4_on_E2s_4th_within_a_cent", {0.5, -9.0, 4.0, 11.0, -6.0, 0.0}},
                      StrumCase{"B3_just_off_E2s_3rd", {-4.0, 6.0, -3.0, 8.0, -4.0, 14.0}},
                      StrumCase{"muted_E4", {5.0, -7.0, 2.0, 9.0, -11.0, 0.0}, 5},
                      StrumCase{"muted_B3", {5.0, -7.0, 2.0, 9.0, 0.0, 10.0}, 4},
                      StrumCase{"muted_E2", {0.0, -7.0, 2.0, 9.0, -11.0, 6.0}, 0},
                      StrumCase{"muted_A2", {3.0, 0.0, 2.0, 9.0, -11.0, 6.0}, 1},
                      StrumCase{"hum_50Hz", {7.0, -12.0, 3.0, -18.0, 15.0, -5.0}, -1, 50.0},
                      StrumCase{"hum_60Hz", {-7.0, 12.0, -3.0, 18.0, -15.0, 5.0}, -1, 60.0},
                      StrumCase{
                          "white_noise_20dB", {7.0, -12.0, 3.0, -18.0, 15.0, -5.0}, -1, 0.0, 20.0}),
    [](const ::testing::TestParamInfo<StrumCase>& row) { return row.param.Name; });

// A player strums, turns string 3's peg by 15 cents while the strings ring, and strums
// again: the reader follows the peg and reads the second strum like the first.
TEST(StrumReaderTest, follows_a_peg_turned_and_the_next_strum) {
    StrumCase first{"first", {4.0, -6.0, 9.0, -14.0, 3.0, -2.0}};
    StrumCase second = first;
    // Index 3 is string 3, which goes from 14 cents flat to 1 cent sharp.
    second.DetuneCents[3] += 15.0;
    std::vector<float> sound = Strum(first);
    const std::vector<float> again = Strum(second);
    sound.insert(sound.end(), again.begin(), again.end());
    // One reader hears both strums, so whatever it keeps from the first must not spoil the second,
    // whose onset is at 3.0 + 0.5 = 3.5 s.
    const std::vector<pitch::StrumReading> readings = Read(sound, material::StandardTargets());
    for (const auto& [c, strumSeconds] :
         {std::pair{first, kStrumSeconds}, std::pair{second, kSeconds + kStrumSeconds}}) {
        for (int i = 0; i < kStrings; ++i) {
            const StringFigures f = Figures(readings, i, TrueHz(c, i), strumSeconds);
            SCOPED_TRACE(c.Name + " strum, " + Describe(i, f));
            EXPECT_LE(std::abs(f.MedianCents), 0.3);
        }
    }
}

TEST(StrumReaderTest, silence_and_a_single_string_read_as_they_are) {
    std::vector<float> sound(static_cast<std::size_t>(2.0 * kRateHz), 0.0f);
    material::String a;
    a.F1Hz = pitch::NoteHz(45) * std::exp2(-9.0 / 1200.0);
    a.Inharmonicity = 8e-5;
    a.DecaySeconds = 2.0;
    material::Mix(sound, material::Render(a, kRateHz, 2.0, 0.5, 3), 0.0);
    const std::vector<pitch::StrumReading> readings = Read(sound, material::StandardTargets());
    for (const pitch::StrumReading& r : readings) {
        for (int i = 0; i < kStrings; ++i) {
            const pitch::StringPitch& p = r.Strings[static_cast<std::size_t>(i)];
            // Only index 1, string 5, may have a pitch, and only from its onset on. The other
            // strings must stay empty in every reading, although A2's partial 3 lies close to E4.
            if (i != 1 || r.TimeSeconds < 0.5) {
                EXPECT_FALSE(p.HasPitch()) << "string " << 6 - i << " at " << r.TimeSeconds;
            }
        }
    }
    const StringFigures f = Figures(readings, 1, a.F1Hz, 0.5);
    SCOPED_TRACE(Describe(1, f));
    EXPECT_LE(std::abs(f.MedianCents), 0.1);
}

TEST(StrumReaderTest, refuses_what_it_cannot_read) {
    // Parentheses make eight copies of 110.0, one more than a seven-string needs; braces would
    // make a list of the two values 8 and 110.
    const std::vector<double> seven(8, 110.0);
    const std::vector<double> tooLow = {20.0};
    EXPECT_THROW(pitch::StrumReader(48000.0, {}), std::invalid_argument);
    EXPECT_THROW(pitch::StrumReader(48000.0, seven), std::invalid_argument);
    EXPECT_THROW(pitch::StrumReader(48000.0, tooLow), std::invalid_argument);
    EXPECT_THROW(pitch::StrumReader(4000.0, material::StandardTargets()), std::invalid_argument);
    EXPECT_NO_THROW(pitch::StrumReader(8000.0, material::StandardTargets()));
    EXPECT_NO_THROW(pitch::StrumReader(384000.0, material::SevenStringTargets()));
}

// The fit's arithmetic on exact stiff-string partials.
TEST(StrumFitTest, stiff_string_fit_gives_partial_1) {
    const double f1 = 110.0, b = 8e-5;
    std::vector<pitch::strum::PartialFix> fixes;
    // Partial 1 is left out, so the fit has to work back to it from the higher partials.
    for (const int n : {2, 3, 5, 7}) {
        fixes.push_back({n, pitch::strum::PartialHz(f1, b, n), 1.0});
    }
    EXPECT_NEAR(pitch::strum::FitFundamentalHz(fixes, b, 0.0), f1, 1e-9);
    // One partial: the prior B carries it to partial 1.
    const std::vector<pitch::strum::PartialFix> one = {{3, pitch::strum::PartialHz(f1, b, 3), 1.0}};
    EXPECT_NEAR(pitch::strum::FitFundamentalHz(one, b, 0.3), f1, 1e-9);
    // No partials give NaN, not 0, so a caller has to test for it with isnan.
    EXPECT_TRUE(std::isnan(pitch::strum::FitFundamentalHz({}, b, 0.3)));
}

TEST(StrumFitTest, smoothness_limits_a_shared_partial_to_its_neighbours) {
    // Partial 3 holds another string's partial too: 4 units of power over a line from
    // partial 2's 1 to partial 4's 0.25.
    const std::array<double, 6> powers = {0.0, 2.0, 1.0, 4.0, 0.25, 0.1};
    // Indexed by partial number like the powers, with index 0 unused.
    const std::array<bool, 6> clean = {false, true, true, false, true, true};
    // The line is straight in log power: halfway between 1 and 0.25 it gives sqrt(1 * 0.25) = 0.5,
    // where a line in plain power would give 0.625.
    EXPECT_NEAR(pitch::strum::SmoothPower(powers, clean, 3), 0.5, 1e-12);
    // Never more than the peak itself; half of it with no clean neighbour near.
    const std::array<bool, 6> alone = {false, false, false, false, false, false};
    EXPECT_NEAR(pitch::strum::SmoothPower(powers, alone, 3), 2.0, 1e-12);
    const std::array<double, 6> weak = {0.0, 2.0, 1.0, 0.1, 0.25, 0.1};
    // The neighbours again allow 0.5, but the peak holds only 0.1, and the smaller value wins.
    EXPECT_NEAR(pitch::strum::SmoothPower(weak, clean, 3), 0.1, 1e-12);
}

}  // namespace
