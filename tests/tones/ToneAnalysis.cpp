/*
 * Measures tones by shifting one frequency down to zero and summing under a Blackman-Harris
 * window. The size of that complex sum gives a component's level, and the drift of its angle from
 * window to window gives the error of a guessed frequency. Files are read through libsndfile into
 * plain samples first.
 */
#include "ToneAnalysis.h"

#include <sndfile.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace {

constexpr double kWindowS = 0.1;
constexpr double kHopS = 0.01;

// Rises from nearly 0 at the ends to 1 in the middle. n must be at least 2, since n - 1 divides.
std::vector<double> BlackmanHarris(std::size_t n) {
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x =
            2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1);
        w[i] =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    }
    return w;
}

// The windowed component at hz around sample start .. start + window.size(), with the
// reference phase taken at time zero of the file so that phases of windows line up.
std::complex<double> Demodulate(const std::vector<double>& samples, int rate, double hz,
                                std::size_t start, const std::vector<double>& window) {
    // Reads window.size() samples from start without a bounds check; both callers make sure that
    // they exist.
    std::complex<double> sum = 0;
    const double step = 2.0 * std::numbers::pi * hz / rate;
    for (std::size_t k = 0; k < window.size(); ++k) {
        const std::size_t i = start + k;
        // fmod keeps the phase argument small, so precision does not fall along the file.
        const double phase = std::fmod(step * static_cast<double>(i), 2.0 * std::numbers::pi);
        sum += window[k] * samples[i] * std::polar(1.0, -phase);
    }
    return sum;
}

}  // namespace

Tone ReadTone(const std::string& path) {
    // libsndfile expects the format field to be zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    }
    Tone tone;
    tone.SampleRate = info.samplerate;
    tone.Channels = info.channels;
    tone.Format = info.format;
    // The string belongs to the open file, so it is copied before sf_close.
    if (const char* software = sf_get_string(file, SF_STR_SOFTWARE)) {
        tone.Software = software;
    }
    tone.Samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_double(file, tone.Samples.data(), static_cast<sf_count_t>(tone.Samples.size()));
    sf_close(file);
    return tone;
}

double PhaseSlopeFrequency(const std::vector<double>& samples, int sampleRate, double guessHz,
                           double fromS, double toS) {
    const auto length = static_cast<std::size_t>(kWindowS * sampleRate);
    const auto hop = static_cast<std::size_t>(kHopS * sampleRate);
    const std::vector<double> window = BlackmanHarris(length);
    const auto first = static_cast<std::size_t>(fromS * sampleRate);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(toS * sampleRate));

    // Weighted least squares of phase against window centre time.
    double sw = 0, st = 0, sp = 0, stt = 0, stp = 0;
    double previous = 0;
    bool started = false;
    for (std::size_t start = first; start + length <= last; start += hop) {
        const std::complex<double> z = Demodulate(samples, sampleRate, guessHz, start, window);
        double phase = std::arg(z);
        if (started) {
            // Adds whole turns to bring the phase nearest the previous one: after 3.0, an angle of
            // -3.1 becomes about 3.18. A guess 40 Hz off moves 0.4 turn per 0.01 s hop, still
            // under the half turn where this would pick the wrong way.
            phase +=
                2.0 * std::numbers::pi * std::round((previous - phase) / (2.0 * std::numbers::pi));
        }
        previous = phase;
        started = true;
        const double t =
            (static_cast<double>(start) + 0.5 * static_cast<double>(length - 1)) / sampleRate;
        const double w = std::norm(z);
        sw += w;
        st += w * t;
        sp += w * phase;
        stt += w * t * t;
        stp += w * t * phase;
    }
    // The slope is in radians per second: 0.628 adds about 0.1 Hz to the guess. At least two
    // windows must fit between fromS and toS, or the denominator vanishes.
    const double slope = (sw * stp - st * sp) / (sw * stt - st * st);
    return guessHz + slope / (2.0 * std::numbers::pi);
}

double ComponentLevel(const std::vector<double>& samples, int sampleRate, double hz, double atS,
                      double windowS) {
    const auto length = static_cast<std::size_t>(windowS * sampleRate);
    const std::vector<double> window = BlackmanHarris(length);
    double windowSum = 0;
    for (const double w : window) {
        windowSum += w;
    }
    // Despite its name, this is where the window begins: atS 0.3 at 48 kHz gives 14400 - 2400 =
    // 12000. Near the start of the tone it turns negative and is held at 0, so the window then
    // sits later than atS.
    const double centre = atS * sampleRate - 0.5 * static_cast<double>(length);
    const auto start = static_cast<std::size_t>(std::max(0.0, centre));
    if (start + length > samples.size()) {
        throw std::out_of_range("window past the end of the tone");
    }
    // A real sine has half its amplitude at +hz and half at -hz, and only the first half is
    // summed, hence the factor 2.
    return 2.0 * std::abs(Demodulate(samples, sampleRate, hz, start, window)) / windowSum;
}

// Positive when the measured pitch is sharp: 441 against 440 Hz gives about 3.9, an octave 1200.
double Cents(double measuredHz, double referenceHz) {
    return 1200.0 * std::log2(measuredHz / referenceHz);
}
