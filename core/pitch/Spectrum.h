#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The spectrum's noise floor and its peaks, pure functions on spans of power per bin (step 1
// and 2 of the method told at the top of PitchTracker.cpp).
namespace pitch {

struct Peak {
    double Hz = 0.0;
    double Db = 0.0;        // level above the noise floor
    double Salience = 0.0;  // what it adds to a candidate's score
    bool Hum = false;
};

// Peaks that stand less above the floor are not kept.
constexpr double kPeakOverFloorDb = 12.0;

// The noise floor of power[0 .. floor.size()): the median power of bands of bandBins bins,
// interpolated between the bands' centres. scratch holds bandBins values, bandFloor one
// per band (ceil(floor.size() / bandBins)); both are work space.
void MeasureFloor(std::span<const double> power, std::size_t bandBins, std::span<double> scratch,
                  std::span<double> bandFloor, std::span<double> floor);

// The peaks of power between bins lowestBin and highestBin (1 <= lowestBin, highestBin + 1 <
// power.size()) standing kPeakOverFloorDb above floor, frequency and level interpolated on a
// parabola of log power, sorted by frequency. The mostPeaks strongest are kept, so a vector
// with that much reserved never allocates. A peak within sideLobeHz of one at least 20 dB
// stronger is its side lobe and gets no salience.
void FindPeaks(std::span<const double> power, std::span<const double> floor, std::size_t lowestBin,
               std::size_t highestBin, double binHz, double sideLobeHz, std::size_t mostPeaks,
               std::vector<Peak>& peaks);

// When peaks sit at 50 Hz (or 60 Hz) and at two more of its first six multiples, marks the
// peaks on that family's multiples up to the tenth as Hum. Returns the first mains frequency
// found, 0 for none.
double MarkHum(std::span<Peak> peaks);

}  // namespace pitch
