// The strum reader on strums mixed from sampled guitars' single strings, beside the
// single-note engine in the same run: on the same strums, and on each string alone.
// Run with `cmake --build build --target run_strum_bench`.
//
// Material: four sound fonts Debian ships (FluidR3, TimGM6mb, MuseScore General Lite and
// csound's GM bank), nylon and steel guitars, each string of standard tuning rendered alone
// by fluidsynth with a pitch bend of its own within +-20 cents. A strum mixes the six
// solo recordings, string 6 first, each next string 15 to 30 ms after the one before, each
// at a level within +-6 dB; every strum is also heard with one string left out (each
// string in turn), with 50 or 60 Hz hum and its harmonics at -10 dB, and in white noise at
// 20 dB SNR (hum and noise from 1 s before the strum).
//
// Truth per string: its solo recording's own partial 1, measured offline as the maximum of
// |X(f)|^2 over a Hann window from 0.5 to 1.5 s after its onset (the span the median
// reading is judged over). The reader's reading of a string is judged against it.

#include "Material.h"
#include "Notes.h"
#include "PitchTracker.h"
#include "RealStrings.h"
#include "StrumReader.h"
#include "bench/common/Figures.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds all the strums first, then runs three methods on each and prints tables of how they did.
// main renders each string alone, measures its true pitch and mixes the recordings; each strum
// keeps a pointer to its solo recordings, so that vector must not move. Each method reports every
// string at every reading to Judge, gathers the settled readings itself and has Medians reduce
// them; Tally then sums the results by method, condition, guitar and string. Strings are indexed
// from 0 for string 6 to 5 for string 1 throughout, and times are counted from the strum. Goals
// are printed beside the figures and not enforced.
constexpr double kRateHz = 48000.0;
constexpr int kStrings = 6;
constexpr std::array<int, kStrings> kMidi = {40, 45, 50, 55, 59, 64};  // string 6 first
constexpr int kStrumsPerGuitar = 6;
constexpr double kNoteSeconds = 3.0;
constexpr double kPreRollSeconds = 1.0;
constexpr double kMostDetuneCents = 20.0;
constexpr double kJudgedFromSeconds = 0.5;  // after the strum
constexpr double kJudgedToSeconds = 1.5;
// Frames of all strings are counted up to here, not only those of a muted one. It also stands in
// as the first reading's time for a string that was never read.
constexpr double kMutedToSeconds = 2.0;
constexpr double kInTuneCents = 1.0;
// Used twice: as the limit beyond which a reading is wrong, and as the distance within which the
// single-note engine's reading is given to a string.
constexpr double kWrongCents = 50.0;

struct Font {
    const char* Name;
    const char* Path;
};
constexpr std::array<Font, 4> kFonts = {{
    {"FluidR3", material::kFluidR3},
    {"TimGM6mb", material::kTimGM6mb},
    {"MuseScore General Lite", "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"},
    {"csound GM bank", "/usr/share/sounds/sf2/sf_GMbank.sf2"},
}};

// Processor time of the whole process, all threads included; time spent waiting does not count.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// |X(f)|^2 of x under w, the window's first sample at x[0].
double PowerAt(std::span<const float> x, const std::vector<double>& w, double hz) {
    // A unit phasor is turned by a fixed angle per sample, which saves a sine and a cosine for
    // each one. Its starting phase does not matter, since only the power is returned.
    const double omega = 2.0 * std::numbers::pi * hz / kRateHz;
    const double tr = std::cos(omega), ti = -std::sin(omega);
    double re = 1.0, im = 0.0, sr = 0.0, si = 0.0;
    for (std::size_t i = 0; i < w.size() && i < x.size(); ++i) {
        const double a = w[i] * x[i];
        sr += a * re;
        si += a * im;
        // The new real part waits in nr because the imaginary part still needs the old one.
        const double nr = re * tr - im * ti;
        im = re * ti + im * tr;
        re = nr;
    }
    return sr * sr + si * si;
}

