#pragma once

#include "PitchTracker.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Sounds with exact truth for the pitch engine's tests and benchmark, and the figures
// the goals are stated in.
namespace material {

// A plucked stiff string: partial n at n f1 sqrt((1 + B n^2) / (1 + B)), each with its own
// amplitude and decay, starting at OnsetSeconds with random phases.
struct String {
    double F1Hz = 110.0;
    double Inharmonicity = 0.0;  // B
    int Partials = 12;
    // Amplitude of partial n is 1/n, times FundamentalGain for n = 1; a pure tone has one.
    double FundamentalGain = 1.0;
    // 1/e time of partial 1 in seconds, 0 for a steady tone; partial n dies n^0.5 times
    // faster.
    double DecaySeconds = 0.0;
    // The pitch moves by this many cents, linearly in cents, over the whole sound.
    double GlideCents = 0.0;
    double Peak = 0.5;
};

std::vector<float> Render(const String& string, double rateHz, double seconds, double onsetSeconds,
                          std::uint32_t seed);
// The true partial 1 at time t.
double TrueHz(const String& string, double seconds, double onsetSeconds, double t);

double Rms(std::span<const float> samples);
// Adds noise whose power is snrDb below signalRms^2: white, or pink (-3 dB per octave).
void AddWhiteNoise(std::vector<float>& samples, double signalRms, double snrDb, std::uint32_t seed);
void AddPinkNoise(std::vector<float>& samples, double rateHz, double signalRms, double snrDb,
                  std::uint32_t seed);
// Mains hum: mainsHz and its harmonics 2..8 (each 1/n), levelDb below signalRms in total.
void AddHum(std::vector<float>& samples, double rateHz, double mainsHz, double signalRms,
            double levelDb);
void Mix(std::vector<float>& into, std::span<const float> other, double gainDb);

// The engine's readings over a whole sound, pushed in blocks of blockSamples.
std::vector<pitch::Reading> Track(std::span<const float> samples, double rateHz,
                                  std::span<const double> targetsHz,
                                  std::size_t blockSamples = 512);

// Readings judged against the truth at the centre of each reading's window.
struct Judgement {
    int Readings = 0;        // readings from the onset to the end of the judged span
    int Pitched = 0;         // of those, with a frequency
    int Wrong = 0;           // of those, more than 50 cents from the truth
    double MedianCents = 0;  // of |error|, over pitched readings after settleSeconds
    double WorstCents = 0;
    double SpreadCents = 0;   // standard deviation of the error, same readings
    double Lock3Seconds = 0;  // from the onset until every later reading is within 3 cents
    double Lock1Seconds = 0;
    double WrongShare() const { return Pitched ? static_cast<double>(Wrong) / Pitched : 0.0; }
};
Judgement Judge(std::span<const pitch::Reading> readings,
                const std::function<double(double)>& trueHz, double windowSeconds,
                double onsetSeconds, double settleSeconds, double endSeconds);

// Cramer-Rao bound on the standard deviation of a pure tone's frequency, in cents, for
// a window of windowSeconds at rateHz and the given SNR (over the whole band).
double CramerRaoCents(double hz, double rateHz, double windowSeconds, double snrDb);

// Standard tuning E2 A2 D3 G3 B3 E4, and the low B of a seven-string below it.
const std::vector<double>& StandardTargets();
const std::vector<double>& SevenStringTargets();
// A five-string bass: B0 E1 A1 D2 G2.
const std::vector<double>& BassTargets();

}  // namespace material
