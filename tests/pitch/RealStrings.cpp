/*
 * Builds a one-track MIDI file in memory, has a command-line synthesiser render it to a temporary
 * wave file and reads that back as mono samples, with the onset and nominal pitch of the notes
 * worked out from the ticks and wheel values actually written. A second, independent part measures
 * how a recorded note's pitch moves: it demodulates the partials one by one, takes away their
 * settled offsets and combines them by a median. A note's onset and nominal frequency from the
 * first part are in the seconds and hertz that the second takes. CanRenderGuitar tests beforehand
 * what a render needs; a render that fails reports it in Error.
 */
#include "RealStrings.h"

#include "Notes.h"

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace material {

namespace {

// The track carries no tempo event, so the default tempo of two quarters a second holds and
// kTicksPerSecond must stay twice this.
constexpr int kTicksPerQuarter = 480;
constexpr double kTicksPerSecond = 960.0;  // at the default 120 beats a minute
// The wheel is 14 bits, 0 to 16383, so bends may run from -200 cents to just under +200.
constexpr int kBendCentre = 8192;
constexpr double kBendRangeCents = 200.0;

// Most significant byte first, as MIDI files store integers: 480 in two bytes becomes 01 e0.
void Append(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// MIDI's variable-length number: seven bits a byte, highest group first, the top bit set on all
// but the last. 2880 ticks (22 * 128 + 64) become 96 40; zero still gives one byte.
void AppendDelta(std::string& out, std::uint32_t ticks) {
    std::string bytes(1, static_cast<char>(ticks & 0x7f));
    while (ticks >>= 7) {
        bytes.insert(bytes.begin(), static_cast<char>((ticks & 0x7f) | 0x80));
    }
    out += bytes;
}

// A Hann window of windowSeconds, an even number of samples.
std::vector<double> HannWindow(double rateHz, double windowSeconds) {
    // Rounding half the length, not the whole, puts a sample exactly on the peak, w[half] = 1. At
    // 48000 Hz, 0.2 s gives half = 4800 and 9600 samples.
    const auto half = static_cast<std::size_t>(std::lround(windowSeconds * rateHz / 2.0));
    std::vector<double> w(2 * half);
    for (std::size_t i = 0; i < w.size(); ++i) {
        w[i] = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) /
                                    static_cast<double>(half));
    }
    return w;
}

// The windowed sum of the samples turned down by carrierHz, the window centred on
// centreSeconds. Plain arithmetic in the loop: a build without optimisation (the sanitizers'
// one) runs std::complex's far slower.
std::complex<double> Demodulate(std::span<const float> x, double rateHz, double carrierHz,
                                double centreSeconds, const std::vector<double>& window) {
    const auto half = static_cast<long>(window.size() / 2);
    const long from = static_cast<long>(std::lround(centreSeconds * rateHz)) - half;
    const double omega = 2.0 * std::numbers::pi * carrierHz / rateHz;
    // The window is clipped to the recording, so whatever hangs over either end counts as silence;
    // with no overlap the sum is zero.
    const long first = std::max(0L, -from);
    const long last = std::min(2 * half, static_cast<long>(x.size()) - from);
    // The phase counts from sample 0 of the recording, not from the window's start. PhaseFrequency
    // compares two windows at different places and needs this common reference.
    const std::complex<double> start = std::polar(1.0, -omega * static_cast<double>(from + first));
    const double tr = std::cos(omega), ti = -std::sin(omega);
    double re = start.real(), im = start.imag(), sumRe = 0.0, sumIm = 0.0;
    const double* w = window.data();
    const float* v = x.data() + from;
    for (long i = first; i < last; ++i) {
        const double a = w[i] * static_cast<double>(v[i]);
        sumRe += a * re;
        sumIm += a * im;
        // Turns the carrier on by one sample without calling sin or cos; nextRe is held back
        // because im still needs the old re.
        const double nextRe = re * tr - im * ti;
        im = re * ti + im * tr;
        re = nextRe;
    }
    return {sumRe, sumIm};
}

// The frequency near carrierHz at centreSeconds, from the phase's turn over a short step.
double PhaseFrequency(std::span<const float> x, double rateHz, double carrierHz,
                      double centreSeconds, const std::vector<double>& window) {
    // The turn is known only within half a cycle either way, so over 2 ms a frequency up to 250 Hz
    // from the carrier is found without ambiguity. A turn of 0.01257 rad means 1 Hz above it.
    constexpr double kStepSeconds = 0.002;
    const std::complex<double> a =
        Demodulate(x, rateHz, carrierHz, centreSeconds - kStepSeconds / 2.0, window);
    const std::complex<double> b =
        Demodulate(x, rateHz, carrierHz, centreSeconds + kStepSeconds / 2.0, window);
    return carrierHz + std::arg(b * std::conj(a)) / (2.0 * std::numbers::pi * kStepSeconds);
}

// Takes a copy because nth_element reorders it. An even count gives the upper of the middle two:
// {1, 4, 2, 3} gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) {
        return NAN;
    }
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

