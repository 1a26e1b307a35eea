// The pitch engine beside aubio's yin, yinfft, mcomb and fcomb and lingot's estimator on
// the same sounds in the same run: median and worst cents, wrong-note share, lock times and
// processor time per second of audio, as markdown tables. Run with `cmake --build build
// --target run_pitch_bench`, which also builds the lingot harness (bench/pitch/lingot).
//
// lingot runs as its own process per sound (its frequency locker keeps state in statics),
// with its default range (E2 .. E4, so 66 Hz and up) and with the range lowered to start at
// B1, and counts the processor time its estimator reports for itself.
//
// Sampled guitars come from two sound fonts, FluidR3 and TimGM6mb, whose guitars are
// recordings of their own.
//
// Truth: synthetic strings are judged against their exact partial 1 at the centre of each
// method's window. Sampled guitar notes have no exact truth: a reading is a wrong note when
// it is 50 cents or more from the note played, and cents and lock times are taken against
// each method's own median over 0.5 .. 2.5 s of the note, so every method is judged on its
// own steadiness, not on agreeing with this engine. Beside them, the sampled notes' own
// pitch found offline from all partials at once (material::OwnPitchTrack) shows what lock
// the notes allow: their pitch drifts after the pluck.

#include "Material.h"
#include "Notes.h"
#include "PitchTracker.h"
#include "RealStrings.h"

#include <aubio/aubio.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kRateHz = 48000.0;
constexpr double kOnsetSeconds = 0.25;
constexpr double kSettleSeconds = 0.3;
constexpr double kOwnFromSeconds = 0.5;
constexpr double kOwnToSeconds = 2.5;
constexpr unsigned kAubioWindow = 4096;
constexpr unsigned kAubioHop = 512;
// Readings this long after the note has ended are on its release tail or on what follows.
constexpr double kTailSeconds = 1.0;

struct Sound {
    std::string Group;
    std::vector<float> Samples;
    double OnsetSeconds = kOnsetSeconds;
    double JudgedSeconds = 2.5;
    double NominalHz = 0.0;
    std::function<double(double)> TrueHz;          // empty for sampled notes
    bool Low = false;                              // below E2: a seven-string's or a drop tuning's
    const std::vector<double>* Targets = nullptr;  // the tuning, when not a guitar's
    double NoteOffSeconds = 0.0;  // from the onset, 0 when the sound ends with the note
};

struct Method {
    std::string Name;
    double WindowSeconds;
    // Sets cpuSeconds when the work ran elsewhere (another process); left negative, the
    // bench's own processor time around the call counts.
    std::function<std::vector<pitch::Reading>(const Sound&, double& cpuSeconds)> Run;
    bool Offline = false;  // not a streaming method: only the sampled notes, no processor time
};