// The solo string's partial 1 over the judged span: a grid of 1 cent, then golden section.
double SoloPitchHz(std::span<const float> solo, double onsetSeconds, double nominalHz) {
    const auto from = static_cast<std::size_t>((onsetSeconds + kJudgedFromSeconds) * kRateHz);
    const auto count = static_cast<std::size_t>((kJudgedToSeconds - kJudgedFromSeconds) * kRateHz);
    // With the onset at 0 and 48 kHz, the span runs from sample 24000 to 72000; a shorter
    // recording yields NAN.
    if (from + count > solo.size()) {
        return NAN;
    }
    const std::span<const float> x = solo.subspan(from, count);
    std::vector<double> w(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The half-sample offset makes the window symmetric about the middle of the span.
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) /
                                    static_cast<double>(count));
    }
    // No power is below zero, so starting at -1 lets the first grid point win even over silence.
    double best = -40.0, bestPower = -1.0;
    // The grid reaches twice as far as the widest bend of 20 cents, so a string that sounds
    // somewhat off its nominal pitch is still found.
    for (double c = -40.0; c <= 40.0; c += 1.0) {
        const double p = PowerAt(x, w, nominalHz * std::exp2(c / 1200.0));
        if (p > bestPower) {
            bestPower = p;
            best = c;
        }
    }
    // The true maximum lies within one grid step of the best point, provided the bracket holds a
    // single peak.
    double a = best - 1.0, b = best + 1.0;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    const auto at = [&](double c) { return PowerAt(x, w, nominalHz * std::exp2(c / 1200.0)); };
    // The two probes divide the bracket in the golden ratio: between -1 and 1 they sit at about
    // -0.236 and 0.236.
    double c1 = b - g * (b - a), c2 = a + g * (b - a);
    double p1 = at(c1), p2 = at(c2);
    // Each step keeps about 0.618 of the bracket, so 2 cents shrink below 0.0001 in 21 steps.
    while (b - a > 1e-4) {
        // The maximum lies on the side of the stronger probe, so the part beyond the weaker one is
        // dropped. The surviving probe falls exactly where the smaller bracket needs one, so each
        // step costs one new evaluation, not two.
        if (p1 > p2) {
            b = c2;
            c2 = c1;
            p2 = p1;
            c1 = b - g * (b - a);
            p1 = at(c1);
        } else {
            a = c1;
            c1 = c2;
            p1 = p2;
            c2 = a + g * (b - a);
            p2 = at(c2);
        }
    }
    return nominalHz * std::exp2((a + b) / 2.0 / 1200.0);
}

// The solo string's partial 1 as a reading sees it: the maximum of |X(f)|^2 in each
// kTruthWindowSeconds Hann window every kTruthStepSeconds over the judged span, and the
// median of those. A sampled string's partial 1 beats, so one long window would land on
// one side of the beat where every reading of it wanders over both.
double SoloReadingHz(std::span<const float> solo, double nominalHz) {
    // A window is about 17280 samples at 48 kHz. Their ends run from 0.5 to 1.5 s in steps of
    // 0.0427 s, which makes 24 windows.
    constexpr double kTruthWindowSeconds = 0.36;
    constexpr double kTruthStepSeconds = 0.0427;
    const auto count = static_cast<std::size_t>(kTruthWindowSeconds * kRateHz);
    std::vector<double> w(count);
    for (std::size_t i = 0; i < count; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) /
                                    static_cast<double>(count));
    }
    std::vector<double> cents;
    // A window is dated by its end, so the first one already starts at 0.14 s. The small tolerance
    // keeps rounding in the repeated sum from dropping a window that ends right on the limit.
    for (double end = kJudgedFromSeconds; end <= kJudgedToSeconds + 1e-9;
         end += kTruthStepSeconds) {
        const double startSeconds = end - kTruthWindowSeconds;
        // With the present constants no window starts before 0; this matters if the window is made
        // longer than the 0.5 s before the judged span.
        if (startSeconds < 0.0) {
            continue;
        }
        // The recording must reach 1.5 s after its onset, because subspan requires the whole
        // window to lie inside it.
        const std::span<const float> x =
            solo.subspan(static_cast<std::size_t>(startSeconds * kRateHz), count);
        const auto at = [&](double c) { return PowerAt(x, w, nominalHz * std::exp2(c / 1200.0)); };
        double best = 0.0, bestPower = -1.0;
        // A step of 2 cents is enough here, as a shorter window has a broader peak: 0.36 s of Hann
        // reaches about 5.6 Hz to each side, against 2 Hz for the 1 s window of SoloPitchHz. The
        // bracket below widens to match.
        for (double c = -40.0; c <= 40.0; c += 2.0) {
            const double p = at(c);
            if (p > bestPower) {
                bestPower = p;
                best = c;
            }
        }
        double a = best - 2.0, b = best + 2.0;
        const double g = (std::sqrt(5.0) - 1.0) / 2.0;
        double c1 = b - g * (b - a), c2 = a + g * (b - a);
        double p1 = at(c1), p2 = at(c2);
        while (b - a > 1e-3) {
            if (p1 > p2) {
                b = c2;
                c2 = c1;
                p2 = p1;
                c1 = b - g * (b - a);
                p1 = at(c1);
            } else {
                a = c1;
                c1 = c2;
                p1 = p2;
                c2 = a + g * (b - a);
                p2 = at(c2);
            }
        }
        cents.push_back((a + b) / 2.0);
    }
    // The median is taken in cents from the nominal pitch and only then turned into Hz. main also
    // passes twice the nominal pitch, to measure partial 2 in the same way.
    return nominalHz * std::exp2(figures::Median(cents) / 1200.0);
}

