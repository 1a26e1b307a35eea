#pragma once

#include <cstddef>
#include <span>
#include <utility>

// One partial's frequency to a fraction of a bin, and partial 1 from several partials by the
// stiff-string model (step 5 of the method told at the top of PitchTracker.cpp).
namespace pitch {

// The sums below run in this many interleaved lanes: the samples and the window are read up
// to this many values past the window's end (the window is zero there).
constexpr std::size_t kRefineLanes = 8;

// The frequency near hz at which |X(f)|^2 of the windowed samples, x[i] window[i] for i <
// samples, is largest: Newton steps from hz on the transform's derivatives (Rife and
// Boorstyn). x and window hold samples + kRefineLanes values. Returns hz itself when the
// maximum lies more than reachHz away or the curvature says no maximum is near.
double RefineFrequency(std::span<const float> x, std::span<const float> window, std::size_t samples,
                       double hz, double rateHz, double reachHz);

// Partial 1 from partials (n, Hz), the strongest first, by least squares on the stiff
// string's (f_n / n)^2 = f1^2 (1 + B n^2) / (1 + B). One partial gives f_n / n; a stretch B
// outside what strings show (below 0, above 1e-3) gives the strongest partial's f_n / n.
double FitStiffString(std::span<const std::pair<int, double>> partials);

}  // namespace pitch
