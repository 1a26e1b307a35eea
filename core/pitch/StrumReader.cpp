// How a strum is read
//
// A strum sounds all the open strings at once, and their partials fall on one another: in
// standard tuning E2's 4th partial is E4 itself and A2's 3rd lies 2 cents from it, E2's 3rd
// lies 2 cents from B3, B3's 4th on E4's 3rd, D3's 3rd on A2's 4th. The loudest peak near a
// string's note may be another string's partial, and a string that does not sound still
// has other strings' partials where its own would be. What is known is the tuning: each
// string's partials can only lie near n f_s sqrt((1 + B n^2) / (1 + B)) for its own f_s
// within SearchCents() of its target (Fletcher's stiff string). So every string gets a
// stiff-string model of its own, and the models are fitted together to the spectrum's
// peaks, each peak apportioned among the strings whose partials fall on it.
//
// The sound is decimated to about 6 kHz (Decimator; partials up to kHighestHz count) and,
// once mains hum has been found, the hum is taken out (HumCanceller). Every hop (43 ms) the
// newest kWindowSeconds (0.36 s: long enough to part two partials 2 / 0.36 = 5.6 Hz apart)
// are analysed:
//
// 1. Spectrum and peaks. A Hann-windowed FFT; the noise floor is a low quantile of the
//    power in wide bands (a strum fills the low bands with partials, so their median would
//    stand on the partials); peaks kPeakOverFloorDb above it are kept, interpolated on a
//    parabola of log power. A peak beside one kSideLobeDb stronger is its side lobe, and
//    peaks on a mains family (50 or 60 Hz and its multiples, with one at the mains
//    frequency itself) are hum until the canceller has caught it: neither counts.
// 2. Windows. Each string's partials are predicted from its reading (within kTrackCents)
//    or, until it has one, its target (within SearchCents()). A partial whose window meets
//    no other string's partial's window is clean: its peak, the strongest in the window, is
//    the string's own.
// 3. Anchored strings. A string with a strong clean partial 1, or two strong clean
//    partials among its first four, is read from those alone: partial 1 refined to the
//    maximum of |X(f)|^2 (Rife and Boorstyn) when it is strong and no more than
//    kWeakFundamentalDb below the string's other low partials (the long window keeps their
//    leakage off it, so a partial 1 far weaker than the single-note engine takes will do);
//    else partial 1 of the stiff-string fit over its strong clean partials
//    (weighted least squares of (f_n / n)^2 = c + d n^2, f1^2 = c + d, each partial
//    weighted n^2 times its power, B held near kPriorInharmonicity where the partials do
//    not settle it). A string whose clean partials are all empty does not sound.
// 4. What the anchored strings put under shared peaks. From its reading each anchored
//    string's shared partials are placed exactly, and given the power of the string's own
//    strongest clean partial within two of them, no more than the peak itself (Klapuri's
//    spectral smoothness: a string's partials' powers do not jump, so a peak far stronger
//    than its string's neighbouring partials holds another string's too).
// 5. The other strings (those with no clean low partial: E4 and B3 in standard tuning).
//    Each partial's window is searched for the peak with the most power left over once
//    the anchored strings' shares under it are taken away; a partial's weight in the fit
//    is n^2 times that left-over power times the square of its share of the peak, so a
//    partial that coincides with another string's counts for little and a clean one fully.
//    The string sounds when two of its first four partials are strong and at least
//    kLeastOwnShare its own; then partial 1 comes from the weighted stiff-string fit, and
//    its partials' shares are set aside for the strings read after it.
// 6. Tracking. A string's reading must agree within kMostJumpCents with the one before
//    (or, after a jump, with the next one) before it is reported; a string not heard for
//    kForgetHops hops is searched for around its target again. So the reader keeps
//    reading while the strings ring: a peg turned moves that string's reading, and the
//    next strum is read like the first.
//
// References: H. Fletcher, "Normal vibration frequencies of a stiff piano string", JASA 36
// (1964); D. C. Rife and R. R. Boorstyn, "Single-tone parameter estimation from
// discrete-time observations", IEEE Trans. Inf. Theory 20 (1974); A. P. Klapuri, "Multiple
// fundamental frequency estimation based on harmonicity and spectral smoothness", IEEE
// Trans. Speech and Audio Processing 11 (2003); B. Widrow et al., "Adaptive noise
// cancelling: principles and applications", Proc. IEEE 63 (1975).

#include "StrumReader.h"

#include "Decimator.h"
#include "HumCanceller.h"
#include "StrumFit.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace pitch {