// Processor time of the whole process, all its threads together. Time spent waiting is not in it,
// and only the difference of two calls is used.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Feeds the sound hop by hop to a fresh detector, so nothing carries over from one sound to the
// next. A tail shorter than one hop is left out.
std::vector<pitch::Reading> RunAubio(const char* method, const Sound& sound) {
    aubio_pitch_t* detector =
        new_aubio_pitch(method, kAubioWindow, kAubioHop, static_cast<uint_t>(kRateHz));
    aubio_pitch_set_unit(detector, "Hz");
    aubio_pitch_set_silence(detector, -70.0f);
    fvec_t* in = new_fvec(kAubioHop);
    fvec_t* out = new_fvec(1);
    std::vector<pitch::Reading> readings;
    for (std::size_t at = 0; at + kAubioHop <= sound.Samples.size(); at += kAubioHop) {
        std::copy_n(sound.Samples.begin() + static_cast<std::ptrdiff_t>(at), kAubioHop, in->data);
        aubio_pitch_do(detector, in, out);
        pitch::Reading r;
        // Stamped with the end of the hop just fed, so the first reading is at 512 / 48000 =
        // 0.0107 s.
        r.TimeSeconds = static_cast<double>(at + kAubioHop) / kRateHz;
        // aubio answers 0 when it finds no pitch. The reading is still kept, so that it counts in
        // the share without a reading.
        if (out->data[0] > 0.0f) {
            r.FrequencyHz = out->data[0];
        }
        readings.push_back(r);
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_pitch(detector);
    return readings;
}

// lingot's estimator through the harness: samples in as 32-bit floats, "t_s freq_hz" lines
// out (0 for none), then its processor time.
std::vector<pitch::Reading> RunLingot(const Sound& sound, double minHz, double& cpuSeconds) {
    std::vector<pitch::Reading> readings;
    char path[] = "/tmp/pitch-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return readings;
    }
    ::close(fd);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sound.Samples.data()),
               static_cast<std::streamsize>(sound.Samples.size() * sizeof(float)));
    char command[512];
    std::snprintf(command, sizeof command, "'%s' %d %.4f %.4f < '%s'", LINGOT_HARNESS,
                  static_cast<int>(kRateHz), minHz, pitch::NoteHz(64), path);
    FILE* out = popen(command, "r");
    char line[128];
    while (out && std::fgets(line, sizeof line, out)) {
        double t = 0.0, hz = 0.0;
        if (std::sscanf(line, "cpu_s %lf", &t) == 1) {
            cpuSeconds = t;
        } else if (std::sscanf(line, "%lf %lf", &t, &hz) == 2) {
            pitch::Reading r;
            r.TimeSeconds = t;
            if (hz > 0.0) {
                r.FrequencyHz = hz;
            }
            readings.push_back(r);
        }
    }
    if (out) {
        pclose(out);
    }
    ::unlink(path);
    return readings;
}

bool HaveLingot() {
    return ::access(LINGOT_HARNESS, X_OK) == 0;
}

struct Tally {
    std::vector<double> Errors;  // |cents| after the settling time
    int Pitched = 0;
    int Readings = 0;
    int Wrong = 0;
    std::vector<double> Lock3, Lock1;
    int TailReadings = 0;  // later than kTailSeconds after note-off
    int TailPitched = 0;
    double CpuSeconds = 0.0;
    double AudioSeconds = 0.0;
};

