/*
 * Fits a string's fundamental to its measured partials, sharpens a peak's frequency on the samples
 * themselves, and estimates how much of a shared peak one string accounts for. The functions keep
 * no state between calls. RefineHz yields the frequencies that FitFundamentalHz solves for partial
 * 1, PartialHz places the other partials from that result, and SmoothPower then limits the power
 * credited to those under shared peaks. A fit that cannot be solved returns NaN, so callers test
 * for a finite result.
 */
#include "StrumFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace pitch::strum {

namespace {

// StrumReader pads its ring and window by a constant of its own, also 8. Raising this one alone
// would make RefineHz read past them.
constexpr std::size_t kLanes = 8;
constexpr int kNewtonSteps = 2;
constexpr int kSmoothReach = 3;

}  // namespace

double PartialHz(double f1Hz, double inharmonicity, int n) {
    const double b = inharmonicity;
    // Dividing by 1 + B makes partial 1 exactly f1Hz. With f1 = 100 Hz and B = 5e-5, partial 4
    // lies at about 400.15 Hz instead of 400.
    return n * f1Hz * std::sqrt((1.0 + b * n * n) / (1.0 + b));
}

double FitFundamentalHz(std::span<const PartialFix> fixes, double priorB, double priorWeight,
                        double* inharmonicity) {
    // Normal equations of sum w (y - c - d m)^2 + p (d - B0 c)^2, m = n^2.
    double sw = 0.0, sm = 0.0, smm = 0.0, sy = 0.0, smy = 0.0;
    for (const PartialFix& fix : fixes) {
        // The negated comparisons also reject NaN, which would otherwise spoil every sum.
        if (!(fix.Weight > 0.0) || fix.N < 1 || !(fix.Hz > 0.0)) {
            continue;
        }
        const double y = (fix.Hz / fix.N) * (fix.Hz / fix.N);
        const double m = static_cast<double>(fix.N) * fix.N;
        sw += fix.Weight;
        sm += fix.Weight * m;
        smm += fix.Weight * m * m;
        sy += fix.Weight * y;
        smy += fix.Weight * m * y;
    }
    if (sw <= 0.0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Scaling by sw keeps the prior's pull the same however large the weights are. A single fix
    // alone gives det = 0; with the prior, d = B0 c exactly and the fix settles c.
    const double p = priorWeight * sw;
    const double b0 = priorB;
    // [sw + p b0^2, sm - p b0] [c]   [sy ]
    // [sm - p b0,   smm + p  ] [d] = [smy]
    const double a11 = sw + p * b0 * b0;
    const double a12 = sm - p * b0;
    const double a22 = smm + p;
    const double det = a11 * a22 - a12 * a12;
    if (!(det > 0.0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double c = (sy * a22 - a12 * smy) / det;
    const double d = (a11 * smy - a12 * sy) / det;
    const double f1Squared = c + d;
    // The caller's value stays untouched on the early returns and when c is not positive, so it
    // should be set beforehand. The ratio can come out negative.
    if (inharmonicity && c > 0.0) {
        *inharmonicity = d / c;
    }
    return f1Squared > 0.0 ? std::sqrt(f1Squared) : std::numeric_limits<double>::quiet_NaN();
}

double RefineHz(std::span<const float> x, std::span<const float> w, double rateHz, double hz,
                double reachHz) {
    const std::size_t count = w.size();
    // Moving the time origin leaves |S0| unchanged, and centring halves the largest t that the
    // float sums must carry.
    const double middle = (static_cast<double>(count) - 1.0) / 2.0;
    const double start = 2.0 * std::numbers::pi * hz / rateHz;
    const double reach = 2.0 * std::numbers::pi * reachHz / rateHz;
    double omega = start;
    for (int step = 0; step < kNewtonSteps; ++step) {
        // S_k = sum of t^k w x e^(-i omega t), t from the window's middle, in interleaved
        // lanes whose rotors each turn kLanes samples at a time, so the sums vectorise.
        // Single precision: the rotors' phase drifts by far less than a hundredth of a
        // cent's worth over the window.
        std::array<float, kLanes> re{}, im{}, tl{}, s0r{}, s0i{}, s1r{}, s1i{}, s2r{}, s2i{};
        const std::complex<double> turn = std::polar(1.0, -omega * kLanes);
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            const std::complex<double> first =
                std::polar(1.0, omega * (middle - static_cast<double>(lane)));
            re[lane] = static_cast<float>(first.real());
            im[lane] = static_cast<float>(first.imag());
            tl[lane] = static_cast<float>(static_cast<double>(lane) - middle);
        }
        const auto tr = static_cast<float>(turn.real());
        const auto ti = static_cast<float>(turn.imag());
        constexpr auto kStep = static_cast<float>(kLanes);
        const float* xs = x.data();
        const float* ws = w.data();
        // The last block may run past count: 2045 samples are read up to index 2047. The window's
        // zeros there add nothing.
        for (std::size_t i = 0; i < count; i += kLanes) {
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                const float v = ws[i + lane] * xs[i + lane];
                const float ar = v * re[lane];
                const float ai = v * im[lane];
                const float t = tl[lane];
                s0r[lane] += ar;
                s0i[lane] += ai;
                s1r[lane] += t * ar;
                s1i[lane] += t * ai;
                s2r[lane] += t * t * ar;
                s2i[lane] += t * t * ai;
                // The old real part is still needed for the imaginary one, hence the temporary.
                const float nr = re[lane] * tr - im[lane] * ti;
                im[lane] = re[lane] * ti + im[lane] * tr;
                re[lane] = nr;
                tl[lane] = t + kStep;
            }
        }
        std::complex<double> s0, s1, s2;
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            s0 += std::complex<double>(s0r[lane], s0i[lane]);
            s1 += std::complex<double>(s1r[lane], s1i[lane]);
            s2 += std::complex<double>(s2r[lane], s2i[lane]);
        }
        // P = |S0|^2, dS0/domega = -i S1, d2S0/domega2 = -S2.
        const std::complex<double> d1 = std::complex<double>(0.0, -1.0) * s1;
        const double slope = 2.0 * std::real(std::conj(s0) * d1);
        const double curvature = 2.0 * (std::norm(s1) - std::real(std::conj(s0) * s2));
        // Newton's step leads to a maximum only where the curvature is negative. Silence gives
        // zero and stops here too, keeping the omega reached so far.
        if (!(curvature < 0.0)) {
            break;
        }
        omega -= slope / curvature;
        // Distance is taken from the start, not the last step, so successive steps cannot creep
        // away. A NaN fails the test as well.
        if (!(std::abs(omega - start) <= reach)) {
            return hz;
        }
    }
    return omega * rateHz / (2.0 * std::numbers::pi);
}

