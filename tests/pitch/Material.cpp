/*
 * Makes test sounds whose pitch is known at each instant and measures how well the tracker reads
 * them. Render builds a string from sine partials, the noise, hum and mix functions add
 * disturbances to it in place, Track collects the tracker's readings, and Judge compares them with
 * a truth function, for which TrueHz serves when given the same string and times as Render. Levels
 * are set from a signal RMS the caller passes, usually to be taken before anything is added.
 * Random parts depend only on their seed, so a sound can be repeated.
 */
#include "Material.h"

#include "Notes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace material {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

// The glide runs from the onset to the end of the sound; the clamp holds F1Hz before it and the
// final pitch after it. With F1Hz 110 and GlideCents 1200, halfway gives 110 * 2^0.5 = 155.56 Hz.
// The floor on the span avoids a division by zero when the onset is at the end.
double TrueHz(const String& string, double seconds, double onsetSeconds, double t) {
    const double span = std::max(1e-9, seconds - onsetSeconds);
    const double along = std::clamp((t - onsetSeconds) / span, 0.0, 1.0);
    return string.F1Hz * std::exp2(string.GlideCents * along / 1200.0);
}

// Sums the partials in double precision, then scales the whole so that its loudest sample has
// magnitude string.Peak. Samples before the onset stay zero.
std::vector<float> Render(const String& string, double rateHz, double seconds, double onsetSeconds,
                          std::uint32_t seed) {
    const auto count = static_cast<std::size_t>(seconds * rateHz);
    std::vector<double> out(count, 0.0);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phaseOf(0.0, kTwoPi);
    const double b = string.Inharmonicity;
    const auto onset = static_cast<std::size_t>(onsetSeconds * rateHz);
    for (int n = 1; n <= string.Partials; ++n) {
        // Dividing by 1 + b makes the factor exactly 1 for n = 1, so F1Hz is the sounding partial
        // 1 at any stiffness. With b = 1e-4, partial 10 lies at 10.049 times F1Hz.
        const double stretch = n * std::sqrt((1.0 + b * n * n) / (1.0 + b));
        // Checks the highest pitch an upward glide reaches, so no partial crosses half the rate
        // and aliases midway. At 48 kHz the limit is 21600 Hz. The factor grows with n, so all
        // later partials would be over it too.
        if (stretch * string.F1Hz * std::exp2(std::max(0.0, string.GlideCents) / 1200.0) >
            0.45 * rateHz) {
            break;
        }
        double amplitude = 1.0 / n * (n == 1 ? string.FundamentalGain : 1.0);
        // Partial 4 with DecaySeconds 2 has a 1/e time of 2 / sqrt(4) = 1 s.
        const double decay =
            string.DecaySeconds > 0.0 ? 1.0 / (string.DecaySeconds / std::sqrt(n)) : 0.0;
        // One draw per partial, in order, so with the same seed a partial keeps its phase when the
        // number of partials changes.
        double phase = phaseOf(random);
        for (std::size_t i = onset; i < count; ++i) {
            const double t = static_cast<double>(i) / rateHz;
            const double hz = TrueHz(string, seconds, onsetSeconds, t) * stretch;
            out[i] += amplitude * std::exp(-decay * (t - onsetSeconds)) * std::sin(phase);
            // Adds up the phase step by step because the frequency may glide: sin(2 pi f t) with a
            // changing f would sound at another pitch than TrueHz gives. A step is under half a
            // turn, so one subtraction is enough to wrap it.
            phase += kTwoPi * hz / rateHz;
            if (phase > kTwoPi) {
                phase -= kTwoPi;
            }
        }
    }
    // The tiny floor lets an all-zero sound, such as one whose onset is past the end, come out as
    // zeros and not as 0 / 0.
    double peak = 1e-30;
    for (const double v : out) {
        peak = std::max(peak, std::abs(v));
    }
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(out[i] / peak * string.Peak);
    }
    return samples;
}