std::vector<pitch::Reading> OwnPitchTrack(std::span<const float> samples, double rateHz,
                                          double onsetSeconds, double hz, double settledFromSeconds,
                                          double settledToSeconds, double endSeconds,
                                          double windowSeconds, double stepSeconds) {
    constexpr int kMostPartials = 10;
    constexpr double kHighestHz = 4000.0;
    constexpr double kLeastShare = 0.03;  // of the strongest partial's amplitude
    std::vector<double> ends;             // of each reading's window, from the onset
    // The first window starts at the onset, so no reading takes in sound from before it. The small
    // tolerance keeps the last reading when the repeated additions round upwards.
    for (double end = windowSeconds; end <= endSeconds + 1e-9; end += stepSeconds) {
        ends.push_back(end);
    }
    // A Hann window passes about 2 / length either side of the carrier: 40 Hz for this one, 10 Hz
    // for one of 0.2 s.
    const std::vector<double> shortWindow = HannWindow(rateHz, 0.05);
    const std::vector<double> window = HannWindow(rateHz, windowSeconds);
    std::vector<std::vector<double>> cents;  // per partial used, per reading
    std::vector<double> amplitudes;
    for (int n = 1; n <= kMostPartials && n * hz <= kHighestHz; ++n) {
        // A stiff string's upper partials lie sharp of n hz: their carrier comes from a
        // short window first, whose pass band reaches that far.
        const double settledMiddle = onsetSeconds + (settledFromSeconds + settledToSeconds) / 2.0;
        double carrier = n * hz;
        // The short window must come first: the long one then starts from a carrier already close
        // and refines it.
        for (const std::vector<double>* w : {&shortWindow, &window}) {
            carrier = PhaseFrequency(samples, rateHz, carrier, settledMiddle, *w);
        }
        // Written as a negation so that a NaN is dropped too. 2 % is about 34 cents; further off,
        // the demodulation has probably caught something other than this partial.
        if (!(std::abs(carrier / (n * hz) - 1.0) < 0.02)) {
            continue;
        }
        // Pushed only after the check above, as cents is below, so index p means the same partial
        // in both.
        amplitudes.push_back(std::abs(Demodulate(samples, rateHz, carrier, settledMiddle, window)));
        std::vector<double> track;
        std::vector<double> settled;
        for (const double end : ends) {
            const double f = PhaseFrequency(samples, rateHz, carrier,
                                            onsetSeconds + end - windowSeconds / 2.0, window);
            track.push_back(1200.0 * std::log2(f / (n * hz)));
            // At least one window end must fall in the settled span, or the median is NaN and the
            // readings with it.
            if (end >= settledFromSeconds && end <= settledToSeconds) {
                settled.push_back(track.back());
            }
        }
        const double own = Median(settled);
        // A partial that settles 5 cents sharp and starts 7 sharp becomes 0 and 2, comparable with
        // the other partials.
        for (double& c : track) {
            c -= own;
        }
        cents.push_back(std::move(track));
    }
    const double strongest =
        amplitudes.empty() ? 0.0 : *std::max_element(amplitudes.begin(), amplitudes.end());
    std::vector<pitch::Reading> readings;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        std::vector<double> shared;
        for (std::size_t p = 0; p < cents.size(); ++p) {
            // Weak partials are left out because noise moves their phase most; the strongest
            // always passes.
            if (amplitudes[p] >= kLeastShare * strongest) {
                shared.push_back(cents[p][i]);
            }
        }
        pitch::Reading r;
        r.TimeSeconds = onsetSeconds + ends[i];
        // With no usable partial the reading keeps its time and its default frequency and
        // confidence, so there is still one reading per window end.
        if (!shared.empty()) {
            r.FrequencyHz = hz * std::exp2(Median(shared) / 1200.0);
            r.Confidence = 1.0;
        }
        readings.push_back(r);
    }
    return readings;
}

namespace {

// Both CanRenderGuitar and RenderGuitar choose the program by this, so the one looked for is the
// one run.
bool IsTimidityConfig(const std::string& soundFont) {
    return soundFont.size() > 4 && soundFont.substr(soundFont.size() - 4) == ".cfg";
}

}  // namespace

bool CanRenderGuitar(const char* soundFont) {
    return std::filesystem::exists(soundFont) &&
           std::system(IsTimidityConfig(soundFont) ? "command -v timidity >/dev/null 2>&1"
                                                   : "command -v fluidsynth >/dev/null 2>&1") == 0;
}