double SmoothPower(std::span<const double> powers, std::span<const bool> clean, int n) {
    const auto size = static_cast<int>(std::min(powers.size(), clean.size()));
    const double own = n >= 1 && n < size ? powers[static_cast<std::size_t>(n)] : 0.0;
    const auto cleanAt = [&](int k) {
        return k >= 1 && k < size && clean[static_cast<std::size_t>(k)] &&
               powers[static_cast<std::size_t>(k)] > 0.0;
    };
    int below = 0, above = 0;
    // Zero means none found, which works because cleanAt rejects index 0. It also demands positive
    // power, so the logarithms below are finite.
    for (int k = n - 1; k >= n - kSmoothReach && below == 0; --k) {
        below = cleanAt(k) ? k : 0;
    }
    for (int k = n + 1; k <= n + kSmoothReach && above == 0; ++k) {
        above = cleanAt(k) ? k : 0;
    }
    double estimate = 0.5 * own;
    if (below > 0 && above > 0) {
        // Between the two, on a straight line in dB over n.
        const double a = std::log(powers[static_cast<std::size_t>(below)]);
        const double b = std::log(powers[static_cast<std::size_t>(above)]);
        // With power 100 at partial 2 and 1 at partial 4, partial 3 gets 10, the geometric mean.
        estimate = std::exp(a + (b - a) * (n - below) / static_cast<double>(above - below));
    } else if (below > 0 || above > 0) {
        estimate = powers[static_cast<std::size_t>(below > 0 ? below : above)];
    }
    return std::min(own, estimate);
}

double MedianOf(std::span<double> v) {
    if (v.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    // Only the middle element is put in place, which is cheaper than sorting. An even count gives
    // the upper of the two middle values: 4, 1, 3, 2 yields 3.
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

}  // namespace pitch::strum
