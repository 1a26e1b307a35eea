#include "Spectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pitch {

namespace {

// Noise power per bin is exponentially distributed: its lower quartile lies at -ln(3/4) of
// the mean, its median at ln 2 of it. A band whose median stands more than kCrowdedBand
// above what its lower quartile says is full of partials (a low string's, 31 to 41 Hz apart,
// cover most bins of a band with their main lobes and lift its median by 10 dB or more):
// there the quartile speaks for the noise.
const double kQuartileToMedian = std::numbers::ln2 / -std::log(0.75);
constexpr double kCrowdedBand = 16.0;  // 12 dB

constexpr double kMostSalienceDb = 50.0;
// A peak loses this many dB of salience for each dB it lies below the strongest: a faint
// series (a string ringing along far below) must not outvote the sound itself.
constexpr double kBelowStrongestWeight = 1.5;
constexpr double kSideLobeDb = 20.0;

constexpr std::array<double, 2> kMainsHz = {50.0, 60.0};
constexpr double kHumToleranceHz = 1.0;
constexpr double kHumDriftRatio = 0.003;
// Hum is flagged up to this harmonic; above it the string's partials are worth more.
constexpr double kHumHarmonics = 10.0;

}  // namespace

void MeasureFloor(std::span<const double> power, std::size_t bandBins, std::span<double> scratch,
                  std::span<double> bandFloor, std::span<double> floor) {
    const std::size_t bins = floor.size();
    const std::size_t bands = (bins + bandBins - 1) / bandBins;
    for (std::size_t b = 0; b < bands; ++b) {
        const std::size_t from = b * bandBins;
        const std::size_t to = std::min(bins, from + bandBins);
        std::copy(power.begin() + static_cast<std::ptrdiff_t>(from),
                  power.begin() + static_cast<std::ptrdiff_t>(to), scratch.begin());
        const auto end = scratch.begin() + static_cast<std::ptrdiff_t>(to - from);
        const auto middle = scratch.begin() + static_cast<std::ptrdiff_t>((to - from) / 2);
        std::nth_element(scratch.begin(), middle, end);
        const double median = *middle;
        const auto quartile = scratch.begin() + static_cast<std::ptrdiff_t>((to - from) / 4);
        std::nth_element(scratch.begin(), quartile, middle);
        const double fromQuartile = *quartile * kQuartileToMedian;
        bandFloor[b] =
            std::max(median > kCrowdedBand * fromQuartile ? fromQuartile : median, 1e-30);
    }
    for (std::size_t k = 0; k < bins; ++k) {
        // Between the centres of the two nearest bands.
        const double at = (static_cast<double>(k) + 0.5) / static_cast<double>(bandBins) - 0.5;
        const std::size_t b =
            static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(bands) - 1.0));
        const std::size_t c = std::min(b + 1, bands - 1);
        const double f = std::clamp(at - static_cast<double>(b), 0.0, 1.0);
        floor[k] = (1.0 - f) * bandFloor[b] + f * bandFloor[c];
    }
}

void FindPeaks(std::span<const double> power, std::span<const double> floor, std::size_t lowestBin,
               std::size_t highestBin, double binHz, double sideLobeHz, std::size_t mostPeaks,
               std::vector<Peak>& peaks) {
    peaks.clear();
    const double over = std::pow(10.0, kPeakOverFloorDb / 10.0);
    double strongestDb = -1e300;
    for (std::size_t k = lowestBin; k <= highestBin; ++k) {
        const double p = power[k];
        if (!(p > power[k - 1] && p >= power[k + 1] && p > floor[k] * over)) {
            continue;
        }
        // Neighbours far below the peak (a silent band of a clean sound) would throw the
        // parabola off; a billionth of the peak is low enough for any window's slope.
        const double a = std::log(std::max(power[k - 1], p * 1e-9));
        const double b = std::log(p);
        const double c = std::log(std::max(power[k + 1], p * 1e-9));
        const double denominator = a - 2.0 * b + c;
        const double delta =
            denominator < 0.0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
        const double logPower = b - 0.25 * (a - c) * delta;
        Peak peak;
        peak.Hz = (static_cast<double>(k) + delta) * binHz;
        peak.Db = 10.0 / std::numbers::ln10 * (logPower - std::log(floor[k]));
        strongestDb = std::max(strongestDb, 10.0 / std::numbers::ln10 * logPower);
        peak.Salience = 10.0 / std::numbers::ln10 * logPower;  // absolute for now
        if (peaks.size() == mostPeaks) {
            // Keep the strongest: drop the weakest so far if this one is stronger.
            auto weakest =
                std::min_element(peaks.begin(), peaks.end(),
                                 [](const Peak& x, const Peak& y) { return x.Db < y.Db; });
            if (weakest->Db >= peak.Db) {
                continue;
            }
            *weakest = peak;
        } else {
            peaks.push_back(peak);
        }
    }
    // Salience: dB above the floor, capped, and nothing for peaks far below the strongest.
    for (Peak& peak : peaks) {
        const double belowStrongest = strongestDb - peak.Salience;
        peak.Salience =
            std::max(0.0, std::min({peak.Db - kPeakOverFloorDb, kMostSalienceDb,
                                    kMostSalienceDb - kBelowStrongestWeight * belowStrongest}));
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak& x, const Peak& y) { return x.Hz < y.Hz; });
    // A peak close beside a much stronger one is the stronger one's side lobe, not a sound.
    std::size_t from = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        while (peaks[from].Hz < peaks[i].Hz - sideLobeHz) {
            ++from;
        }
        for (std::size_t j = from; j < peaks.size() && peaks[j].Hz <= peaks[i].Hz + sideLobeHz;
             ++j) {
            if (peaks[j].Db - peaks[i].Db >= kSideLobeDb) {
                peaks[i].Salience = 0.0;
                break;
            }
        }
    }
}

double MarkHum(std::span<Peak> peaks) {
    const auto peakNear = [peaks](double hz, double tolerance) {
        return std::any_of(peaks.begin(), peaks.end(),
                           [&](const Peak& peak) { return std::abs(peak.Hz - hz) <= tolerance; });
    };
    double found = 0.0;
    for (const double mainsHz : kMainsHz) {
        const auto tolerance = [&](int n) {
            return kHumToleranceHz + kHumDriftRatio * n * mainsHz;
        };
        if (!peakNear(mainsHz, tolerance(1))) {
            continue;
        }
        int multiples = 0;
        for (int n = 2; n <= 6; ++n) {
            multiples += peakNear(n * mainsHz, tolerance(n));
        }
        if (multiples < 2) {
            continue;
        }
        if (found == 0.0) {
            found = mainsHz;
        }
        for (Peak& peak : peaks) {
            const double n = std::round(peak.Hz / mainsHz);
            if (n >= 1.0 && n <= kHumHarmonics &&
                std::abs(peak.Hz - n * mainsHz) <= tolerance(static_cast<int>(n))) {
                peak.Hum = true;
            }
        }
    }
    return found;
}

}  // namespace pitch