// Works on a copy, since nth_element reorders its input. An even count gives the upper middle
// value, so 1, 2, 3, 4 gives 3, and an empty set gives NaN, which Judge tests for.
double Median(std::vector<double> v) {
    if (v.empty()) {
        return NAN;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void Judge(const Sound& sound, const Method& method, const std::vector<pitch::Reading>& readings,
           Tally& tally) {
    const double from = sound.OnsetSeconds;
    const double to = sound.OnsetSeconds + sound.JudgedSeconds;
    const auto centre = [&](const pitch::Reading& r) {
        return r.TimeSeconds - method.WindowSeconds / 2.0;
    };
    double own = 0.0;
    if (!sound.TrueHz) {
        std::vector<double> settled;
        for (const pitch::Reading& r : readings) {
            const double t = r.TimeSeconds - from;
            if (r.HasPitch() && t >= kOwnFromSeconds && t <= kOwnToSeconds &&
                std::abs(pitch::CentsFrom(r.FrequencyHz, sound.NominalHz)) < 50.0) {
                settled.push_back(r.FrequencyHz);
            }
        }
        own = Median(settled);
    }
    double out3 = 0.0, out1 = 0.0;
    double first = sound.JudgedSeconds;
    for (const pitch::Reading& r : readings) {
        if (sound.NoteOffSeconds > 0.0 &&
            r.TimeSeconds > from + sound.NoteOffSeconds + kTailSeconds) {
            ++tally.TailReadings;
            tally.TailPitched += r.HasPitch();
            continue;
        }
        if (r.TimeSeconds <= from || r.TimeSeconds > to) {
            continue;
        }
        ++tally.Readings;
        const double truth = sound.TrueHz ? sound.TrueHz(centre(r)) : own;
        const double nominal = sound.TrueHz ? truth : sound.NominalHz;
        double error = 1e9;
        if (r.HasPitch()) {
            ++tally.Pitched;
            if (std::abs(pitch::CentsFrom(r.FrequencyHz, nominal)) > 50.0) {
                ++tally.Wrong;
            } else if (std::isfinite(truth)) {
                error = std::abs(pitch::CentsFrom(r.FrequencyHz, truth));
                if (r.TimeSeconds - from >= kSettleSeconds) {
                    tally.Errors.push_back(error);
                }
            }
        }
        // Lock: until every later reading is within the band, and not before the first
        // reading; a gap (no reading) is not a reading out of the band.
        const double t = r.TimeSeconds - from;
        if (r.HasPitch() && (t <= kOwnToSeconds || sound.TrueHz)) {
            first = std::min(first, t);
            if (error > 3.0) {
                out3 = t;
            }
            if (error > 1.0) {
                out1 = t;
            }
        }
    }
    tally.Lock3.push_back(std::max(first, out3));
    tally.Lock1.push_back(std::max(first, out1));
}

material::String Pluck(double hz, double b, double decaySeconds) {
    material::String s;
    s.F1Hz = hz;
    s.Inharmonicity = b;
    s.DecaySeconds = decaySeconds;
    return s;
}

// Renders one string, lets spoil add its disturbance and appends the result. An empty spoil leaves
// the render as it is. TrueHz describes the string alone, whatever was mixed in.
void AddSynthetic(std::vector<Sound>& sounds, const std::string& group, const material::String& s,
                  double seconds, const std::function<void(std::vector<float>&, double)>& spoil,
                  double judgedSeconds = 2.5) {
    Sound sound;
    sound.Group = group;
    sound.Samples = material::Render(s, kRateHz, seconds, kOnsetSeconds, 7);
    // The level of the first second after the onset, so the silent lead-in does not lower it. The
    // render must reach 1.25 s, or the subspan would run past its end.
    const double rms = material::Rms(std::span(sound.Samples)
                                         .subspan(static_cast<std::size_t>(kOnsetSeconds * kRateHz),
                                                  static_cast<std::size_t>(kRateHz)));
    if (spoil) {
        spoil(sound.Samples, rms);
    }
    sound.NominalHz = s.F1Hz;
    sound.JudgedSeconds = judgedSeconds;
    // Captures copies, because the caller's string is gone by the time Judge asks for the pitch.
    sound.TrueHz = [s, seconds](double t) {
        return material::TrueHz(s, seconds, kOnsetSeconds, t);
    };
    // With A4 at 440 Hz, E2 is 82.4 Hz and B1 61.7 Hz, so of the strings below only MIDI note 35
    // is low.
    sound.Low = s.F1Hz < 80.0;
    sounds.push_back(std::move(sound));
}

// A renderer's residue: noise between 10 and 14 kHz (a band-pass biquad on white noise) at
// levelDb dBFS.
void AddResidue(std::vector<float>& samples, double levelDb, std::uint32_t seed) {
    std::vector<float> noise(samples.size(), 0.0f);
    material::AddWhiteNoise(noise, 1.0, 0.0, seed);
    const double w0 = 2.0 * M_PI * 12000.0 / kRateHz;
    const double alpha = std::sin(w0) / (2.0 * 3.0);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0;
    const double a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (float& v : noise) {
            const double y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = static_cast<float>(y);
        }
    }
    const double gain = std::pow(10.0, levelDb / 20.0) / material::Rms(noise);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] += static_cast<float>(gain * noise[i]);
    }
}

