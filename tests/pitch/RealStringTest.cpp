#include "Material.h"
#include "Notes.h"
#include "RealStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kSettledFromSeconds = 0.5;  // after the onset, the pluck's own pitch
constexpr double kSettledToSeconds = 2.5;

struct NoteReadings {
    const material::RealNote* Note = nullptr;
    std::vector<pitch::Reading> Readings;  // from the onset to the end of the note
    double SettledHz = 0.0;                // median over the settled span
};

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The readings of one note of a take, and its settled pitch.
NoteReadings OfNote(const material::RealNote& note, const std::vector<pitch::Reading>& all,
                    double noteSeconds) {
    NoteReadings n;
    n.Note = &note;
    std::vector<double> settled;
    for (const pitch::Reading& r : all) {
        const double t = r.TimeSeconds - note.OnsetSeconds;
        if (t <= 0.0 || t > noteSeconds) {
            continue;
        }
        n.Readings.push_back(r);
        if (r.HasPitch() && t >= kSettledFromSeconds && t <= kSettledToSeconds) {
            settled.push_back(r.FrequencyHz);
        }
    }
    if (!settled.empty()) {
        n.SettledHz = Median(settled);
    }
    return n;
}

// The readings of each note in a take, with the take tracked in one stream as a player's
// input would be.
std::vector<NoteReadings> HearTake(const material::RealTake& take,
                                   const std::vector<double>& targets) {
    const std::vector<pitch::Reading> all = material::Track(take.Samples, take.RateHz, targets);
    std::vector<NoteReadings> notes;
    for (const material::RealNote& note : take.Notes) {
        notes.push_back(OfNote(note, all, take.NoteSeconds));
    }
    return notes;
}

// From the onset until every later reading of the note (up to kSettledToSeconds) is within
// cents of its settled pitch, and not before the first reading.
double LockSeconds(const NoteReadings& n, double cents) {
    double last = 0.0;
    double first = kSettledToSeconds;
    for (const pitch::Reading& r : n.Readings) {
        const double t = r.TimeSeconds - n.Note->OnsetSeconds;
        if (t > kSettledToSeconds) {
            break;
        }
        if (r.HasPitch()) {
            first = std::min(first, t);
        }
        // A gap (no reading) is not a wrong reading; the share of gaps is checked apart.
        if (r.HasPitch() && std::abs(pitch::CentsFrom(r.FrequencyHz, n.SettledHz)) > cents) {
            last = t;
        }
    }
    return std::max(first, last);
}

class SampledGuitar : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!material::CanRenderGuitar()) {
            GTEST_FAIL() << "fluidsynth or the FluidR3 sound font is missing (tools/setup.sh)";
        }
    }
};

// Every note from a seven-string's B1 and drop tunings' C2 and D2 up to E4, steel and nylon:
// never a wrong note once the window holds only the new note, and on the note's own pitch
// within 3 cents soon after the pluck. The sampled notes wander by a few cents around
// their own pitch (their partials beat), so the 3-cent lock is judged on the median note,
// and every note must keep within 10 cents of its pitch from half a second on.
TEST_P(SampledGuitar, ReadsEveryStringOnItsNoteAndLocksQuickly) {
    const std::vector<int> notes = {35, 36, 38, 40, 45, 50, 55, 59, 64};
    const material::RealTake take = material::RenderGuitar(notes, {0.0}, GetParam());
    ASSERT_TRUE(take.Error.empty()) << take.Error;
    const double window = pitch::PitchTracker(take.RateHz).WindowSeconds();
    std::vector<double> locks;
    for (const NoteReadings& n : HearTake(take, material::SevenStringTargets())) {
        const std::string name = pitch::NoteName(n.Note->Midi);
        ASSERT_GT(n.SettledHz, 0.0) << name;
        // The sound font's samples are tuned within a few cents of their notes.
        EXPECT_LT(std::abs(pitch::CentsFrom(n.SettledHz, n.Note->NominalHz)), 10.0) << name;
        int pitched = 0;
        for (const pitch::Reading& r : n.Readings) {
            const double t = r.TimeSeconds - n.Note->OnsetSeconds;
            if (r.HasPitch() && t >= window) {
                ++pitched;
                EXPECT_LT(std::abs(pitch::CentsFrom(r.FrequencyHz, n.Note->NominalHz)), 50.0)
                    << name << " at " << t << " s";
            }
        }
        EXPECT_GT(pitched, 0.8 * (kSettledToSeconds - window) / 0.0427) << name;
        locks.push_back(LockSeconds(n, 3.0));
        EXPECT_LT(LockSeconds(n, 10.0), 0.5) << name << " strays 10 cents from its pitch";
    }
    std::nth_element(locks.begin(), locks.begin() + static_cast<std::ptrdiff_t>(locks.size() / 2),
                     locks.end());
    EXPECT_LE(locks[locks.size() / 2], 0.6) << "median lock within 3 cents";
}

// Without the tuning's notes to lean on, the partials alone still never give a wrong note:
// a faint string ringing an octave below (the nylon B3 holds one some 30 dB down) does not
// outvote the note played.
TEST_P(SampledGuitar, NeedsNoTargetNotesToStayOnTheNote) {
    const material::RealTake take =
        material::RenderGuitar({35, 36, 38, 40, 45, 50, 55, 59, 64}, {0.0}, GetParam());
    ASSERT_TRUE(take.Error.empty()) << take.Error;
    const double window = pitch::PitchTracker(take.RateHz).WindowSeconds();
    for (const NoteReadings& n : HearTake(take, {})) {
        int wrong = 0;
        for (const pitch::Reading& r : n.Readings) {
            const double t = r.TimeSeconds - n.Note->OnsetSeconds;
            wrong += r.HasPitch() && t >= window &&
                     std::abs(pitch::CentsFrom(r.FrequencyHz, n.Note->NominalHz)) >= 50.0;
        }
        EXPECT_EQ(wrong, 0) << pitch::NoteName(n.Note->Midi);
    }
}