namespace {

constexpr double kLeastRateHz = 8000.0;
constexpr double kMostRateHz = 384000.0;
constexpr double kLowestTargetHz = 30.0;
constexpr double kHighestTargetHz = 1500.0;
constexpr double kAnalysisRateFloorHz = 5500.0;
constexpr double kWindowSeconds = 0.36;
constexpr double kHopSeconds = 0.0427;
// The decimator passes 0.4 of the analysis rate.
constexpr double kHighestOfRate = 0.38;
constexpr double kHighestHz = 2300.0;
// Partials placed per string: enough that a low string's high partials, which fall in the
// windows of higher strings' partials, are accounted for.
constexpr int kMostPartials = 16;
constexpr int kFittedPartials = 8;
// A string read under others' partials (step 5) is fitted over its low partials only, each
// within kConsistentCents of where its strongest own partial puts it.
constexpr int kOverlappedFitPartials = 5;
constexpr double kConsistentCents = 12.0;
constexpr std::size_t kLanes = 8;

constexpr double kSearchCents = 60.0;
constexpr double kTrackCents = 25.0;
// Two partials closer than this many 1 / window are not told apart by the Hann window.
constexpr double kResolveBins = 2.0;

constexpr std::size_t kFloorBandBins = 64;
constexpr double kFloorQuantile = 0.25;
constexpr std::size_t kFloorHops = 4;
constexpr double kPeakOverFloorDb = 12.0;
constexpr double kSideLobeBins = 3.0;
constexpr double kSideLobeDb = 25.0;
constexpr std::size_t kMostPeaks = 160;
constexpr double kDynamicRangeDb = 50.0;

constexpr std::array<double, 2> kMainsHz = {50.0, 60.0};
constexpr double kHumToleranceHz = 1.0;
constexpr double kHumDriftRatio = 0.003;
// Hum's peaks are left out until the canceller, whose lines reach this harmonic, has
// caught them (a few of its time constants); after that a partial beside a hum line counts.
constexpr double kHumHarmonics = HumCanceller::kLines;
constexpr double kHumSettleSeconds = 4.0 * HumCanceller::kTimeConstantSeconds;

constexpr double kStrongDb = 20.0;
constexpr double kWeakFundamentalDb = 30.0;
constexpr double kMostSalienceDb = 50.0;
constexpr double kPriorInharmonicity = 5e-5;
constexpr double kMostInharmonicity = 5e-4;
constexpr std::size_t kLeastPartialsForB = 3;
constexpr double kPriorWeight = 0.3;
constexpr double kLeastOwnShare = 0.75;
constexpr int kLeastOwnPartials = 2;
constexpr int kOwnPartialsFrom = 4;  // they are sought among partials 1 .. this

constexpr double kMostJumpCents = 8.0;
constexpr int kForgetHops = 3;
constexpr double kSilenceRms = 1e-5;

struct FftwFree {
    void operator()(void* p) const noexcept { fftwf_free(p); }
};

struct Peak {
    double Hz = 0.0;
    double Power = 0.0;  // interpolated, of the Hann-windowed spectrum
    double Db = 0.0;     // above the noise floor
    bool Usable = true;  // neither a side lobe nor hum
};

double Cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

double Db(double ratio) {
    return 10.0 * std::log10(std::max(ratio, 1e-30));
}

using Partials = std::array<double, kMostPartials + 1>;  // index n, 0 unused
using Flags = std::array<bool, kMostPartials + 1>;
using PeakIndices = std::array<int, kMostPartials + 1>;

// One string's state: its target, what the tracking holds, and this hop's working.
struct StringState {
    double TargetHz = 0.0;
    // Tracking.
    bool Locked = false;
    double CurrentHz = 0.0;   // the reading predicted from, while locked
    double PreviousHz = 0.0;  // the last reported reading, 0 for none
    double PendingHz = 0.0;   // a reading waiting to be confirmed
    int Missed = 0;
    // This hop.
    int Count = 0;  // partials below the highest analysed frequency
    Partials Centre{};
    Partials Half{};
    Flags Clean{};
    PeakIndices Match{};
    Partials Power{};  // of the partial's peak, 0 for none
    Partials ExactHz{};
    double Inharmonicity = kPriorInharmonicity;  // this hop's, for placing its partials
    Partials Share{};  // the power this string puts under its shared partials' peaks
    bool Anchored = false;
    bool Placed = false;  // its shares are known (anchored, or read in step 5)
};

}  // namespace