// Sampled notes the engine was never shaped on: the guitars and basses of every other sound
// font and patch set Debian packages, through fluidsynth and timidity, at two velocities;
// then the conditions over some of them: noise at several seeds, a renderer's residue and
// clicks after the note, and exact-truth strings that glide or sit below E2.
void AddHeldOut(std::vector<Sound>& sounds) {
    constexpr double kNoteSeconds = 3.0;
    constexpr double kGapSeconds = 2.5;
    const std::vector<std::pair<const char*, const char*>> renderers = {
        {material::kMuseScoreGeneral, "MuseScore General"},
        {material::kCsoundGm, "csound GM"},
        {material::kFluidR3Mono, "FluidR3 mono sf3"},
        {material::kFreepatsTimidity, "freepats (timidity)"},
        {material::kFluidR3Timidity, "FluidR3 (timidity)"}};
    struct Family {
        std::string Group;
        std::vector<int> Programs;
        std::vector<int> Notes;
        const std::vector<double>* Targets;
    };
    const std::vector<Family> families = {
        {"held-out: guitars E2 .. E4 (nylon, steel, jazz, clean electric)",
         {24, 25, 26, 27},
         {40, 45, 50, 55, 59, 64},
         &material::StandardTargets()},
        {"held-out: basses B0, E1, A1, D2, G2 (acoustic, finger, pick)",
         {32, 33, 34},
         {23, 28, 33, 38, 43},
         &material::BassTargets()}};
    const std::size_t firstHeldOut = sounds.size();
    for (const auto& [font, fontName] : renderers) {
        if (!material::CanRenderGuitar(font)) {
            std::fprintf(stderr, "no renderer or no %s: left out\n", font);
            continue;
        }
        for (const Family& family : families) {
            for (const int program : family.Programs) {
                for (const int velocity : {60, 115}) {
                    const material::RealTake take =
                        material::RenderGuitar(family.Notes, {0.0}, program, kNoteSeconds,
                                               kGapSeconds, kRateHz, font, velocity);
                    if (!take.Error.empty()) {
                        std::fprintf(stderr, "%s\n", take.Error.c_str());
                        continue;
                    }
                    const auto frames =
                        static_cast<std::size_t>((kNoteSeconds + kGapSeconds) * kRateHz);
                    for (const material::RealNote& note : take.Notes) {
                        Sound sound;
                        sound.Group = family.Group;
                        const auto from = static_cast<std::size_t>(note.OnsetSeconds * kRateHz);
                        if (from >= take.Samples.size()) {
                            continue;
                        }
                        sound.Samples.assign(
                            take.Samples.begin() + static_cast<std::ptrdiff_t>(from),
                            take.Samples.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                       from + frames, take.Samples.size())));
                        sound.Samples.insert(sound.Samples.begin(),
                                             static_cast<std::size_t>(kOnsetSeconds * kRateHz),
                                             0.0f);
                        sound.NominalHz = note.NominalHz;
                        sound.JudgedSeconds = kNoteSeconds;
                        sound.NoteOffSeconds = kNoteSeconds;
                        sound.Targets = family.Targets;
                        sound.Low = note.Midi < 40;
                        sounds.push_back(std::move(sound));
                    }
                }
            }
        }
    }
    // The conditions, over every sixth held-out guitar note (each renderer and program is
    // in) and every second of the basses' E1 and A1.
    std::vector<Sound> spoilt;
    std::uint32_t seed = 21;
    for (std::size_t i = firstHeldOut; i < sounds.size(); ++i) {
        const Sound& base = sounds[i];
        const bool bass = base.Targets == &material::BassTargets();
        if (bass ? (base.NominalHz < 40.0 || base.NominalHz > 56.0 || i % 2 != 0) : (i % 6 != 0)) {
            continue;
        }
        const double rms =
            material::Rms(std::span(base.Samples)
                              .subspan(static_cast<std::size_t>(kOnsetSeconds * kRateHz),
                                       static_cast<std::size_t>(kRateHz)));
        const std::string what = bass ? "basses E1, A1" : "guitars";
        const auto add = [&](const std::string& condition,
                             const std::function<void(std::vector<float>&)>& spoil) {
            Sound sound = base;
            sound.Group = "held-out " + what + ": " + condition;
            spoil(sound.Samples);
            spoilt.push_back(std::move(sound));
        };
        ++seed;
        add("pink noise 10 dB",
            [&](auto& v) { material::AddPinkNoise(v, kRateHz, rms, 10.0, seed); });
        add("white noise 10 dB", [&](auto& v) { material::AddWhiteNoise(v, rms, 10.0, seed); });
        add("pink noise 20 dB",
            [&](auto& v) { material::AddPinkNoise(v, kRateHz, rms, 20.0, seed); });
        add("pink noise 0 dB",
            [&](auto& v) { material::AddPinkNoise(v, kRateHz, rms, 0.0, seed); });
        add("white noise 0 dB", [&](auto& v) { material::AddWhiteNoise(v, rms, 0.0, seed); });
        add("-69 dBFS residue at 10-14 kHz, clicks after the note", [&](auto& v) {
            AddResidue(v, -69.0, seed);
            const auto off = static_cast<std::size_t>((kOnsetSeconds + kNoteSeconds) * kRateHz);
            for (std::size_t at = off + 4800; at < v.size(); at += 17000) {
                v[at] += 0.3f;
            }
        });
    }
    for (Sound& sound : spoilt) {
        sounds.push_back(std::move(sound));
    }
    for (const double hz :
         {pitch::NoteHz(40), pitch::NoteHz(45), pitch::NoteHz(50), pitch::NoteHz(55)}) {
        material::String glide = Pluck(hz, 5e-5, 0.0);
        glide.GlideCents = 30.0;
        AddSynthetic(sounds, "exact truth: gliding 30 c over 3 s", glide, 3.25, {}, 3.0);
    }
    for (const int midi : {23, 28, 33}) {
        const double hz = pitch::NoteHz(midi);
        for (const double b : {0.0, 1e-4}) {
            AddSynthetic(sounds, "exact truth: B0, E1, A1 (harmonic, inharmonic, noise 10 dB)",
                         Pluck(hz, b, 2.5), 3.0, {});
            sounds.back().Targets = &material::BassTargets();
        }
        AddSynthetic(sounds, "exact truth: B0, E1, A1 (harmonic, inharmonic, noise 10 dB)",
                     Pluck(hz, 5e-5, 2.5), 3.0, [](std::vector<float>& v, double rms) {
                         material::AddPinkNoise(v, kRateHz, rms, 10.0, 17);
                     });
        sounds.back().Targets = &material::BassTargets();
    }
}