// Time 0 of Samples is the pluck itself, so both pitch searches can count their spans from the
// start of the vector.
struct SoloNote {
    std::vector<float> Samples;  // from its onset
    double TruthHz = NAN;
    double LongWindowHz = NAN;  // partial 1 over the whole judged span in one window
};

struct StrumSound {
    std::string Guitar;     // font and instrument
    std::string Condition;  // clean, one string muted, hum, noise
    std::vector<float> Samples;
    // The moment string 6 is struck. The others follow, the last by up to 5 × 30 = 150 ms, and
    // their times are counted from here too.
    double StrumSeconds = kPreRollSeconds;
    // Filled in for the muted string as well, which Judge compares against like any other.
    std::array<double, kStrings> TruthHz{};
    // An index into kMidi, so 0 is string 6; -1 when all six sound.
    int Muted = -1;
    // Not owned: it points at an entry of main's solos, which has to stay in place.
    // RunEngineOnSolos follows it without a check, so it must be set.
    const std::array<SoloNote, kStrings>* Solos = nullptr;
};

// What one method made of one strum, per string.
struct StringResult {
    double MedianCents = NAN;   // 0.5 .. 1.5 s after the strum, against the truth
    double FirstSeconds = NAN;  // the first reading after the strum
    // Counted from the strum to the end of the sound, as Wrong is, whereas the frame counts below
    // stop at 2 s.
    int Readings = 0;
    int Wrong = 0;
    int Frames = 0;  // 0 .. 2 s after the strum
    int NanFrames = 0;
};

using PerString = std::array<StringResult, kStrings>;

// Called for each string at each reading, with NAN where the method has no pitch for it. A NAN at
// 1.0 s adds one frame and one empty frame and nothing else. Readings must come in order of time,
// as the first finite one sets FirstSeconds.
void Judge(double t, int i, double hz, const StrumSound& sound, PerString& out) {
    StringResult& r = out[static_cast<std::size_t>(i)];
    if (t < 0.0) {
        return;
    }
    // Has to come before the return for NAN, or empty frames would never be counted.
    if (t <= kMutedToSeconds) {
        ++r.Frames;
        r.NanFrames += std::isfinite(hz) ? 0 : 1;
    }
    if (!std::isfinite(hz)) {
        return;
    }
    ++r.Readings;
    const double cents = pitch::CentsFrom(hz, sound.TruthHz[static_cast<std::size_t>(i)]);
    r.Wrong += std::abs(cents) > kWrongCents ? 1 : 0;
    if (std::isnan(r.FirstSeconds)) {
        r.FirstSeconds = t;
    }
}

// To be called after the last reading. Judge keeps only counts and the first time, so the methods
// collect the cents of the judged span themselves and hand them over here.
void Medians(std::array<std::vector<double>, kStrings>& settled, PerString& out) {
    for (int i = 0; i < kStrings; ++i) {
        out[static_cast<std::size_t>(i)].MedianCents =
            figures::Median(settled[static_cast<std::size_t>(i)]);
    }
}