struct StrumReader::Engine {
    double InputRateHz;
    Decimator Down;
    double RateHz;
    HumCanceller Hum;
    std::size_t WindowSamples;
    std::size_t HopSamples;
    std::size_t FftSize;
    double BinHz;
    double ResolveHz;
    double HighestHz;
    std::size_t StringCount;
    std::array<StringState, kMostStrumStrings> Strings{};

    std::vector<float> Ring;  // the newest WindowSamples samples, stored twice
    std::size_t RingWrite = 0;
    std::size_t Filled = 0;
    std::size_t SinceHop = 0;
    std::int64_t InputSamples = 0;
    std::size_t HopsToFloor = 0;
    std::int64_t HumSince = 0;  // when the canceller started, in input samples

    std::vector<float> Window;  // Hann, zero past its end for the lanes
    std::unique_ptr<float, FftwFree> FftIn;
    std::unique_ptr<fftwf_complex, FftwFree> FftOut;
    fftwf_plan Plan = nullptr;
    std::vector<double> Power;
    std::vector<double> Floor;
    std::vector<double> BandScratch;
    std::vector<double> BandFloor;
    std::vector<Peak> Peaks;
    std::vector<strum::PartialFix> Fixes;

    bool Ready = false;
    StrumReading Last;

    Engine(double rateHz, std::span<const double> targets);
    ~Engine();
    void Reset();
    bool Put(float sample);
    void Analyse();
    const float* Newest() const { return Ring.data() + RingWrite; }
    void MeasureFloor(std::size_t bins);
    void FindPeaks(std::size_t bins);
    void MarkHum();
    void Predict();
    int StrongestIn(double fromHz, double toHz) const;
    double Refine(int peak) const;
    double ReadAnchored(StringState& s);
    void PlaceShares(StringState& s, double f1Hz);
    double ReadOverlapped(StringState& s, double& confidence);
    void Report(std::size_t index, double hz, double confidence);
};

StrumReader::Engine::Engine(double rateHz, std::span<const double> targets)
    : InputRateHz(rateHz),
      Down(static_cast<int>(std::max(1.0, std::floor(rateHz / kAnalysisRateFloorHz)))),
      RateHz(rateHz / Down.Factor()),
      Hum(RateHz),
      WindowSamples(static_cast<std::size_t>(std::lround(kWindowSeconds * RateHz))),
      HopSamples(static_cast<std::size_t>(std::lround(kHopSeconds * RateHz))),
      StringCount(targets.size()) {
    FftSize = 1;
    while (FftSize < WindowSamples + WindowSamples / 2) {
        FftSize *= 2;
    }
    BinHz = RateHz / static_cast<double>(FftSize);
    ResolveHz = kResolveBins * RateHz / static_cast<double>(WindowSamples);
    HighestHz = std::min(kHighestHz, kHighestOfRate * RateHz);
    for (std::size_t s = 0; s < StringCount; ++s) {
        Strings[s].TargetHz = targets[s];
    }
    Ring.assign(2 * WindowSamples + kLanes, 0.0f);
    Window.assign(WindowSamples + kLanes, 0.0f);
    for (std::size_t i = 0; i < WindowSamples; ++i) {
        Window[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) /
                                 static_cast<double>(WindowSamples)));
    }
    FftIn.reset(fftwf_alloc_real(FftSize));
    FftOut.reset(fftwf_alloc_complex(FftSize / 2 + 1));
    if (!FftIn || !FftOut) {
        throw std::bad_alloc();
    }
    Plan =
        fftwf_plan_dft_r2c_1d(static_cast<int>(FftSize), FftIn.get(), FftOut.get(), FFTW_ESTIMATE);
    if (!Plan) {
        throw std::bad_alloc();
    }
    const std::size_t bins = FftSize / 2 + 1;
    Power.resize(bins);
    Floor.resize(bins);
    BandScratch.resize(kFloorBandBins);
    BandFloor.resize(bins / kFloorBandBins + 2);
    Peaks.reserve(kMostPeaks);
    Fixes.reserve(kMostPartials);
    Reset();
}

StrumReader::Engine::~Engine() {
    if (Plan) {
        fftwf_destroy_plan(Plan);
    }
}

void StrumReader::Engine::Reset() {
    Down.Reset();
    Hum.Reset();
    std::fill(Ring.begin(), Ring.end(), 0.0f);
    RingWrite = 0;
    Filled = 0;
    SinceHop = 0;
    InputSamples = 0;
    HopsToFloor = 0;
    HumSince = 0;
    for (std::size_t s = 0; s < StringCount; ++s) {
        const double target = Strings[s].TargetHz;
        Strings[s] = StringState{};
        Strings[s].TargetHz = target;
    }
    Ready = false;
    Last = StrumReading{};
}

