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

// The readings of each note in a take, with the take tracked in one stream as a player's
// input would be.
std::vector<NoteReadings> HearTake(const material::RealTake& take,
                                   const std::vector<double>& targets) {
    const std::vector<pitch::Reading> all = material::Track(take.Samples, take.RateHz, targets);
    std::vector<NoteReadings> notes;
    for (const material::RealNote& note : take.Notes) {
        NoteReadings n;
        n.Note = &note;
        std::vector<double> settled;
        for (const pitch::Reading& r : all) {
            const double t = r.TimeSeconds - note.OnsetSeconds;
            if (t <= 0.0 || t > take.NoteSeconds) {
                continue;
            }
            n.Readings.push_back(r);
            if (r.HasPitch() && t >= kSettledFromSeconds && t <= kSettledToSeconds) {
                settled.push_back(r.FrequencyHz);
            }
        }
        if (!settled.empty()) {
            std::nth_element(settled.begin(),
                             settled.begin() + static_cast<std::ptrdiff_t>(settled.size() / 2),
                             settled.end());
            n.SettledHz = settled[settled.size() / 2];
        }
        notes.push_back(n);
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

INSTANTIATE_TEST_SUITE_P(Programs, SampledGuitar, testing::Values(24, 25),
                         [](const testing::TestParamInfo<int>& row) {
                             return std::string(row.param == 24 ? "Nylon" : "Steel");
                         });

}  // namespace