// Feeds the sound in blocks of 512 samples and keeps the readings for later, so the measured time
// covers building and feeding the reader but none of the judging. The time is added to cpu, which
// the caller sets to zero.
PerString RunStrumReader(const StrumSound& sound, double& cpu) {
    const double start = CpuSeconds();
    pitch::StrumReader reader(kRateHz, material::StandardTargets());
    std::vector<pitch::StrumReading> readings;
    // Room for one reading per 2000 samples, 104 for a sound of 201600, so that growing the vector
    // does not add to the reader's time.
    readings.reserve(sound.Samples.size() / 2000 + 4);
    const std::span<const float> all(sound.Samples);
    for (std::size_t at = 0; at < all.size(); at += 512) {
        // The last block may be shorter: 201600 samples leave 384 after 393 full blocks.
        reader.Push(all.subspan(at, std::min<std::size_t>(512, all.size() - at)),
                    [&](const pitch::StrumReading& r) { readings.push_back(r); });
    }
    cpu += CpuSeconds() - start;
    PerString out;
    std::array<std::vector<double>, kStrings> settled;
    for (const pitch::StrumReading& r : readings) {
        const double t = r.TimeSeconds - sound.StrumSeconds;
        for (int i = 0; i < kStrings; ++i) {
            const double hz = r.Strings[static_cast<std::size_t>(i)].FrequencyHz;
            Judge(t, i, hz, sound, out);
            // Both ends of the judged span belong to it.
            if (std::isfinite(hz) && t >= kJudgedFromSeconds && t <= kJudgedToSeconds) {
                settled[static_cast<std::size_t>(i)].push_back(
                    pitch::CentsFrom(hz, sound.TruthHz[static_cast<std::size_t>(i)]));
            }
        }
    }
    Medians(settled, out);
    return out;
}

// The single-note engine on the strum: each reading counts for the string of the tuning
// nearest it (within 50 cents), the others have none at that hop.
PerString RunEngineOnStrum(const StrumSound& sound, double& cpu) {
    const double start = CpuSeconds();
    const std::vector<pitch::Reading> readings =
        material::Track(sound.Samples, kRateHz, material::StandardTargets());
    cpu += CpuSeconds() - start;
    PerString out;
    std::array<std::vector<double>, kStrings> settled;
    for (const pitch::Reading& r : readings) {
        const double t = r.TimeSeconds - sound.StrumSeconds;
        // Stays -1 when the reading is further than 50 cents from all six notes. Such a reading is
        // not counted as wrong; every string just has an empty frame.
        int nearest = -1;
        if (r.HasPitch()) {
            for (int i = 0; i < kStrings; ++i) {
                // Neighbouring strings are at least four semitones apart, so no more than one can
                // be within 50 cents. The distance is from the nominal note, not from the truth: a
                // string tuned 20 cents sharp and read 40 cents flat is still given the reading,
                // and Judge then counts its 60 cents as wrong.
                if (std::abs(pitch::CentsFrom(r.FrequencyHz, pitch::NoteHz(kMidi[i]))) <=
                    kWrongCents) {
                    nearest = i;
                }
            }
        }
        for (int i = 0; i < kStrings; ++i) {
            const double hz = i == nearest ? r.FrequencyHz : NAN;
            Judge(t, i, hz, sound, out);
            if (std::isfinite(hz) && t >= kJudgedFromSeconds && t <= kJudgedToSeconds) {
                settled[static_cast<std::size_t>(i)].push_back(
                    pitch::CentsFrom(hz, sound.TruthHz[static_cast<std::size_t>(i)]));
            }
        }
    }
    Medians(settled, out);
    return out;
}

// The single-note engine on each string's solo recording, as if plucked alone at the
// strum's time (the same hum or noise does not reach it: the best it could be).
PerString RunEngineOnSolos(const StrumSound& sound, double& cpu) {
    PerString out;
    std::array<std::vector<double>, kStrings> settled;
    for (int i = 0; i < kStrings; ++i) {
        // The muted string's result keeps its zero counts, so this method has no muted frames and
        // Percent prints a dash for it.
        if (i == sound.Muted) {
            continue;
        }
        // The same silence as before a strum, so the engine starts under the same conditions. Each
        // string begins right at its end, without the delay it had in the strum.
        std::vector<float> solo(static_cast<std::size_t>(kPreRollSeconds * kRateHz), 0.0f);
        const std::vector<float>& note = (*sound.Solos)[static_cast<std::size_t>(i)].Samples;
        solo.insert(solo.end(), note.begin(), note.end());
        const double start = CpuSeconds();
        const std::vector<pitch::Reading> readings =
            material::Track(solo, kRateHz, material::StandardTargets());
        // Each run adds a sixth of its time, so six strings together cost the average of one run.
        cpu += (CpuSeconds() - start) / kStrings;
        for (const pitch::Reading& r : readings) {
            const double t = r.TimeSeconds - kPreRollSeconds;
            const double hz = r.FrequencyHz;
            Judge(t, i, hz, sound, out);
            if (std::isfinite(hz) && t >= kJudgedFromSeconds && t <= kJudgedToSeconds) {
                settled[static_cast<std::size_t>(i)].push_back(
                    pitch::CentsFrom(hz, sound.TruthHz[static_cast<std::size_t>(i)]));
            }
        }
    }
    Medians(settled, out);
    return out;
}