bool StrumReader::Engine::Put(float sample) {
    ++InputSamples;
    float out = 0.0f;
    if (!Down.Put(std::isfinite(sample) ? sample : 0.0f, out)) {
        return false;
    }
    out = Hum.Cancel(out);
    Ring[RingWrite] = out;
    Ring[RingWrite + WindowSamples] = out;
    RingWrite = RingWrite + 1 == WindowSamples ? 0 : RingWrite + 1;
    Filled = std::min(Filled + 1, WindowSamples);
    if (++SinceHop < HopSamples) {
        return false;
    }
    SinceHop = 0;
    Analyse();
    return true;
}

void StrumReader::Engine::MeasureFloor(std::size_t bins) {
    const std::size_t bands = (bins + kFloorBandBins - 1) / kFloorBandBins;
    for (std::size_t b = 0; b < bands; ++b) {
        const std::size_t from = b * kFloorBandBins;
        const std::size_t to = std::min(bins, from + kFloorBandBins);
        std::copy(Power.begin() + static_cast<std::ptrdiff_t>(from),
                  Power.begin() + static_cast<std::ptrdiff_t>(to), BandScratch.begin());
        const auto at = BandScratch.begin() + static_cast<std::ptrdiff_t>(
                                                  kFloorQuantile * static_cast<double>(to - from));
        std::nth_element(BandScratch.begin(), at,
                         BandScratch.begin() + static_cast<std::ptrdiff_t>(to - from));
        BandFloor[b] = std::max(*at, 1e-30);
    }
    for (std::size_t k = 0; k < bins; ++k) {
        const double at = (static_cast<double>(k) + 0.5) / kFloorBandBins - 0.5;
        const std::size_t b =
            static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(bands) - 1.0));
        const std::size_t c = std::min(b + 1, bands - 1);
        const double f = std::clamp(at - static_cast<double>(b), 0.0, 1.0);
        Floor[k] = (1.0 - f) * BandFloor[b] + f * BandFloor[c];
    }
}

void StrumReader::Engine::FindPeaks(std::size_t bins) {
    if (HopsToFloor-- == 0) {
        HopsToFloor = kFloorHops - 1;
        MeasureFloor(bins);
    }
    Peaks.clear();
    const double lowestHz = kLowestTargetHz * 0.9;
    const std::size_t lowest = std::max<std::size_t>(2, static_cast<std::size_t>(lowestHz / BinHz));
    const std::size_t highest = std::min(bins - 2, static_cast<std::size_t>(HighestHz / BinHz));
    const double over = std::pow(10.0, kPeakOverFloorDb / 10.0);
    for (std::size_t k = lowest; k <= highest; ++k) {
        const double p = Power[k];
        if (!(p > Power[k - 1] && p >= Power[k + 1] && p > Floor[k] * over)) {
            continue;
        }
        const double a = std::log(std::max(Power[k - 1], p * 1e-9));
        const double b = std::log(p);
        const double c = std::log(std::max(Power[k + 1], p * 1e-9));
        const double denominator = a - 2.0 * b + c;
        const double delta =
            denominator < 0.0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
        Peak peak;
        peak.Hz = (static_cast<double>(k) + delta) * BinHz;
        peak.Power = std::exp(b - 0.25 * (a - c) * delta);
        peak.Db = Db(peak.Power / Floor[k]);
        if (Peaks.size() == kMostPeaks) {
            auto weakest =
                std::min_element(Peaks.begin(), Peaks.end(),
                                 [](const Peak& x, const Peak& y) { return x.Db < y.Db; });
            if (weakest->Db >= peak.Db) {
                continue;
            }
            *weakest = peak;
        } else {
            Peaks.push_back(peak);
        }
    }
    // The window's far side lobes stand above the floor of a sound with no noise at all;
    // nothing far below the strongest peak counts.
    double strongest = 0.0;
    for (const Peak& peak : Peaks) {
        strongest = std::max(strongest, peak.Power);
    }
    const double least = strongest * std::pow(10.0, -kDynamicRangeDb / 10.0);
    for (Peak& peak : Peaks) {
        peak.Usable = peak.Power >= least;
    }
    std::sort(Peaks.begin(), Peaks.end(), [](const Peak& x, const Peak& y) { return x.Hz < y.Hz; });
    const double near = kSideLobeBins * RateHz / static_cast<double>(WindowSamples);
    std::size_t from = 0;
    for (std::size_t i = 0; i < Peaks.size(); ++i) {
        while (Peaks[from].Hz < Peaks[i].Hz - near) {
            ++from;
        }
        for (std::size_t j = from; j < Peaks.size() && Peaks[j].Hz <= Peaks[i].Hz + near; ++j) {
            if (Peaks[j].Db - Peaks[i].Db >= kSideLobeDb) {
                Peaks[i].Usable = false;
                break;
            }
        }
    }
}