// An empty span gives 0. Silence before an onset counts, and so lowers the level.
double Rms(std::span<const float> samples) {
    double sum = 0.0;
    for (const float v : samples) {
        sum += static_cast<double>(v) * v;
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// At snrDb 20 the deviation is a tenth of signalRms, which must be positive for the distribution.
// The level is the expected one; a short run differs a little.
void AddWhiteNoise(std::vector<float>& samples, double signalRms, double snrDb,
                   std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, signalRms * std::pow(10.0, -snrDb / 20.0));
    for (float& v : samples) {
        v += static_cast<float>(noise(random));
    }
}

void AddPinkNoise(std::vector<float>& samples, double rateHz, double signalRms, double snrDb,
                  std::uint32_t seed) {
    // Paul Kellet's filter of white noise, good to 0.05 dB above 9 Hz at 44.1 kHz.
    (void)rateHz;
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> pink(samples.size());
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    double sum = 0.0;
    for (double& v : pink) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        // Uses b6 from the sample before, so b6 is updated only after the sum.
        v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        sum += v * v;
    }
    // Scaling by the RMS measured on this very noise makes the SNR exact over the block and
    // cancels the gain of the filter.
    const double rms = std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, pink.size())));
    const double gain = signalRms * std::pow(10.0, -snrDb / 20.0) / rms;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] += static_cast<float>(pink[i] * gain);
    }
}

void AddHum(std::vector<float>& samples, double rateHz, double mainsHz, double signalRms,
            double levelDb) {
    // A sine of amplitude 1/n has power 0.5 / n^2; the eight add up to 0.764, an RMS of 0.874,
    // which is divided out so that levelDb describes the whole hum.
    double power = 0.0;
    for (int n = 1; n <= 8; ++n) {
        power += 0.5 / (n * n);
    }
    const double gain = signalRms * std::pow(10.0, -levelDb / 20.0) / std::sqrt(power);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rateHz;
        double hum = 0.0;
        for (int n = 1; n <= 8; ++n) {
            // The phase offsets keep the harmonics from all starting at zero together.
            hum += std::sin(kTwoPi * n * mainsHz * t + 0.7 * n) / n;
        }
        samples[i] += static_cast<float>(gain * hum);
    }
}

// Stops at the shorter sound and keeps the length of into. The sum is not limited to full scale.
void Mix(std::vector<float>& into, std::span<const float> other, double gainDb) {
    const double gain = std::pow(10.0, gainDb / 20.0);
    for (std::size_t i = 0; i < into.size() && i < other.size(); ++i) {
        into[i] += static_cast<float>(gain * other[i]);
    }
}

// Each call starts a new tracker, so nothing carries over from another sound. The last block may
// be shorter; blockSamples must be positive for the loop to advance.
std::vector<pitch::Reading> Track(std::span<const float> samples, double rateHz,
                                  std::span<const double> targetsHz, std::size_t blockSamples) {
    pitch::PitchTracker tracker(rateHz, targetsHz);
    std::vector<pitch::Reading> readings;
    for (std::size_t at = 0; at < samples.size(); at += blockSamples) {
        tracker.Push(samples.subspan(at, std::min(blockSamples, samples.size() - at)),
                     [&](const pitch::Reading& r) { readings.push_back(r); });
    }
    return readings;
}