// Counts strings, not strums: one strum with all six sounding adds six to Sounding. Only the
// totals by method have Cpu and AudioSeconds filled in, by main.
struct Tally {
    int Sounding = 0;
    int InTune = 0;  // median within kInTuneCents
    int Readings = 0;
    int Wrong = 0;
    int MutedFrames = 0;
    int MutedNan = 0;
    std::vector<double> First;
    std::vector<double> AbsMedians;
    double Cpu = 0.0;
    double AudioSeconds = 0.0;

    void AddString(const StrumSound& sound, const PerString& r, int i) {
        const StringResult& s = r[static_cast<std::size_t>(i)];
        // A muted string has no pitch to be right about, so only its frames are used; whatever was
        // read on it shows as frames that are not empty.
        if (i == sound.Muted) {
            MutedFrames += s.Frames;
            MutedNan += s.NanFrames;
            return;
        }
        ++Sounding;
        // A string without a median compares false against the limit and so counts as not in tune.
        InTune += std::abs(s.MedianCents) <= kInTuneCents ? 1 : 0;
        Readings += s.Readings;
        Wrong += s.Wrong;
        // A string never read counts as read at the end of the judged span.
        First.push_back(std::isnan(s.FirstSeconds) ? kMutedToSeconds : s.FirstSeconds);
        // The huge value sorts strings without a median to the far end, so they raise the overall
        // median instead of dropping out of it. The table recognises it by its size.
        AbsMedians.push_back(std::isnan(s.MedianCents) ? 1e9 : std::abs(s.MedianCents));
    }
    void Add(const StrumSound& sound, const PerString& r) {
        for (int i = 0; i < kStrings; ++i) {
            AddString(sound, r, i);
        }
    }
};

// Index 0 gives string 6 and index 5 gives string 1. The label is also the key into byString, so
// filling and printing both have to use this function.
std::string StringLabel(int i) {
    return "string " + std::to_string(kStrings - i) + " (" +
           pitch::NoteName(kMidi[static_cast<std::size_t>(i)]) + ")";
}

// The name is both the column's heading and the key to its tallies. Run adds its processor time to
// the double it is given.
struct Method {
    std::string Name;
    PerString (*Run)(const StrumSound&, double&);
};

// 57 of 60 gives "95.0 %"; with nothing counted there is a dash instead of a division by zero.
std::string Percent(int part, int whole) {
    if (whole == 0) {
        return "—";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * part / whole);
    return text;
}

}  // namespace

