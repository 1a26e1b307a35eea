#include "Partials.h"

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace pitch {

namespace {

constexpr int kNewtonSteps = 1;

}  // namespace

double RefineFrequency(std::span<const float> x, std::span<const float> window, std::size_t samples,
                       double hz, double rateHz, double reachHz) {
    const float* w = window.data();
    const float* s = x.data();
    const double middle = (static_cast<double>(samples) - 1.0) / 2.0;
    double omega = 2.0 * std::numbers::pi * hz / rateHz;
    const double start = omega;
    const double reach = 2.0 * std::numbers::pi * reachHz / rateHz;
    for (int step = 0; step < kNewtonSteps; ++step) {
        // S_k = sum of t^k w x e^(-i omega t), t from the window's middle, in kRefineLanes
        // interleaved lanes whose rotors each turn by kRefineLanes samples at a time, so the
        // compiler can keep each sum in a vector register. Single precision is enough: the
        // rotors' rounding drifts their phase by well under a thousandth of a cent's worth
        // over the window, and each lane sums only a few hundred terms.
        std::array<float, kRefineLanes> re{}, im{}, tl{}, s0r{}, s0i{}, s1r{}, s1i{}, s2r{}, s2i{};
        const std::complex<double> turn = std::polar(1.0, -omega * kRefineLanes);
        for (std::size_t lane = 0; lane < kRefineLanes; ++lane) {
            const std::complex<double> first =
                std::polar(1.0, omega * (middle - static_cast<double>(lane)));
            re[lane] = static_cast<float>(first.real());
            im[lane] = static_cast<float>(first.imag());
            tl[lane] = static_cast<float>(static_cast<double>(lane) - middle);
        }
        const auto tr = static_cast<float>(turn.real());
        const auto ti = static_cast<float>(turn.imag());
        constexpr auto kStep = static_cast<float>(kRefineLanes);
        for (std::size_t i = 0; i < samples; i += kRefineLanes) {
            for (std::size_t lane = 0; lane < kRefineLanes; ++lane) {
                // The window is zero past its end; both spans have room for the overrun.
                const float v = w[i + lane] * s[i + lane];
                const float ar = v * re[lane];
                const float ai = v * im[lane];
                const float t = tl[lane];
                s0r[lane] += ar;
                s0i[lane] += ai;
                s1r[lane] += t * ar;
                s1i[lane] += t * ai;
                s2r[lane] += t * t * ar;
                s2i[lane] += t * t * ai;
                const float nr = re[lane] * tr - im[lane] * ti;
                im[lane] = re[lane] * ti + im[lane] * tr;
                re[lane] = nr;
                tl[lane] = t + kStep;
            }
        }
        std::complex<double> s0, s1, s2;
        for (std::size_t lane = 0; lane < kRefineLanes; ++lane) {
            s0 += std::complex<double>(s0r[lane], s0i[lane]);
            s1 += std::complex<double>(s1r[lane], s1i[lane]);
            s2 += std::complex<double>(s2r[lane], s2i[lane]);
        }
        // P = |S0|^2, dS0/dw = -i S1, d2S0/dw2 = -S2.
        const std::complex<double> d1 = std::complex<double>(0.0, -1.0) * s1;
        const double slope = 2.0 * std::real(std::conj(s0) * d1);
        const double curvature = 2.0 * (std::norm(s1) - std::real(std::conj(s0) * s2));
        if (!(curvature < 0.0)) {
            break;
        }
        omega -= slope / curvature;
        if (std::abs(omega - start) > reach) {
            return hz;
        }
    }
    return omega * rateHz / (2.0 * std::numbers::pi);
}

double FitStiffString(std::span<const std::pair<int, double>> partials) {
    // Least squares of y = a + b m over the partials, y = (f_n / n)^2 and m = n^2.
    double sy = 0.0, sm = 0.0, smm = 0.0, smy = 0.0;
    double single = 0.0;
    for (const auto& [n, hz] : partials) {
        const double y = (hz / n) * (hz / n);
        const double m = static_cast<double>(n) * n;
        sy += y;
        sm += m;
        smm += m * m;
        smy += m * y;
        single = hz / n;
    }
    const auto count = static_cast<double>(partials.size());
    const double spread = count * smm - sm * sm;
    if (partials.size() < 2 || spread <= 0.0) {
        return single;
    }
    const double b = (count * smy - sm * sy) / spread;
    const double a = (sy - b * sm) / count;
    // A stretch outside what strings show means the fit read noise: the strongest partial
    // alone says more.
    if (b < 0.0 || b > a * 1e-3) {
        return partials[0].second / partials[0].first;
    }
    return std::sqrt(a + b);
}

}  // namespace pitch