// Plays every bend of one note before the next note: {40, 45} with {0, 10} gives 40, 40 bent, 45,
// 45 bent.
RealTake RenderGuitar(const std::vector<int>& midiNotes, const std::vector<double>& bendCents,
                      int program, double noteSeconds, double gapSeconds, double rateHz,
                      const char* soundFont, int velocity) {
    RealTake take;
    take.RateHz = rateHz;
    take.NoteSeconds = noteSeconds;
    std::string track;
    AppendDelta(track, 0);
    track += static_cast<char>(0xc0);
    track += static_cast<char>(program);
    // Cut to whole ticks; the onsets below are summed from these, not from the seconds asked for,
    // so they stay in step with the file.
    const auto noteTicks = static_cast<std::uint32_t>(noteSeconds * kTicksPerSecond);
    const auto gapTicks = static_cast<std::uint32_t>(gapSeconds * kTicksPerSecond);
    double at = 0.0;
    for (const int midi : midiNotes) {
        for (const double cents : bendCents) {
            // 10 cents is 409.6 steps, rounded to 410: the wheel is 8602 and BendCents comes out
            // as 10.0098.
            const int wheel =
                kBendCentre + static_cast<int>(std::lround(cents / kBendRangeCents * kBendCentre));
            AppendDelta(track, 0);
            track += static_cast<char>(0xe0);
            // Low seven bits first: 8602 goes out as 26, 67.
            track += static_cast<char>(wheel & 0x7f);
            track += static_cast<char>((wheel >> 7) & 0x7f);
            AppendDelta(track, 0);
            track += static_cast<char>(0x90);
            track += static_cast<char>(midi);
            // At least 1, since a note-on with velocity 0 means note-off.
            track += static_cast<char>(std::clamp(velocity, 1, 127));
            AppendDelta(track, noteTicks);
            track += static_cast<char>(0x80);
            track += static_cast<char>(midi);
            track += static_cast<char>(0);
            // The gap lets the release die before the next note.
            AppendDelta(track, gapTicks);
            track += static_cast<char>(0xb0);
            track += static_cast<char>(123);  // all notes off
            track += static_cast<char>(0);
            RealNote note;
            note.Midi = midi;
            note.BendCents = (wheel - kBendCentre) * kBendRangeCents / kBendCentre;
            note.OnsetSeconds = at;
            note.NominalHz = pitch::NoteHz(midi) * std::exp2(note.BendCents / 1200.0);
            take.Notes.push_back(note);
            at += static_cast<double>(noteTicks + gapTicks) / kTicksPerSecond;
        }
    }
    AppendDelta(track, 0);
    track += "\xff\x2f";
    // Appended apart from the literal above, which as a C string would end at a zero byte.
    track += '\0';
    std::string midiFile = "MThd";
    Append(midiFile, 6, 4);
    Append(midiFile, 0, 2);
    Append(midiFile, 1, 2);
    Append(midiFile, kTicksPerQuarter, 2);
    midiFile += "MTrk";
    // The chunk's length comes before its data, so the track must be complete by here.
    Append(midiFile, static_cast<std::uint32_t>(track.size()), 4);
    midiFile += track;

    // The process id keeps test processes running side by side apart; within one process calls
    // share the path and must not overlap.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pitch-guitar-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string mid = (dir / "take.mid").string();
    const std::string wav = (dir / "take.wav").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // synthesiser starts.
    std::ofstream(mid, std::ios::binary) << midiFile;
    const std::string rate = std::to_string(static_cast<int>(rateHz));
    const std::string command =
        IsTimidityConfig(soundFont)
            ? "timidity -c '" + std::string(soundFont) + "' -EFreverb=0 -EFchorus=0 -s " + rate +
                  " -Ow -o '" + wav + "' '" + mid + "' >/dev/null 2>&1"
            : "fluidsynth -ni -q -R 0 -C 0 -g 0.5 -r " + rate + " -F '" + wav + "' '" + soundFont +
                  "' '" + mid + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    SF_INFO info{};
    SNDFILE* file = status == 0 ? sf_open(wav.c_str(), SFM_READ, &info) : nullptr;
    if (!file) {
        // On failure Notes is already filled but Samples is empty, so callers must look at Error.
        take.Error = std::string(IsTimidityConfig(soundFont) ? "timidity" : "fluidsynth") +
                     " did not render " + mid + " with " + soundFont;
        std::filesystem::remove_all(dir);
        return take;
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::filesystem::remove_all(dir);
    take.Samples.resize(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < take.Samples.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < info.channels; ++c) {
            sum +=
                frames[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
        }
        // The mean, not the sum, keeps the mono level within the channels' range.
        take.Samples[i] = sum / static_cast<float>(info.channels);
    }
    return take;
}

}  // namespace material