int main() {
    // The seed is fixed, so a rerun with the same fonts and library draws the same values. Bends
    // are drawn per guitar, gaps and levels per strum that is used, so leaving out a font or a
    // strum changes what the following ones get.
    std::mt19937 random(2027);
    std::uniform_real_distribution<double> detuneOf(-kMostDetuneCents, kMostDetuneCents);
    std::uniform_real_distribution<double> gapOf(0.015, 0.030);
    std::uniform_real_distribution<double> levelOf(-6.0, 6.0);

    // Solo strings: per guitar, kStrumsPerGuitar strums' worth of each string.
    std::vector<std::array<SoloNote, kStrings>> solos;
    std::vector<StrumSound> sounds;
    // Room for the most there can be, 4 fonts × 2 guitars × 6 strums = 48. Without it push_back
    // could move the entries, and the pointers kept in the sounds would dangle.
    solos.reserve(kFonts.size() * 2 * kStrumsPerGuitar);
    std::vector<std::string> skipped;
    std::vector<double> truthSpread;
    // How far partial 2 / 2 lies from partial 1 on the solo notes: what a reading from the
    // upper partials alone (a string under others' partial 1) can reach at best.
    std::array<std::vector<double>, kStrings> secondFromFirst;
    for (const Font& font : kFonts) {
        if (!material::CanRenderGuitar(font.Path)) {
            skipped.push_back(std::string(font.Name) + " (not installed)");
            continue;
        }
        for (const int program : {24, 25}) {
            const std::string guitar =
                std::string(font.Name) + (program == 24 ? " nylon" : " steel");
            // Indexed by string, then by strum: the six values of one string go into one rendering
            // of six notes.
            std::array<std::vector<double>, kStrings> bends;
            for (int k = 0; k < kStrumsPerGuitar; ++k) {
                for (int i = 0; i < kStrings; ++i) {
                    bends[static_cast<std::size_t>(i)].push_back(detuneOf(random));
                }
            }
            std::array<material::RealTake, kStrings> takes;
            bool ok = true;
            // Stops at the first string that fails; the guitar is then left out as a whole, since
            // a strum needs all six.
            for (int i = 0; i < kStrings && ok; ++i) {
                takes[static_cast<std::size_t>(i)] = material::RenderGuitar(
                    {kMidi[static_cast<std::size_t>(i)]}, bends[static_cast<std::size_t>(i)],
                    program, kNoteSeconds, 1.0, kRateHz, font.Path);
                ok = takes[static_cast<std::size_t>(i)].Error.empty();
            }
            if (!ok) {
                skipped.push_back(guitar + " (fluidsynth did not render it)");
                continue;
            }
            for (int k = 0; k < kStrumsPerGuitar; ++k) {
                std::array<SoloNote, kStrings> set;
                bool usable = true;
                for (int i = 0; i < kStrings; ++i) {
                    const material::RealTake& take = takes[static_cast<std::size_t>(i)];
                    // Note k of each string's take goes to strum k, so the strums share no
                    // recordings.
                    const material::RealNote& note = take.Notes[static_cast<std::size_t>(k)];
                    const auto from = static_cast<std::size_t>(note.OnsetSeconds * kRateHz);
                    // The last note may end with the take before its 3 s are full.
                    const auto to =
                        std::min(take.Samples.size(),
                                 from + static_cast<std::size_t>(kNoteSeconds * kRateHz));
                    SoloNote& solo = set[static_cast<std::size_t>(i)];
                    solo.Samples.assign(take.Samples.begin() + static_cast<std::ptrdiff_t>(from),
                                        take.Samples.begin() + static_cast<std::ptrdiff_t>(to));
                    solo.LongWindowHz = SoloPitchHz(solo.Samples, 0.0, note.NominalHz);
                    solo.TruthHz = SoloReadingHz(solo.Samples, note.NominalHz);
                    truthSpread.push_back(
                        std::abs(pitch::CentsFrom(solo.LongWindowHz, solo.TruthHz)));
                    // Searches around twice the nominal pitch and halves the result. If partial 1
                    // is at 110 Hz and partial 2 at 220.5 Hz, half of that is 110.25 Hz, about 3.9
                    // cents away.
                    secondFromFirst[static_cast<std::size_t>(i)].push_back(std::abs(
                        pitch::CentsFrom(SoloReadingHz(solo.Samples, 2.0 * note.NominalHz) / 2.0,
                                         solo.TruthHz)));
                    // The search reaches 40 cents to each side, so a result within 30 is a peak it
                    // found and not the edge of its range.
                    usable = usable && std::isfinite(solo.TruthHz) &&
                             std::abs(pitch::CentsFrom(solo.TruthHz, note.NominalHz)) < 30.0;
                }
                if (!usable) {
                    skipped.push_back(guitar + ", a strum whose solo note is off its bend");
                    continue;
                }
                solos.push_back(std::move(set));
                // Taken from the vector and not from set, which has just been moved from.
                const std::array<SoloNote, kStrings>& notes = solos.back();
                // The strum: string 6 first, each next one 15 .. 30 ms later, levels +-6 dB.
                std::array<double, kStrings> onset{}, gainDb{};
                double at = kPreRollSeconds;
                for (int i = 0; i < kStrings; ++i) {
                    // Stored before the gap is added, so string 6 starts exactly at 1 s and string
                    // 1 between 1.075 and 1.15 s.
                    onset[static_cast<std::size_t>(i)] = at;
                    at += gapOf(random);
                    gainDb[static_cast<std::size_t>(i)] = levelOf(random);
                }
                // Six strums per guitar and six strings: each string is left out in one of them.
                const int muted = k % kStrings;
                // The four versions share onsets, levels and recordings, so they differ only in
                // the condition named.
                for (const char* condition :
                     {"all six", "one string muted", "hum at -10 dB", "white noise, 20 dB SNR"}) {
                    StrumSound sound;
                    sound.Guitar = guitar;
                    sound.Condition = condition;
                    sound.Solos = &notes;
                    // The label's first letter selects the treatment: o mutes a string, and
                    // further down h adds hum and w adds noise. New wording has to keep these
                    // letters apart.
                    sound.Muted = condition[0] == 'o' ? muted : -1;
                    // 4.2 s in all: the last string starts by 1.15 s and sounds for 3 s, so it
                    // ends by 4.15 s.
                    sound.Samples.assign(
                        static_cast<std::size_t>((kPreRollSeconds + kNoteSeconds + 0.2) * kRateHz),
                        0.0f);
                    for (int i = 0; i < kStrings; ++i) {
                        sound.TruthHz[static_cast<std::size_t>(i)] =
                            notes[static_cast<std::size_t>(i)].TruthHz;
                        if (i == sound.Muted) {
                            continue;
                        }
                        const std::vector<float>& solo = notes[static_cast<std::size_t>(i)].Samples;
                        const auto from = static_cast<std::size_t>(
                            std::lround(onset[static_cast<std::size_t>(i)] * kRateHz));
                        // Decibels of amplitude: +6 dB is a factor of about 2 and -6 dB about 0.5.
                        const double gain =
                            std::pow(10.0, gainDb[static_cast<std::size_t>(i)] / 20.0);
                        for (std::size_t j = 0; j < solo.size() && from + j < sound.Samples.size();
                             ++j) {
                            sound.Samples[from + j] += static_cast<float>(gain * solo[j]);
                        }
                    }
                    // The level of the first second after the strum, taken before anything is
                    // added. The silence before it would lower the figure and with it the hum and
                    // noise set from it.
                    const double rms = material::Rms(
                        std::span<const float>(sound.Samples)
                            .subspan(static_cast<std::size_t>(kPreRollSeconds * kRateHz),
                                     static_cast<std::size_t>(kRateHz)));
                    if (condition[0] == 'h') {
                        material::AddHum(sound.Samples, kRateHz, k % 2 == 0 ? 50.0 : 60.0, rms,
                                         10.0);
                    } else if (condition[0] == 'w') {
                        // The number of sounds so far is the seed, so each strum gets noise of its
                        // own that is the same on a rerun.
                        material::AddWhiteNoise(sound.Samples, rms, 20.0,
                                                static_cast<std::uint32_t>(sounds.size()));
                    }
                    sounds.push_back(std::move(sound));
                }
            }
        }
    }

    // The order here is the order of the columns in both tables.
    const std::vector<Method> methods = {
        {"strum reader", RunStrumReader},
        {"single-note engine on the strum", RunEngineOnStrum},
        {"single-note engine on each string alone", RunEngineOnSolos},
    };
    std::map<std::string, Tally> totals;
    std::map<std::pair<std::string, std::string>, Tally> byCondition, byGuitar, byString;
    // Labels in the order they first turn up, for printing; the maps would give them sorted by
    // name.
    std::vector<std::string> conditions, guitars;
    // Interleaved: every method on one strum before the next strum.
    for (const StrumSound& sound : sounds) {
        if (std::find(conditions.begin(), conditions.end(), sound.Condition) == conditions.end()) {
            conditions.push_back(sound.Condition);
        }
        if (std::find(guitars.begin(), guitars.end(), sound.Guitar) == guitars.end()) {
            guitars.push_back(sound.Guitar);
        }
        for (const Method& method : methods) {
            double cpu = 0.0;
            const PerString result = method.Run(sound, cpu);
            Tally& total = totals[method.Name];
            total.Add(sound, result);
            total.Cpu += cpu;
            total.AudioSeconds += static_cast<double>(sound.Samples.size()) / kRateHz;
            byCondition[{sound.Condition, method.Name}].Add(sound, result);
            byGuitar[{sound.Guitar, method.Name}].Add(sound, result);
            for (int i = 0; i < kStrings; ++i) {
                // Adds only the string of this label, where the other tallies take in all six.
                byString[{StringLabel(i), method.Name}].AddString(sound, result, i);
            }
        }
    }

    // Two readers are made only to ask for their window and hop.
    std::printf("Strums: %zu, from %zu guitars, 48 kHz; the reader's window %.2f s, hop %.4f s.\n",
                sounds.size(), guitars.size(),
                pitch::StrumReader(kRateHz, material::StandardTargets()).WindowSeconds(),
                pitch::StrumReader(kRateHz, material::StandardTargets()).HopSeconds());
    std::printf(
        "Truth against partial 1 in one window over 0.5–1.5 s: median %.2f c, worst %.2f "
        "c apart, over %zu solo notes.\n",
        figures::Median(truthSpread), figures::Worst(truthSpread), truthSpread.size());
    std::printf("Solo notes' partial 2 / 2 from their partial 1, median (worst), string 1 first:");
    // Counts down because index 5 is string 1; the last one printed, index 0, ends the sentence.
    for (int i = kStrings - 1; i >= 0; --i) {
        std::printf(" %s %.2f (%.1f) c%s",
                    pitch::NoteName(kMidi[static_cast<std::size_t>(i)]).c_str(),
                    figures::Median(secondFromFirst[static_cast<std::size_t>(i)]),
                    figures::Worst(secondFromFirst[static_cast<std::size_t>(i)]), i ? ";" : ".\n");
    }
    for (const std::string& s : skipped) {
        std::printf("Left out: %s\n", s.c_str());
    }
    std::printf("\n| Measure | Goal |");
    for (const Method& m : methods) {
        std::printf(" %s |", m.Name.c_str());
    }
    std::printf("\n|---|---|");
    for (std::size_t i = 0; i < methods.size(); ++i) {
        std::printf("---|");
    }
    // cell turns one method's totals into text, so each row only supplies what it shows.
    const auto row = [&](const char* measure, const char* goal, auto cell) {
        std::printf("\n| %s | %s |", measure, goal);
        for (const Method& m : methods) {
            std::printf(" %s |", cell(totals[m.Name]).c_str());
        }
    };
    row("sounding strings whose median reading 0.5–1.5 s after the strum is within ±1 c of "
        "the solo pitch",
        "≥ 95 %", [](const Tally& t) { return Percent(t.InTune, t.Sounding); });
    row("median of those medians' distance from the solo pitch", "", [](const Tally& t) {
        char text[32];
        const double m = figures::Median(t.AbsMedians);
        // Written as a negation so that it catches NAN too, besides the 1e9 entered for strings
        // without a median.
        if (!(m < 1e8)) {
            return std::string("— (most strings never read)");
        }
        std::snprintf(text, sizeof text, "%.3f c", m);
        return std::string(text);
    });
    row("wrong readings (over 50 c from the solo pitch)", "none", [](const Tally& t) {
        return std::to_string(t.Wrong) + " of " + std::to_string(t.Readings);
    });
    row("a muted string: frames without a reading, 0–2 s after the strum", "≥ 90 %",
        [](const Tally& t) { return Percent(t.MutedNan, t.MutedFrames); });
    row("first reading of each sounding string after the strum, median (worst)", "≤ 1.0 s",
        [](const Tally& t) {
            char text[48];
            std::snprintf(text, sizeof text, "%.2f (%.2f) s", figures::Median(t.First),
                          figures::Worst(t.First));
            return std::string(text);
        });
    row("processor, ms per second of audio", "≤ 4", [](const Tally& t) {
        char text[32];
        // 0.0168 s spent on 4.2 s of sound gives 4.00.
        std::snprintf(text, sizeof text, "%.2f", 1000.0 * t.Cpu / t.AudioSeconds);
        return std::string(text);
    });
    std::printf(
        "\n\nStrings within ±1 c / wrong readings / muted frames without a reading, by "
        "condition and by guitar:\n\n| Strums |");
    for (const Method& m : methods) {
        std::printf(" %s |", m.Name.c_str());
    }
    std::printf("\n|---|");
    for (std::size_t i = 0; i < methods.size(); ++i) {
        std::printf("---|");
    }
    // Serves all three maps, which share the key of label and method, so the label must be spelt
    // exactly as it was when the tallies were filled.
    const auto detail = [&](const std::string& label, auto& table) {
        std::printf("\n| %s |", label.c_str());
        for (const Method& m : methods) {
            const Tally& t = table[{label, m.Name}];
            std::printf(" %s / %d / %s |", Percent(t.InTune, t.Sounding).c_str(), t.Wrong,
                        Percent(t.MutedNan, t.MutedFrames).c_str());
        }
    };
    for (const std::string& c : conditions) {
        detail(c, byCondition);
    }
    for (const std::string& g : guitars) {
        detail(g, byGuitar);
    }
    for (int i = kStrings - 1; i >= 0; --i) {
        detail(StringLabel(i), byString);
    }
    std::printf("\n");
    return 0;
}