// The same recording played at rates 2^(c/1200) times its own is the recording detuned by
// exactly c cents: the readings move by that much. Each window then spans a slightly
// different stretch of the note, so the note's own wander (a cent or two) stays in the
// margin.
TEST_P(SampledGuitar, ExactDetunesMoveTheReadingByTheirCents) {
    const material::RealTake take =
        material::RenderGuitar({40, 45, 50, 55, 59, 64}, {0.0}, GetParam());
    ASSERT_TRUE(take.Error.empty()) << take.Error;
    const std::vector<NoteReadings> plain = HearTake(take, material::StandardTargets());
    for (const double cents : {-20.0, -7.0, 7.0, 20.0}) {
        material::RealTake detuned = take;
        const double ratio = std::exp2(cents / 1200.0);
        detuned.RateHz = take.RateHz * ratio;
        for (material::RealNote& note : detuned.Notes) {
            note.OnsetSeconds /= ratio;
            note.NominalHz *= ratio;
        }
        detuned.NoteSeconds = take.NoteSeconds / ratio;
        const std::vector<NoteReadings> heard = HearTake(detuned, material::StandardTargets());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_NEAR(pitch::CentsFrom(heard[i].SettledHz, plain[i].SettledHz), cents, 3.0)
                << pitch::NoteName(heard[i].Note->Midi) << " detuned by " << cents;
        }
    }
}

// The lock goals, a row each: within 3 cents 0.3 s after the pluck and within 1 cent 1.0 s
// after it, on the median note of nylon and steel together, for two sound fonts' recordings.
// A sampled note's own pitch can move after the pluck: FluidR3's low strings drift down by
// some 4 cents over two seconds, and where its loops begin the pitch can step by a cent or
// two; TimGM6mb's notes hold still within half a second. No tuner holds a band that the
// note itself leaves, so where the note's own pitch, tracked offline from all partials,
// holds the band only later, that later time is the goal. The margin is two hops.
struct LockGoal {
    const char* Name;
    const char* SoundFont;
    std::vector<int> Notes;
    double Cents;
    double GoalSeconds;
};

void PrintTo(const LockGoal& goal, std::ostream* out) {
    *out << goal.Name;
}

class LockGoals : public testing::TestWithParam<LockGoal> {
protected:
    void SetUp() override {
        if (!material::CanRenderGuitar(GetParam().SoundFont)) {
            GTEST_FAIL() << "fluidsynth or " << GetParam().SoundFont
                         << " is missing (tools/setup.sh)";
        }
    }
};

TEST_P(LockGoals, MedianNoteHoldsItsBandInTime) {
    constexpr double kMarginSeconds = 0.09;
    const LockGoal& goal = GetParam();
    std::vector<double> locks, reachable;
    for (const int program : {24, 25}) {
        const material::RealTake take =
            material::RenderGuitar(goal.Notes, {0.0}, program, 3.0, 1.0, 48000.0, goal.SoundFont);
        ASSERT_TRUE(take.Error.empty()) << take.Error;
        for (const NoteReadings& n : HearTake(take, material::SevenStringTargets())) {
            locks.push_back(LockSeconds(n, goal.Cents));
            const NoteReadings own =
                OfNote(*n.Note,
                       material::OwnPitchTrack(take.Samples, take.RateHz, n.Note->OnsetSeconds,
                                               n.Note->NominalHz, kSettledFromSeconds,
                                               kSettledToSeconds, kSettledToSeconds, 0.2, 0.04),
                       take.NoteSeconds);
            reachable.push_back(LockSeconds(own, goal.Cents));
        }
    }
    EXPECT_LE(Median(locks), std::max(goal.GoalSeconds, Median(reachable)) + kMarginSeconds)
        << "the notes themselves hold the band after " << Median(reachable) << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LockGoals,
    testing::Values(
        LockGoal{"FluidR3E2toE4Within3Cents", material::kFluidR3, {40, 45, 50, 55, 59, 64}, 3, 0.3},
        LockGoal{"FluidR3E2toE4Within1Cent", material::kFluidR3, {40, 45, 50, 55, 59, 64}, 1, 1.0},
        LockGoal{"FluidR3B1toD2Within3Cents", material::kFluidR3, {35, 36, 38}, 3, 0.3},
        LockGoal{"FluidR3B1toD2Within1Cent", material::kFluidR3, {35, 36, 38}, 1, 1.0},
        LockGoal{
            "TimGM6mbE2toE4Within3Cents", material::kTimGM6mb, {40, 45, 50, 55, 59, 64}, 3, 0.3},
        LockGoal{
            "TimGM6mbE2toE4Within1Cent", material::kTimGM6mb, {40, 45, 50, 55, 59, 64}, 1, 1.0},
        LockGoal{"TimGM6mbB1toD2Within3Cents", material::kTimGM6mb, {35, 36, 38}, 3, 0.3},
        LockGoal{"TimGM6mbB1toD2Within1Cent", material::kTimGM6mb, {35, 36, 38}, 1, 1.0}),
    [](const testing::TestParamInfo<LockGoal>& row) { return std::string(row.param.Name); });

INSTANTIATE_TEST_SUITE_P(Programs, SampledGuitar, testing::Values(24, 25),
                         [](const testing::TestParamInfo<int>& row) {
                             return std::string(row.param == 24 ? "Nylon" : "Steel");
                         });

}  // namespace
