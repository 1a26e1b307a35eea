#pragma once

#include <cstddef>
#include <span>

// The strum reader's arithmetic as pure functions on spans (StrumReader.cpp explains how
// they fit together). None allocates.
namespace pitch::strum {

// Partial n of a stiff string: n f1 sqrt((1 + B n^2) / (1 + B)) (Fletcher 1964).
double PartialHz(double f1Hz, double inharmonicity, int n);

// One partial's measured frequency and how much the fit should trust it.
struct PartialFix {
    int N = 0;
    double Hz = 0.0;
    double Weight = 0.0;
};

// Partial 1 of a stiff string from some of its partials by weighted least squares:
// y = (f_n / n)^2 = c + d n^2 with f1^2 = c + d and B = d / c; a pseudo-observation
// d = priorB c of weight priorWeight (in units of the fixes' weights) holds B where the
// partials do not settle it (one partial, or two close together). NaN without a fix;
// the fitted B goes to *inharmonicity when that is given.
double FitFundamentalHz(std::span<const PartialFix> fixes, double priorB, double priorWeight,
                        double* inharmonicity = nullptr);

// The frequency near hz at which |X(f)|^2 of x under window w is largest, by Newton steps
// from hz (Rife and Boorstyn's estimator); hz itself when the steps leave reachHz or find
// no maximum. x and w hold at least w.size() rounded up to a multiple of 8 samples; w is
// zero past its length.
double RefineHz(std::span<const float> x, std::span<const float> w, double rateHz, double hz,
                double reachHz);

// Spectral smoothness (Klapuri 2003): a partial that other strings' partials fall on gets
// no more power than its string's own clean partials around it show. powers[n] is partial
// n's measured power and clean[n] whether it was measured alone (index 0 unused); the
// estimate lies on a straight line in dB between the nearest clean partials below and
// above n (within three), or is the one nearest when there is one side only, half of
// powers[n] when there is none, and never more than powers[n].
double SmoothPower(std::span<const double> powers, std::span<const bool> clean, int n);

// The median of v, which it reorders; NaN for none.
double MedianOf(std::span<double> v);

}  // namespace pitch::strum