void StrumReader::Engine::MarkHum() {
    const auto peakNear = [this](double hz, double tolerance) {
        return std::any_of(Peaks.begin(), Peaks.end(),
                           [&](const Peak& peak) { return std::abs(peak.Hz - hz) <= tolerance; });
    };
    for (const double mainsHz : kMainsHz) {
        const auto tolerance = [&](double n) {
            return kHumToleranceHz + kHumDriftRatio * n * mainsHz;
        };
        if (!peakNear(mainsHz, tolerance(1.0))) {
            continue;
        }
        int found = 0;
        for (int n = 2; n <= 6; ++n) {
            found += peakNear(n * mainsHz, tolerance(n)) ? 1 : 0;
        }
        if (found < 2) {
            continue;
        }
        if (!Hum.Active()) {
            Hum.Start(mainsHz);
            HumSince = InputSamples;
        }
        if (static_cast<double>(InputSamples - HumSince) > kHumSettleSeconds * InputRateHz) {
            continue;
        }
        for (Peak& peak : Peaks) {
            const double n = std::round(peak.Hz / mainsHz);
            if (n >= 1.0 && n <= kHumHarmonics && std::abs(peak.Hz - n * mainsHz) <= tolerance(n)) {
                peak.Usable = false;
            }
        }
    }
}

int StrumReader::Engine::StrongestIn(double fromHz, double toHz) const {
    const auto first = std::lower_bound(Peaks.begin(), Peaks.end(), fromHz,
                                        [](const Peak& p, double hz) { return p.Hz < hz; });
    int best = -1;
    for (auto it = first; it != Peaks.end() && it->Hz <= toHz; ++it) {
        if (it->Usable && (best < 0 || it->Power > Peaks[static_cast<std::size_t>(best)].Power)) {
            best = static_cast<int>(it - Peaks.begin());
        }
    }
    return best;
}

double StrumReader::Engine::Refine(int peak) const {
    return strum::RefineHz(std::span<const float>(Newest(), WindowSamples + kLanes),
                           std::span<const float>(Window.data(), WindowSamples), RateHz,
                           Peaks[static_cast<std::size_t>(peak)].Hz, ResolveHz / 2.0);
}

void StrumReader::Engine::Predict() {
    for (std::size_t i = 0; i < StringCount; ++i) {
        StringState& s = Strings[i];
        const double f1 = s.Locked ? s.CurrentHz : s.TargetHz;
        const double ratio = std::exp2((s.Locked ? kTrackCents : kSearchCents) / 1200.0) - 1.0;
        s.Count = 0;
        for (int n = 1; n <= kMostPartials; ++n) {
            const double hz = strum::PartialHz(f1, kPriorInharmonicity, n);
            if (hz * (1.0 + ratio) > HighestHz) {
                break;
            }
            s.Count = n;
            s.Centre[static_cast<std::size_t>(n)] = hz;
            s.Half[static_cast<std::size_t>(n)] = hz * ratio + ResolveHz / 2.0;
        }
        s.Clean.fill(false);
        s.Match.fill(-1);
        s.Power.fill(0.0);
        s.Share.fill(0.0);
        s.ExactHz.fill(0.0);
        s.Anchored = false;
        s.Placed = false;
    }
    for (std::size_t i = 0; i < StringCount; ++i) {
        StringState& s = Strings[i];
        for (int n = 1; n <= s.Count; ++n) {
            const auto un = static_cast<std::size_t>(n);
            bool clean = true;
            for (std::size_t j = 0; j < StringCount && clean; ++j) {
                if (j == i) {
                    continue;
                }
                const StringState& t = Strings[j];
                for (int m = 1; m <= t.Count; ++m) {
                    const auto um = static_cast<std::size_t>(m);
                    if (std::abs(s.Centre[un] - t.Centre[um]) < s.Half[un] + t.Half[um]) {
                        clean = false;
                        break;
                    }
                }
            }
            s.Clean[un] = clean;
            if (clean) {
                s.Match[un] = StrongestIn(s.Centre[un] - s.Half[un], s.Centre[un] + s.Half[un]);
                if (s.Match[un] >= 0) {
                    s.Power[un] = Peaks[static_cast<std::size_t>(s.Match[un])].Power;
                }
            }
        }
    }
}