// Readings must be in time order, since a lock time is that of the last reading outside the band,
// measured from the onset: 0 if none is outside, and nearly the whole span if the last one is.
Judgement Judge(std::span<const pitch::Reading> readings,
                const std::function<double(double)>& trueHz, double windowSeconds,
                double onsetSeconds, double settleSeconds, double endSeconds) {
    Judgement j;
    std::vector<double> settled;
    double lastOut3 = onsetSeconds;
    double lastOut1 = onsetSeconds;
    double previous = onsetSeconds;
    for (const pitch::Reading& r : readings) {
        if (r.TimeSeconds <= onsetSeconds || r.TimeSeconds > endSeconds) {
            previous = r.TimeSeconds;
            continue;
        }
        ++j.Readings;
        // A reading is stamped at the end of its window but describes the middle, so with a
        // gliding pitch the truth is taken half a window earlier.
        const double truth = trueHz(r.TimeSeconds - windowSeconds / 2.0);
        // A missing pitch counts as a huge error: it delays both locks but is counted neither as
        // wrong nor as settled.
        const double error = r.HasPitch() ? pitch::CentsFrom(r.FrequencyHz, truth) : 1e9;
        if (r.HasPitch()) {
            ++j.Pitched;
            j.Wrong += std::abs(error) > 50.0;
            if (r.TimeSeconds >= onsetSeconds + settleSeconds) {
                settled.push_back(error);
            }
        }
        // A reading outside the band (or none) pushes the lock past itself.
        if (std::abs(error) > 3.0) {
            lastOut3 = r.TimeSeconds;
        }
        if (std::abs(error) > 1.0) {
            lastOut1 = r.TimeSeconds;
        }
        previous = r.TimeSeconds;
    }
    (void)previous;
    j.Lock3Seconds = lastOut3 - onsetSeconds;
    j.Lock1Seconds = lastOut1 - onsetSeconds;
    if (!settled.empty()) {
        std::vector<double> magnitude(settled.size());
        double mean = 0.0;
        for (std::size_t i = 0; i < settled.size(); ++i) {
            magnitude[i] = std::abs(settled[i]);
            mean += settled[i];
        }
        mean /= static_cast<double>(settled.size());
        double variance = 0.0;
        for (const double e : settled) {
            variance += (e - mean) * (e - mean);
        }
        // Spread is taken about the mean, so a constant offset shows in the median only: errors of
        // 2, 2 and 2 cents give median 2 and spread 0.
        j.SpreadCents = std::sqrt(variance / static_cast<double>(settled.size()));
        std::sort(magnitude.begin(), magnitude.end());
        // With an even count this is the upper of the two middle values.
        j.MedianCents = magnitude[magnitude.size() / 2];
        j.WorstCents = magnitude.back();
    } else {
        // With no settled reading the error figures are made huge, so that an upper limit on them
        // fails. SpreadCents stays 0.
        j.MedianCents = j.WorstCents = 1e9;
    }
    return j;
}

// Converts the bound from rad/sample to Hz and then to cents, by the slope of the logarithm, which
// holds for small errors. At 100 Hz, 12 kHz, 0.17 s and 20 dB, n is 2040 and the result is about
// 0.0072 Hz or 0.124 cents.
double CramerRaoCents(double hz, double rateHz, double windowSeconds, double snrDb) {
    // var(omega) >= 12 / (snr N (N^2 - 1)) with snr = A^2 / (2 sigma^2), omega in rad/sample.
    const double n = windowSeconds * rateHz;
    const double snr = std::pow(10.0, snrDb / 10.0);
    const double omega = std::sqrt(12.0 / (snr * n * (n * n - 1.0)));
    const double sigmaHz = omega * rateHz / (2.0 * std::numbers::pi);
    return 1200.0 / std::numbers::ln2 * sigmaHz / hz;
}

// Built on the first call and kept until the program ends, so a span over the list stays valid.
// The numbers are MIDI notes, lowest string first.
const std::vector<double>& StandardTargets() {
    static const std::vector<double> targets = {pitch::NoteHz(40), pitch::NoteHz(45),
                                                pitch::NoteHz(50), pitch::NoteHz(55),
                                                pitch::NoteHz(59), pitch::NoteHz(64)};
    return targets;
}

const std::vector<double>& SevenStringTargets() {
    static const std::vector<double> targets = {
        pitch::NoteHz(35), pitch::NoteHz(40), pitch::NoteHz(45), pitch::NoteHz(50),
        pitch::NoteHz(55), pitch::NoteHz(59), pitch::NoteHz(64)};
    return targets;
}

const std::vector<double>& BassTargets() {
    static const std::vector<double> targets = {pitch::NoteHz(23), pitch::NoteHz(28),
                                                pitch::NoteHz(33), pitch::NoteHz(38),
                                                pitch::NoteHz(43)};
    return targets;
}

}  // namespace material