std::vector<Sound> Sounds() {
    std::vector<Sound> sounds;
    const std::vector<int> strings = {35, 40, 45, 50, 55, 59, 64};
    for (const int midi : strings) {
        const double hz = pitch::NoteHz(midi);
        material::String pure = Pluck(hz, 0.0, 0.0);
        pure.Partials = 1;
        AddSynthetic(sounds, "exact truth: pure, harmonic, inharmonic, weak partial 1", pure, 3.0,
                     {});
        AddSynthetic(sounds, "exact truth: pure, harmonic, inharmonic, weak partial 1",
                     Pluck(hz, 0.0, 2.5), 3.0, {});
        AddSynthetic(sounds, "exact truth: pure, harmonic, inharmonic, weak partial 1",
                     Pluck(hz, 1e-4, 2.5), 3.0, {});
        material::String weak = Pluck(hz, 1e-4, 2.5);
        weak.FundamentalGain = 0.1;
        AddSynthetic(sounds, "exact truth: pure, harmonic, inharmonic, weak partial 1", weak, 3.0,
                     {});
        AddSynthetic(
            sounds, "white noise 10 dB SNR", Pluck(hz, 5e-5, 2.5), 3.0,
            [](std::vector<float>& v, double rms) { material::AddWhiteNoise(v, rms, 10.0, 13); });
        AddSynthetic(sounds, "pink noise 10 dB SNR", Pluck(hz, 5e-5, 2.5), 3.0,
                     [](std::vector<float>& v, double rms) {
                         material::AddPinkNoise(v, kRateHz, rms, 10.0, 13);
                     });
        AddSynthetic(sounds, "50 Hz hum with harmonics at -10 dB", Pluck(hz, 5e-5, 2.5), 3.0,
                     [](std::vector<float>& v, double rms) {
                         material::AddHum(v, kRateHz, 50.0, rms, 10.0);
                     });
        const double neighbourHz = pitch::NoteHz(
            midi == 35
                ? 40
                : strings[static_cast<std::size_t>(std::find(strings.begin(), strings.end(), midi) -
                                                   strings.begin() - 1)]);
        AddSynthetic(sounds, "neighbouring string at -12 dB", Pluck(hz, 5e-5, 2.5), 3.0,
                     [neighbourHz](std::vector<float>& v, double) {
                         material::Mix(v,
                                       material::Render(Pluck(neighbourHz, 5e-5, 3.0), kRateHz, 3.0,
                                                        kOnsetSeconds, 11),
                                       -12.0);
                     });
        AddSynthetic(sounds, "pluck dying in 1.5 s", Pluck(hz, 1e-4, 0.33), 2.0, {}, 1.5);
    }
    for (const auto& [font, fontName] :
         {std::pair{material::kFluidR3, "FluidR3"}, std::pair{material::kTimGM6mb, "TimGM6mb"}}) {
        if (!material::CanRenderGuitar(font)) {
            std::fprintf(stderr, "fluidsynth or %s is missing: no sampled guitar from it\n", font);
            continue;
        }
        for (const int program : {24, 25}) {
            const material::RealTake take = material::RenderGuitar(
                {35, 36, 38, 40, 45, 50, 55, 59, 64}, {0.0}, program, 3.0, 1.0, kRateHz, font);
            if (!take.Error.empty()) {
                std::fprintf(stderr, "%s\n", take.Error.c_str());
                continue;
            }
            const auto noteFrames = static_cast<std::size_t>((take.NoteSeconds + 0.5) * kRateHz);
            for (const material::RealNote& note : take.Notes) {
                Sound sound;
                sound.Group = std::string(note.Midi < 40 ? "sampled guitar B1, C2, D2, "
                                                         : "sampled guitar E2 .. E4, ") +
                              fontName + " (nylon and steel)";
                const auto from = static_cast<std::size_t>(note.OnsetSeconds * kRateHz);
                sound.Samples.assign(
                    take.Samples.begin() + static_cast<std::ptrdiff_t>(from),
                    take.Samples.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(from + noteFrames, take.Samples.size())));
                // Quiet before the pluck, as in the synthetic sounds.
                sound.Samples.insert(sound.Samples.begin(),
                                     static_cast<std::size_t>(kOnsetSeconds * kRateHz), 0.0f);
                sound.NominalHz = note.NominalHz;
                sound.JudgedSeconds = take.NoteSeconds;
                sound.Low = note.Midi < 40;
                sounds.push_back(std::move(sound));
            }
        }
    }
    AddHeldOut(sounds);
    return sounds;
}

}  // namespace