// Step 3: partial 1 of a string from its clean partials alone.
double StrumReader::Engine::ReadAnchored(StringState& s) {
    const auto dbOf = [&](int n) {
        const int peak = s.Match[static_cast<std::size_t>(n)];
        return peak >= 0 ? Peaks[static_cast<std::size_t>(peak)].Db : -1e9;
    };
    double strongestLowDb = -1e9;
    for (int n = 2; n <= std::min(4, s.Count); ++n) {
        if (s.Clean[static_cast<std::size_t>(n)]) {
            strongestLowDb = std::max(strongestLowDb, dbOf(n));
        }
    }
    Fixes.clear();
    for (int n = 1; n <= std::min(s.Count, kFittedPartials); ++n) {
        if (s.Clean[static_cast<std::size_t>(n)] && dbOf(n) >= kStrongDb) {
            const double db = std::min(dbOf(n), kMostSalienceDb);
            Fixes.push_back({n, Refine(s.Match[static_cast<std::size_t>(n)]),
                             n * n * std::pow(10.0, db / 10.0)});
        }
    }
    s.Inharmonicity = kPriorInharmonicity;
    const double fitted =
        strum::FitFundamentalHz(Fixes, kPriorInharmonicity, kPriorWeight, &s.Inharmonicity);
    // B from fewer partials than kLeastPartialsForB is mostly the onset's pull.
    s.Inharmonicity = Fixes.size() >= kLeastPartialsForB
                          ? std::clamp(s.Inharmonicity, 0.0, kMostInharmonicity)
                          : kPriorInharmonicity;
    if (s.Clean[1] && dbOf(1) >= kStrongDb && dbOf(1) >= strongestLowDb - kWeakFundamentalDb) {
        return Fixes.empty() || Fixes.front().N != 1 ? Refine(s.Match[1]) : Fixes.front().Hz;
    }
    return fitted;
}

// Step 4: where an anchored string's shared partials lie, and how much of their peaks is its.
void StrumReader::Engine::PlaceShares(StringState& s, double f1Hz) {
    for (int n = 1; n <= s.Count; ++n) {
        const auto un = static_cast<std::size_t>(n);
        s.ExactHz[un] = strum::PartialHz(f1Hz, s.Inharmonicity, n);
        if (!s.Clean[un]) {
            const int peak =
                StrongestIn(s.ExactHz[un] - ResolveHz / 2.0, s.ExactHz[un] + ResolveHz / 2.0);
            s.Power[un] = peak >= 0 ? Peaks[static_cast<std::size_t>(peak)].Power : 0.0;
        }
    }
    for (int n = 1; n <= s.Count; ++n) {
        const auto un = static_cast<std::size_t>(n);
        s.Share[un] = s.Clean[un] ? s.Power[un] : strum::SmoothPower(s.Power, s.Clean, n);
    }
    s.Placed = true;
}

// Step 5: a string whose low partials all lie under other strings'.
double StrumReader::Engine::ReadOverlapped(StringState& s, double& confidence) {
    Partials own{};
    Partials share{};
    PeakIndices chosen{};
    chosen.fill(-1);
    for (int n = 1; n <= s.Count; ++n) {
        const auto un = static_cast<std::size_t>(n);
        const auto first = std::lower_bound(Peaks.begin(), Peaks.end(), s.Centre[un] - s.Half[un],
                                            [](const Peak& p, double hz) { return p.Hz < hz; });
        for (auto it = first; it != Peaks.end() && it->Hz <= s.Centre[un] + s.Half[un]; ++it) {
            if (!it->Usable) {
                continue;
            }
            double explained = 0.0;
            for (std::size_t j = 0; j < StringCount; ++j) {
                const StringState& t = Strings[j];
                if (&t == &s || !t.Placed) {
                    continue;
                }
                for (int m = 1; m <= t.Count; ++m) {
                    const auto um = static_cast<std::size_t>(m);
                    if (std::abs(t.ExactHz[um] - it->Hz) <= ResolveHz / 2.0) {
                        explained += t.Share[um];
                    }
                }
            }
            const double left = std::max(0.0, it->Power - explained);
            if (chosen[un] < 0 || left > own[un]) {
                chosen[un] = static_cast<int>(it - Peaks.begin());
                own[un] = left;
                share[un] = left / it->Power;
            }
        }
    }
    // Its own sound must show on partial 1 or 2 and one more of the first few.
    const auto ownDbOf = [&](int n) {
        const auto un = static_cast<std::size_t>(n);
        if (chosen[un] < 0 || own[un] <= 0.0) {
            return -1e9;
        }
        const Peak& peak = Peaks[static_cast<std::size_t>(chosen[un])];
        return Db(own[un] / Floor[static_cast<std::size_t>(peak.Hz / BinHz)]);
    };
    int ownPartials = 0;
    bool ownLow = false;
    for (int n = 1; n <= std::min(kOwnPartialsFrom, s.Count); ++n) {
        if (share[static_cast<std::size_t>(n)] >= kLeastOwnShare && ownDbOf(n) >= kStrongDb) {
            ++ownPartials;
            ownLow = ownLow || n <= 2;
        }
    }
    if (ownPartials < kLeastOwnPartials || !ownLow) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    Partials weight{};
    int reference = 0;
    for (int n = 1; n <= std::min(s.Count, kOverlappedFitPartials); ++n) {
        const auto un = static_cast<std::size_t>(n);
        const double ownDb = std::min(ownDbOf(n), kMostSalienceDb);
        if (ownDb < kPeakOverFloorDb) {
            continue;
        }
        weight[un] = n * n * std::pow(10.0, ownDb / 10.0) * share[un] * share[un];
        // The reference is partial 1 or 2, whichever is more the string's own.
        if (n <= 2 && share[un] >= kLeastOwnShare &&
            (reference == 0 || weight[un] / (n * n) > weight[static_cast<std::size_t>(reference)] /
                                                          (reference * reference))) {
            reference = n;
        }
    }
    if (reference == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double referenceHz = Refine(chosen[static_cast<std::size_t>(reference)]);
    const double f1Guess = referenceHz / strum::PartialHz(1.0, kPriorInharmonicity, reference);
    Fixes.clear();
    double shareSum = 0.0;
    double weightSum = 0.0;
    for (int n = 1; n <= std::min(s.Count, kOverlappedFitPartials); ++n) {
        const auto un = static_cast<std::size_t>(n);
        if (!(weight[un] > 0.0)) {
            continue;
        }
        const double hz = n == reference ? referenceHz : Refine(chosen[un]);
        if (std::abs(Cents(hz, strum::PartialHz(f1Guess, kPriorInharmonicity, n))) >
            kConsistentCents) {
            continue;
        }
        Fixes.push_back({n, hz, weight[un]});
        shareSum += share[un] * weight[un];
        weightSum += weight[un];
    }
    const double f1 = strum::FitFundamentalHz(Fixes, kPriorInharmonicity, kPriorWeight);
    confidence = weightSum > 0.0 ? shareSum / weightSum : 0.0;
    if (std::isfinite(f1)) {
        // Its partials' power is its own from now on, for the strings read after it.
        for (int n = 1; n <= s.Count; ++n) {
            const auto un = static_cast<std::size_t>(n);
            s.ExactHz[un] = strum::PartialHz(f1, kPriorInharmonicity, n);
            s.Share[un] = own[un];
        }
        s.Placed = true;
    }
    return f1;
}

void StrumReader::Engine::Report(std::size_t index, double hz, double confidence) {
    StringState& s = Strings[index];
    StringPitch& out = Last.Strings[index];
    out = StringPitch{};
    if (!(std::isfinite(hz) && std::abs(Cents(hz, s.TargetHz)) <= kSearchCents)) {
        s.PendingHz = 0.0;
        if (++s.Missed >= kForgetHops) {
            s.Locked = false;
            s.PreviousHz = 0.0;
        }
        return;
    }
    s.Missed = 0;
    const bool sameAsBefore =
        s.PreviousHz > 0.0 && std::abs(Cents(hz, s.PreviousHz)) <= kMostJumpCents;
    const bool confirmed = s.PendingHz > 0.0 && std::abs(Cents(hz, s.PendingHz)) <= kMostJumpCents;
    s.PendingHz = hz;
    if (!sameAsBefore && !confirmed) {
        return;
    }
    s.PreviousHz = hz;
    s.CurrentHz = hz;
    s.Locked = true;
    out.FrequencyHz = hz;
    out.Confidence = std::clamp(confidence, 0.0, 1.0);
}

void StrumReader::Engine::Analyse() {
    Ready = true;
    Last.TimeSeconds = static_cast<double>(InputSamples) / InputRateHz;
    if (Filled < WindowSamples) {
        return;
    }
    const float* x = Newest();
    double energy = 0.0;
    for (std::size_t i = 0; i < WindowSamples; ++i) {
        energy += static_cast<double>(x[i]) * x[i];
    }
    if (std::sqrt(energy / static_cast<double>(WindowSamples)) < kSilenceRms) {
        for (std::size_t i = 0; i < StringCount; ++i) {
            Report(i, std::numeric_limits<double>::quiet_NaN(), 0.0);
        }
        return;
    }
    float* in = FftIn.get();
    for (std::size_t i = 0; i < WindowSamples; ++i) {
        in[i] = Window[i] * x[i];
    }
    std::fill(in + WindowSamples, in + FftSize, 0.0f);
    fftwf_execute(Plan);
    const fftwf_complex* out = FftOut.get();
    const std::size_t bins =
        std::min(Power.size(), static_cast<std::size_t>(HighestHz / BinHz) + 2);
    for (std::size_t k = 0; k < bins; ++k) {
        Power[k] =
            static_cast<double>(out[k][0]) * out[k][0] + static_cast<double>(out[k][1]) * out[k][1];
    }
    FindPeaks(bins);
    MarkHum();
    Predict();

    std::array<double, kMostStrumStrings> hz{};
    std::array<double, kMostStrumStrings> confidence{};
    hz.fill(std::numeric_limits<double>::quiet_NaN());
    std::array<bool, kMostStrumStrings> overlapped{};
    for (std::size_t i = 0; i < StringCount; ++i) {
        StringState& s = Strings[i];
        int strongClean = 0;
        bool cleanLow = false;
        for (int n = 1; n <= std::min(kOwnPartialsFrom, s.Count); ++n) {
            const auto un = static_cast<std::size_t>(n);
            cleanLow = cleanLow || (s.Clean[un] && n <= 3);
            strongClean += s.Clean[un] && s.Match[un] >= 0 &&
                           Peaks[static_cast<std::size_t>(s.Match[un])].Db >= kStrongDb;
        }
        const bool strongFirst = s.Clean[1] && s.Match[1] >= 0 &&
                                 Peaks[static_cast<std::size_t>(s.Match[1])].Db >= kStrongDb;
        if (strongFirst || strongClean >= 2) {
            const double f1 = ReadAnchored(s);
            if (std::isfinite(f1)) {
                s.Anchored = true;
                hz[i] = f1;
                confidence[i] = 1.0;
                PlaceShares(s, f1);
            }
        } else {
            // A string whose clean low partials are all silent does not sound.
            overlapped[i] = !cleanLow || strongClean >= 1;
        }
    }
    for (std::size_t i = 0; i < StringCount; ++i) {
        if (overlapped[i]) {
            hz[i] = ReadOverlapped(Strings[i], confidence[i]);
        }
    }
    for (std::size_t i = 0; i < StringCount; ++i) {
        Report(i, hz[i], confidence[i]);
    }
}

StrumReader::StrumReader(double sampleRateHz, std::span<const double> targetsHz) {
    if (!(sampleRateHz >= kLeastRateHz && sampleRateHz <= kMostRateHz)) {
        throw std::invalid_argument("sample rate out of range");
    }
    if (targetsHz.empty() || targetsHz.size() > kMostStrumStrings ||
        !std::all_of(targetsHz.begin(), targetsHz.end(),
                     [](double hz) { return hz >= kLowestTargetHz && hz <= kHighestTargetHz; })) {
        throw std::invalid_argument("strings out of range");
    }
    FEngine = std::make_unique<Engine>(sampleRateHz, targetsHz);
}

StrumReader::~StrumReader() = default;

std::size_t StrumReader::Take(std::span<const float> samples) noexcept {
    std::size_t used = 0;
    while (used < samples.size()) {
        if (FEngine->Put(samples[used++])) {
            break;
        }
    }
    return used;
}

bool StrumReader::ReadingReady() noexcept {
    const bool ready = FEngine->Ready;
    FEngine->Ready = false;
    return ready;
}

const StrumReading& StrumReader::LastReading() const noexcept {
    return FEngine->Last;
}

void StrumReader::Reset() noexcept {
    FEngine->Reset();
}

std::size_t StrumReader::Strings() const noexcept {
    return FEngine->StringCount;
}

double StrumReader::HopSeconds() const noexcept {
    return static_cast<double>(FEngine->HopSamples) / FEngine->RateHz;
}

double StrumReader::WindowSeconds() const noexcept {
    return static_cast<double>(FEngine->WindowSamples) / FEngine->RateHz;
}

double StrumReader::SearchCents() noexcept {
    return kSearchCents;
}

}  // namespace pitch