int main() {
    std::vector<Sound> sounds = Sounds();
    // PITCH_BENCH_GROUPS=text keeps only the groups whose name holds the text.
    if (const char* only = std::getenv("PITCH_BENCH_GROUPS")) {
        std::erase_if(sounds,
                      [only](const Sound& s) { return s.Group.find(only) == std::string::npos; });
    }
    const double window = pitch::PitchTracker(kRateHz).WindowSeconds();
    std::vector<Method> methods = {
        {"this engine", window,
         [](const Sound& s, double&) {
             return material::Track(s.Samples, kRateHz,
                                    s.Targets ? *s.Targets
                                    : s.Low   ? material::SevenStringTargets()
                                              : material::StandardTargets());
         }},
        {"this engine, no target notes", window,
         [](const Sound& s, double&) { return material::Track(s.Samples, kRateHz, {}); }},
    };
    // PITCH_BENCH_PEERS=0 runs this engine alone.
    const char* peers = std::getenv("PITCH_BENCH_PEERS");
    const bool withPeers = !peers || std::string(peers) != "0";
    for (const char* name : {"yin", "yinfft", "mcomb", "fcomb"}) {
        if (!withPeers) {
            break;
        }
        methods.push_back({std::string("aubio ") + name + " 4096", kAubioWindow / kRateHz,
                           [name](const Sound& s, double&) { return RunAubio(name, s); }});
    }
    if (withPeers && HaveLingot()) {
        // lingot's temporal window: its last Newton steps run over the whole 0.3 s buffer.
        constexpr double kLingotWindow = 0.3;
        methods.push_back(
            {"lingot 1.1.1, range E2 .. E4", kLingotWindow,
             [](const Sound& s, double& cpu) { return RunLingot(s, pitch::NoteHz(40), cpu); }});
        methods.push_back(
            {"lingot 1.1.1, range from B1", kLingotWindow,
             [](const Sound& s, double& cpu) { return RunLingot(s, pitch::NoteHz(35), cpu); }});
    } else {
        std::fprintf(stderr, "no lingot harness at %s: lingot left out\n", LINGOT_HARNESS);
    }
    methods.push_back({"the notes' own pitch, offline from all partials", 0.2,
                       [](const Sound& s, double&) {
                           return material::OwnPitchTrack(s.Samples, kRateHz, s.OnsetSeconds,
                                                          s.NominalHz, kOwnFromSeconds,
                                                          kOwnToSeconds, s.JudgedSeconds);
                       },
                       true});

    std::vector<std::string> groups;
    for (const Sound& s : sounds) {
        if (std::find(groups.begin(), groups.end(), s.Group) == groups.end()) {
            groups.push_back(s.Group);
        }
    }
    std::map<std::pair<std::string, std::string>, Tally> tallies;
    std::map<std::string, Tally> totals;
    // Interleaved: each sound goes through every method before the next sound.
    for (const Sound& sound : sounds) {
        for (const Method& method : methods) {
            if (method.Offline && sound.TrueHz) {
                continue;
            }
            double cpu = -1.0;
            const double start = CpuSeconds();
            const std::vector<pitch::Reading> readings = method.Run(sound, cpu);
            if (cpu < 0.0) {
                cpu = CpuSeconds() - start;
            }
            Tally& tally = tallies[{sound.Group, method.Name}];
            Judge(sound, method, readings, tally);
            totals[method.Name].CpuSeconds += cpu;
            totals[method.Name].AudioSeconds += static_cast<double>(sound.Samples.size()) / kRateHz;
        }
    }

    std::printf(
        "Pitch: %zu sounds at 48 kHz; this engine's window %.3f s, hop %.4f s; aubio's "
        "window %u, hop %u; lingot's defaults (0.3 s buffer, 15 readings a second).\n\n",
        sounds.size(), window, pitch::PitchTracker(kRateHz).HopSeconds(), kAubioWindow, kAubioHop);
    for (const std::string& group : groups) {
        std::printf("### %s\n\n", group.c_str());
        std::printf(
            "| method | median cents | worst cents | wrong notes | no reading | "
            "lock ±3 c (median / worst) | lock ±1 c (median / worst) | readings 1 s after "
            "note-off |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (const Method& method : methods) {
            const Tally& t = tallies[{group, method.Name}];
            if (t.Readings == 0) {
                continue;
            }
            const auto worst = [](const std::vector<double>& v) {
                return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
            };
            char tail[32] = "-";
            if (t.TailReadings > 0) {
                std::snprintf(tail, sizeof tail, "%.1f %%", 100.0 * t.TailPitched / t.TailReadings);
            }
            std::printf(
                "| %s | %.3f | %.2f | %.1f %% | %.1f %% | %.2f / %.2f s | %.2f / %.2f s | %s |\n",
                method.Name.c_str(), Median(t.Errors), worst(t.Errors),
                t.Pitched ? 100.0 * t.Wrong / t.Pitched : 0.0,
                t.Readings ? 100.0 * (t.Readings - t.Pitched) / t.Readings : 0.0, Median(t.Lock3),
                worst(t.Lock3), Median(t.Lock1), worst(t.Lock1), tail);
        }
        std::printf("\n");
    }
    std::printf("### Processor time\n\n| method | ms per second of audio |\n|---|---|\n");
    for (const Method& method : methods) {
        if (method.Offline) {
            continue;
        }
        const Tally& t = totals[method.Name];
        std::printf("| %s | %.2f |\n", method.Name.c_str(), 1000.0 * t.CpuSeconds / t.AudioSeconds);
    }
    return 0;
}
