// How the pitch is found
//
// The input is low-passed and decimated by a whole factor to about 11-16 kHz (Decimator).
// Every hop (about 43 ms) the newest window of 0.17 s (8192 samples at 48 kHz) is analysed:
//
// 1. Spectrum. A Hann-windowed FFT, zero-padded twice. The noise floor is the median power
//    of bands of bins, interpolated between the bands' centres, so white, pink or no noise
//    alike leave only the sound's peaks standing out (measured every kFloorHops hops: it
//    moves slowly). Peaks more than kPeakOverFloorDb above the floor are kept, their
//    frequency and level interpolated on a parabola of log power; a peak just beside one
//    kSideLobeDb stronger is that one's side lobe and counts for nothing.
// 2. Mains hum. When peaks sit at 50 Hz (or 60 Hz) and at two more of its first multiples,
//    an adaptive line canceller (HumCanceller) starts taking that family out of the signal
//    before the analysis, and until it has caught the hum, the peaks on the family's
//    multiples up to kHumHarmonics are left out of the vote below: hum is a perfect
//    harmonic series and would otherwise win it, and a hum line beside a partial would pull
//    the partial's frequency.
// 3. Candidates. Each strong peak divided by 1..kMostSubharmonics is a candidate
//    fundamental between kLowestHz and kHighestHz. A candidate scores the salience (dB above
//    the floor, capped) of the peaks found at its first kScoredPartials partials, each
//    weighted 1/sqrt(n) (Hermes' subharmonic summation, with the stiff string's stretch
//    f_n = n f1 sqrt((1 + B n^2) / (1 + B)) allowed for up to B = kMostInharmonicity).
//    Against it count partials missing below its highest one found (a note an octave too
//    low finds only every second partial) and peaks between its partials that it leaves
//    unexplained (a note an octave too high leaves out partials 3, 5, 7, ... of the true
//    one, and a real low string's partial 1 is often weak). When the tuning's target notes
//    are given, candidates within kTargetReachCents of one score a little more; the
//    previous reading's note does too, so a reading does not flicker between candidates of
//    equal standing.
// 4. Trust. The winner must score kLeastScore, stand out from the best candidate on
//    another note by kLeastConfidence, and a reading more than kMostJumpCents from the last
//    one (a new note, or a glitch) must be said again by the next hop before it is
//    reported. Otherwise the reading is "no reading": a guess is worse than none.
// 5. Partial 1. The reading is the fundamental itself, so a stiff string's sharp upper
//    partials do not pull it sharp. When partial 1 stands kStrongPartialDb above the floor
//    and no more than kWeakFundamentalDb below partials 2 .. 4, its frequency is the
//    maximum of the windowed signal's Fourier transform |X(f)|^2, reached by one Newton step
//    from the interpolated peak on sums over the window (Rife and Boorstyn's maximum
//    likelihood estimator; a real envelope, a decaying pluck's too, leaves |X| symmetric
//    about the partial's frequency, so decay does not bias it). The window is Hann squared,
//    whose side lobes fall fast enough that the other partials do not pull the maximum, or,
//    for a partial with no other peak of note within kQuietSpacingBins, a sine window, which
//    loses least to noise (1.22 times the Cramer-Rao bound on the spread, against 1.53 for
//    Hann and 2.1 for Hann squared). When partial 1 is weak, the strongest partials are
//    refined the same way and f1 follows from the stiff-string model by least squares:
//    (f_n / n)^2 = f1^2 (1 + B n^2) / (1 + B) is linear in n^2, and
//    f1^2 is the sum of its two coefficients.
// 6. The partials together. A real string's partials beat, each at its own rate, so partial
//    1 alone wanders by a few cents while the string's pitch holds (sampled guitar notes
//    show up to 10 cents); a change of the string's pitch moves every partial at once.
//    Once a note's window holds only the note, each strong partial's cents from n f1 are
//    learnt over kSharedHops hops (the mean holds the stiff string's stretch), and from
//    then on the reading is f1 moved by the median of the partials' departures from their
//    learnt offsets, partial 1's own (0) among them: one partial beating does not move the
//    reading, the string's pitch does. Partials that keep their ratios, as any synthetic
//    string's do, depart by 0, and the reading is partial 1 exactly. Before that, while the
//    window still holds the onset, which pulls each partial differently, the reading is the
//    stiff-string fit of step 5 over the strongest partials, partial 1 among them: on low
//    strings partial 1 alone is pulled by several cents there. A synthetic string fits its
//    model exactly, so this reading too is partial 1.
//
// References: D. J. Hermes, "Measurement of pitch by subharmonic summation", JASA 83 (1988);
// D. C. Rife and R. R. Boorstyn, "Single-tone parameter estimation from discrete-time
// observations", IEEE Trans. Inf. Theory 20 (1974); H. Fletcher, "Normal vibration
// frequencies of a stiff piano string", JASA 36 (1964); B. Widrow et al., "Adaptive noise
// cancelling: principles and applications", Proc. IEEE 63 (1975).

#include "PitchTracker.h"

#include "Decimator.h"
#include "HumCanceller.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace pitch {

namespace {

constexpr double kLeastRateHz = 8000.0;
constexpr double kMostRateHz = 384000.0;
constexpr double kAnalysisRateFloorHz = 11000.0;
constexpr double kWindowSeconds = 0.17;
constexpr double kHopSeconds = 0.0427;
constexpr double kHighestAnalysedHz = 4600.0;

constexpr double kLowestHz = 55.0;
constexpr double kHighestHz = 1100.0;

constexpr std::size_t kFloorBandBins = 48;
constexpr std::size_t kFloorHops = 4;
constexpr double kPeakOverFloorDb = 12.0;
constexpr double kMostSalienceDb = 50.0;
// A peak loses this many dB of salience for each dB it lies below the strongest: a faint
// series (a string ringing along far below) must not outvote the sound itself.
constexpr double kBelowStrongestWeight = 1.5;
// Hann side lobes: -31 dB at 2.5 bins and falling; real partials that close are not resolved.
constexpr double kSideLobeBins = 4.0;
constexpr double kSideLobeDb = 20.0;
constexpr std::size_t kMostPeaks = 96;
constexpr std::size_t kCandidatePeaks = 10;
constexpr int kMostSubharmonics = 8;
constexpr double kSameCandidateRatio = 0.002;
constexpr int kScoredPartials = 12;
constexpr double kMostInharmonicity = 2e-4;
constexpr double kPartialToleranceRatio = 0.006;
constexpr double kPartialToleranceBins = 1.5;
constexpr double kMissingPartialPenalty = 0.5;
constexpr double kUnexplainedPenalty = 1.0;
constexpr double kUnexplainedFrom = 0.75;

constexpr std::array<double, 2> kMainsHz = {50.0, 60.0};
constexpr double kHumToleranceHz = 1.0;
constexpr double kHumDriftRatio = 0.003;
// Hum is flagged up to this harmonic; above it the string's partials are worth more.
constexpr double kHumHarmonics = 10.0;

constexpr double kTargetReachCents = 150.0;
constexpr double kTargetBonus = 0.25;
constexpr double kPreviousNoteBonus = 0.15;
constexpr double kLeastScore = 20.0;
constexpr double kLeastConfidence = 0.12;
constexpr double kSameNoteCents = 50.0;
constexpr double kMostJumpCents = 8.0;
constexpr double kSilenceRms = 1e-5;

constexpr double kStrongPartialDb = 20.0;
constexpr double kWeakFundamentalDb = 10.0;
constexpr int kMostFittedPartials = 4;
constexpr int kHighestFittedPartial = 8;
constexpr int kNewtonSteps = 1;
constexpr std::size_t kRotorLanes = 8;
constexpr double kQuietSpacingBins = 30.0;
constexpr double kQuietLeakDb = 40.0;
// Peaks of noise reach about 20 dB above the median floor; tones that leak stand higher.
constexpr double kLeakingPeakDb = 25.0;
constexpr int kHighestSharedPartial = 8;
// The partials' offsets are learnt over kSharedHops hops once the window holds only the
// note (from its kSharedFromHop-th reading on: the first windows still hold the onset,
// which pulls each partial differently), then held: a string keeps its partials' ratios.
constexpr int kSharedFromHop = 6;
constexpr int kSharedHops = 32;
constexpr double kMostSharedCents = 30.0;

struct FftwFree {
    void operator()(void* p) const noexcept { fftwf_free(p); }
};

struct Peak {
    double Hz = 0.0;
    double Db = 0.0;        // level above the noise floor
    double Salience = 0.0;  // what it adds to a candidate's score
    bool Hum = false;
};

struct Candidate {
    double Hz = 0.0;
    double Score = 0.0;
};

double Cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

// Whether a and b lie within a ratio of each other (a cents test without a logarithm).
bool Within(double a, double b, double ratio) {
    return a <= b * ratio && b <= a * ratio;
}

const double kTargetReachRatio = std::exp2(kTargetReachCents / 1200.0);
const double kSameNoteRatio = std::exp2(kSameNoteCents / 1200.0);

// 1 / sqrt(n), the weight of partial n in a candidate's score.
const std::array<double, kScoredPartials + 1> kPartialWeights = [] {
    std::array<double, kScoredPartials + 1> weights{};
    for (int n = 1; n <= kScoredPartials; ++n) {
        weights[static_cast<std::size_t>(n)] = 1.0 / std::sqrt(static_cast<double>(n));
    }
    return weights;
}();

}  // namespace

struct PitchTracker::Engine {
    double InputRateHz;
    Decimator Down;
    double RateHz;  // of the analysis
    HumCanceller Hum;
    std::size_t WindowSamples;
    std::size_t HopSamples;
    std::size_t FftSize;
    double BinHz;
    std::vector<double> Targets;

    std::vector<float> Ring;  // the newest WindowSamples analysis samples, stored twice
    std::size_t RingWrite = 0;
    std::size_t Filled = 0;
    std::size_t SinceHop = 0;
    std::int64_t InputSamples = 0;

    std::vector<float> Window;       // Hann, for the spectrum
    std::vector<float> SharpWindow;  // Hann squared, for partials well above the noise
    std::vector<float> QuietWindow;  // sine, for partials near the noise
    std::unique_ptr<float, FftwFree> FftIn;
    std::unique_ptr<fftwf_complex, FftwFree> FftOut;
    fftwf_plan Plan = nullptr;
    std::vector<double> Power;
    std::vector<double> Floor;
    std::vector<double> BandScratch;
    std::vector<double> BandFloor;
    std::vector<Peak> Peaks;
    std::vector<Candidate> Candidates;
    std::array<int, kScoredPartials + 1> Matched{};       // peak index per partial, -1 for none
    std::array<double, kScoredPartials + 1> RefinedHz{};  // per partial this hop, 0 for not yet
    // Per partial: the mean of its cents from partial 1 (as n f1) over the note so far.
    std::array<double, kScoredPartials + 1> OffsetCents{};
    std::array<int, kScoredPartials + 1> OffsetHops{};
    double OffsetNoteHz = 0.0;  // the note the offsets belong to, 0 for none
    int NoteHops = 0;           // readings of that note so far

    std::size_t HopsToFloor = 0;
    double PreviousHz = 0.0;  // the note last reported, 0 for none
    double PendingHz = 0.0;   // a new note waiting for its second hop
    bool Ready = false;
    Reading Last;

    Engine(double rateHz, std::span<const double> targets);
    ~Engine();

    void Reset();
    bool Put(float sample);
    void Analyse();
    const float* Newest() const { return Ring.data() + RingWrite; }
    void MeasureFloor(std::size_t bins, std::size_t bands);
    void FindPeaks();
    void MarkHum();
    double Score(double f0, bool keep);
    double Refine(const Peak& peak) const;
    double RefinePartial(int n);
    double Fundamental(double f0);
    double Fitted(double f0);
    double Shared(double f0, double f1);
};

PitchTracker::Engine::Engine(double rateHz, std::span<const double> targets)
    : InputRateHz(rateHz),
      Down(static_cast<int>(std::max(1.0, std::floor(rateHz / kAnalysisRateFloorHz)))),
      RateHz(rateHz / Down.Factor()),
      Hum(RateHz),
      WindowSamples(static_cast<std::size_t>(std::lround(kWindowSeconds * RateHz))),
      HopSamples(static_cast<std::size_t>(std::lround(kHopSeconds * RateHz))),
      Targets(targets.begin(), targets.end()) {
    FftSize = 1;
    while (FftSize < 2 * WindowSamples) {
        FftSize *= 2;
    }
    BinHz = RateHz / static_cast<double>(FftSize);
    Ring.assign(2 * WindowSamples + kRotorLanes, 0.0f);
    Window.resize(WindowSamples);
    SharpWindow.assign(WindowSamples + kRotorLanes, 0.0f);
    QuietWindow.assign(WindowSamples + kRotorLanes, 0.0f);
    for (std::size_t i = 0; i < WindowSamples; ++i) {
        Window[i] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) /
                                 static_cast<double>(WindowSamples)));
        SharpWindow[i] = Window[i] * Window[i];
        QuietWindow[i] = std::sqrt(Window[i]);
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
    Candidates.reserve(kCandidatePeaks * kMostSubharmonics);
    Reset();
}

PitchTracker::Engine::~Engine() {
    if (Plan) {
        fftwf_destroy_plan(Plan);
    }
}

void PitchTracker::Engine::Reset() {
    Down.Reset();
    Hum.Reset();
    std::fill(Ring.begin(), Ring.end(), 0.0f);
    RingWrite = 0;
    Filled = 0;
    SinceHop = 0;
    InputSamples = 0;
    HopsToFloor = 0;
    PreviousHz = 0.0;
    PendingHz = 0.0;
    OffsetNoteHz = 0.0;
    Ready = false;
    Last = Reading{};
}

bool PitchTracker::Engine::Put(float sample) {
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

void PitchTracker::Engine::MeasureFloor(std::size_t bins, std::size_t bands) {
    for (std::size_t b = 0; b < bands; ++b) {
        const std::size_t from = b * kFloorBandBins;
        const std::size_t to = std::min(bins, from + kFloorBandBins);
        std::copy(Power.begin() + static_cast<std::ptrdiff_t>(from),
                  Power.begin() + static_cast<std::ptrdiff_t>(to), BandScratch.begin());
        const auto middle = BandScratch.begin() + static_cast<std::ptrdiff_t>((to - from) / 2);
        std::nth_element(BandScratch.begin(), middle,
                         BandScratch.begin() + static_cast<std::ptrdiff_t>(to - from));
        BandFloor[b] = std::max(*middle, 1e-30);
    }
    for (std::size_t k = 0; k < bins; ++k) {
        // Between the centres of the two nearest bands.
        const double at = (static_cast<double>(k) + 0.5) / kFloorBandBins - 0.5;
        const std::size_t b =
            static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(bands) - 1.0));
        const std::size_t c = std::min(b + 1, bands - 1);
        const double f = std::clamp(at - static_cast<double>(b), 0.0, 1.0);
        Floor[k] = (1.0 - f) * BandFloor[b] + f * BandFloor[c];
    }
}

void PitchTracker::Engine::FindPeaks() {
    // The floor moves slowly (noise, or the skirts of a dying note): it is measured every
    // kFloorHops hops, over the bins the analysis reads.
    const std::size_t bins =
        std::min(Power.size(), static_cast<std::size_t>(kHighestAnalysedHz / BinHz) + 2);
    const std::size_t bands = (bins + kFloorBandBins - 1) / kFloorBandBins;
    if (HopsToFloor-- == 0) {
        HopsToFloor = kFloorHops - 1;
        MeasureFloor(bins, bands);
    }

    Peaks.clear();
    const std::size_t lowest =
        std::max<std::size_t>(2, static_cast<std::size_t>(kLowestHz * 0.9 / BinHz));
    const std::size_t highest =
        std::min(bins - 2, static_cast<std::size_t>(kHighestAnalysedHz / BinHz));
    const double over = std::pow(10.0, kPeakOverFloorDb / 10.0);
    double strongestDb = -1e300;
    for (std::size_t k = lowest; k <= highest; ++k) {
        const double p = Power[k];
        if (!(p > Power[k - 1] && p >= Power[k + 1] && p > Floor[k] * over)) {
            continue;
        }
        // Neighbours far below the peak (a silent band of a clean sound) would throw the
        // parabola off; a billionth of the peak is low enough for any window's slope.
        const double a = std::log(std::max(Power[k - 1], p * 1e-9));
        const double b = std::log(p);
        const double c = std::log(std::max(Power[k + 1], p * 1e-9));
        const double denominator = a - 2.0 * b + c;
        const double delta =
            denominator < 0.0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
        const double logPower = b - 0.25 * (a - c) * delta;
        Peak peak;
        peak.Hz = (static_cast<double>(k) + delta) * BinHz;
        peak.Db = 10.0 / std::numbers::ln10 * (logPower - std::log(Floor[k]));
        strongestDb = std::max(strongestDb, 10.0 / std::numbers::ln10 * logPower);
        peak.Salience = 10.0 / std::numbers::ln10 * logPower;  // absolute for now
        if (Peaks.size() == kMostPeaks) {
            // Keep the strongest: drop the weakest so far if this one is stronger.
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
    // Salience: dB above the floor, capped, and nothing for peaks far below the strongest.
    for (Peak& peak : Peaks) {
        const double belowStrongest = strongestDb - peak.Salience;
        peak.Salience =
            std::max(0.0, std::min({peak.Db - kPeakOverFloorDb, kMostSalienceDb,
                                    kMostSalienceDb - kBelowStrongestWeight * belowStrongest}));
    }
    std::sort(Peaks.begin(), Peaks.end(), [](const Peak& x, const Peak& y) { return x.Hz < y.Hz; });
    // A peak close beside a much stronger one is the stronger one's side lobe, not a sound.
    const double near = kSideLobeBins * RateHz / static_cast<double>(WindowSamples);
    std::size_t from = 0;
    for (std::size_t i = 0; i < Peaks.size(); ++i) {
        while (Peaks[from].Hz < Peaks[i].Hz - near) {
            ++from;
        }
        for (std::size_t j = from; j < Peaks.size() && Peaks[j].Hz <= Peaks[i].Hz + near; ++j) {
            if (Peaks[j].Db - Peaks[i].Db >= kSideLobeDb) {
                Peaks[i].Salience = 0.0;
                break;
            }
        }
    }
}

void PitchTracker::Engine::MarkHum() {
    const auto peakNear = [this](double hz, double tolerance) -> Peak* {
        for (Peak& peak : Peaks) {
            if (std::abs(peak.Hz - hz) <= tolerance) {
                return &peak;
            }
        }
        return nullptr;
    };
    for (const double mainsHz : kMainsHz) {
        const auto tolerance = [&](int n) {
            return kHumToleranceHz + kHumDriftRatio * n * mainsHz;
        };
        if (!peakNear(mainsHz, tolerance(1))) {
            continue;
        }
        int found = 0;
        for (int n = 2; n <= 6; ++n) {
            found += peakNear(n * mainsHz, tolerance(n)) != nullptr;
        }
        if (found < 2) {
            continue;
        }
        // From now on the hum is taken out before the analysis; until the canceller has
        // caught it, its peaks are left out of the vote.
        if (!Hum.Active()) {
            Hum.Start(mainsHz);
        }
        for (Peak& peak : Peaks) {
            const double n = std::round(peak.Hz / mainsHz);
            if (n >= 1.0 && n <= kHumHarmonics &&
                std::abs(peak.Hz - n * mainsHz) <= tolerance(static_cast<int>(n))) {
                peak.Hum = true;
            }
        }
    }
}

double PitchTracker::Engine::Score(double f0, bool keep) {
    double score = 0.0;
    double matchedSalience = 0.0;
    int matched = 0;
    double missing = 0.0;  // sum of 1/sqrt(n) over partials missing so far
    double missingBelowLast = 0.0;
    double lastExpected = f0;
    double lastAbove = 0.0;
    std::size_t first = 0;
    for (int n = 1; n <= kScoredPartials; ++n) {
        const double expected = n * f0;
        if (keep) {
            Matched[static_cast<std::size_t>(n)] = -1;
        }
        const double below = kPartialToleranceBins * BinHz + kPartialToleranceRatio * expected;
        const double above = below + expected * kMostInharmonicity * n * n / 2.0;
        if (expected - below > kHighestAnalysedHz) {
            break;
        }
        lastExpected = expected;
        lastAbove = above;
        double best = 0.0;
        int bestIndex = -1;
        while (first < Peaks.size() && Peaks[first].Hz < expected - below) {
            ++first;
        }
        bool hum = false;
        for (std::size_t i = first; i < Peaks.size() && Peaks[i].Hz <= expected + above; ++i) {
            hum = hum || Peaks[i].Hum;
            if (!Peaks[i].Hum && Peaks[i].Salience > best) {
                best = Peaks[i].Salience;
                bestIndex = static_cast<int>(i);
            }
        }
        const double weight = kPartialWeights[static_cast<std::size_t>(n)];
        if (best > 0.0) {
            score += best * weight;
            matchedSalience += best;
            ++matched;
            missingBelowLast = missing;
        } else if (!hum) {
            missing += weight;
        }
        if (keep) {
            Matched[static_cast<std::size_t>(n)] = bestIndex;
        }
    }
    // Partials missing between those found speak against the candidate: a note an octave
    // below the true one finds only every second partial.
    if (matched > 0) {
        score -= kMissingPartialPenalty * missingBelowLast * matchedSalience / matched;
    }
    // So do peaks between its partials that it leaves unexplained: a note an octave above
    // the true one leaves out partials 3, 5, 7, ... of it.
    const double top = lastExpected + lastAbove;
    const auto start = std::lower_bound(Peaks.begin(), Peaks.end(), kUnexplainedFrom * f0,
                                        [](const Peak& peak, double hz) { return peak.Hz < hz; });
    for (auto it = start; it != Peaks.end(); ++it) {
        const Peak& peak = *it;
        if (peak.Hum || peak.Salience <= 0.0) {
            continue;
        }
        if (peak.Hz > top) {
            break;
        }
        const double ratio = peak.Hz / f0;
        bool explained = false;
        for (double n = std::max(1.0, std::floor(ratio) - 1.0); n <= std::ceil(ratio); ++n) {
            const double below = kPartialToleranceBins * BinHz + kPartialToleranceRatio * n * f0;
            const double above = below + n * f0 * kMostInharmonicity * n * n / 2.0;
            if (peak.Hz >= n * f0 - below && peak.Hz <= n * f0 + above) {
                explained = true;
                break;
            }
        }
        if (!explained) {
            score -= kUnexplainedPenalty * peak.Salience / std::sqrt(ratio);
        }
    }
    return score;
}

// The frequency near hz at which the windowed newest samples' |X(f)|^2 is largest.
double PitchTracker::Engine::Refine(const Peak& peak) const {
    const double hz = peak.Hz;
    const float* x = Newest();
    // The sine window loses least to noise but leaks far: only when no other peak of note
    // is near.
    bool alone = true;
    for (const Peak& other : Peaks) {
        if (&other != &peak &&
            std::abs(other.Hz - hz) <
                kQuietSpacingBins * RateHz / static_cast<double>(WindowSamples) &&
            other.Db > peak.Db - kQuietLeakDb && other.Db > kLeakingPeakDb) {
            alone = false;
            break;
        }
    }
    const float* w = alone ? QuietWindow.data() : SharpWindow.data();
    const double middle = (static_cast<double>(WindowSamples) - 1.0) / 2.0;
    double omega = 2.0 * std::numbers::pi * hz / RateHz;
    const double start = omega;
    const double reach = 2.0 * std::numbers::pi * 2.0 * BinHz / RateHz;
    for (int step = 0; step < kNewtonSteps; ++step) {
        // S_k = sum of t^k w x e^(-i omega t), t from the window's middle, in kRotorLanes
        // interleaved lanes whose rotors each turn by kRotorLanes samples at a time, so the
        // compiler can keep each sum in a vector register. Single precision is enough: the
        // rotors' rounding drifts their phase by well under a thousandth of a cent's worth
        // over the window, and each lane sums only a few hundred terms.
        std::array<float, kRotorLanes> re{}, im{}, tl{}, s0r{}, s0i{}, s1r{}, s1i{}, s2r{}, s2i{};
        const std::complex<double> turn = std::polar(1.0, -omega * kRotorLanes);
        for (std::size_t lane = 0; lane < kRotorLanes; ++lane) {
            const std::complex<double> first =
                std::polar(1.0, omega * (middle - static_cast<double>(lane)));
            re[lane] = static_cast<float>(first.real());
            im[lane] = static_cast<float>(first.imag());
            tl[lane] = static_cast<float>(static_cast<double>(lane) - middle);
        }
        const auto tr = static_cast<float>(turn.real());
        const auto ti = static_cast<float>(turn.imag());
        constexpr auto kStep = static_cast<float>(kRotorLanes);
        for (std::size_t i = 0; i < WindowSamples; i += kRotorLanes) {
            for (std::size_t lane = 0; lane < kRotorLanes; ++lane) {
                // The windows are zero past their end; the ring has room for the overrun.
                const float v = w[i + lane] * x[i + lane];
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
        for (std::size_t lane = 0; lane < kRotorLanes; ++lane) {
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
    return omega * RateHz / (2.0 * std::numbers::pi);
}

// The refined frequency of partial n as Score(f0, true) matched it, once per hop.
double PitchTracker::Engine::RefinePartial(int n) {
    double& hz = RefinedHz[static_cast<std::size_t>(n)];
    if (hz == 0.0) {
        hz = Refine(Peaks[static_cast<std::size_t>(Matched[static_cast<std::size_t>(n)])]);
    }
    return hz;
}

// Partial 1 of the candidate f0 whose partials Score(f0, true) has just matched.
double PitchTracker::Engine::Fundamental(double f0) {
    const int first = Matched[1];
    double strongestLowDb = 0.0;  // of partials 2 .. 4, whose leakage reaches partial 1
    for (int n = 2; n <= 4; ++n) {
        const int index = Matched[static_cast<std::size_t>(n)];
        if (index >= 0) {
            strongestLowDb = std::max(strongestLowDb, Peaks[static_cast<std::size_t>(index)].Db);
        }
    }
    if (first >= 0 && Peaks[static_cast<std::size_t>(first)].Db >= kStrongPartialDb &&
        Peaks[static_cast<std::size_t>(first)].Db >= strongestLowDb - kWeakFundamentalDb) {
        return RefinePartial(1);
    }
    return Fitted(f0);
}

// Partial 1 of the candidate f0 from its strongest matched partials by the stiff-string fit.
double PitchTracker::Engine::Fitted(double f0) {
    const int first = Matched[1];
    // The strongest partials up to kHighestFittedPartial.
    std::array<std::pair<double, int>, kHighestFittedPartial> strong{};
    int count = 0;
    for (int n = 1; n <= kHighestFittedPartial; ++n) {
        const int index = Matched[static_cast<std::size_t>(n)];
        if (index >= 0 && Peaks[static_cast<std::size_t>(index)].Db >= kStrongPartialDb) {
            strong[static_cast<std::size_t>(count++)] = {Peaks[static_cast<std::size_t>(index)].Db,
                                                         n};
        }
    }
    if (count == 0) {
        return first >= 0 ? RefinePartial(1) : f0;
    }
    // Strongest first (a few entries: an insertion sort).
    for (int i = 1; i < count; ++i) {
        for (int k = i;
             k > 0 && strong[static_cast<std::size_t>(k - 1)] < strong[static_cast<std::size_t>(k)];
             --k) {
            std::swap(strong[static_cast<std::size_t>(k - 1)], strong[static_cast<std::size_t>(k)]);
        }
    }
    count = std::min(count, kMostFittedPartials);
    // Least squares of y = a + b m over the fitted partials, y = (f_n / n)^2 and m = n^2.
    double sy = 0.0, sm = 0.0, smm = 0.0, smy = 0.0;
    double single = 0.0;
    for (int i = 0; i < count; ++i) {
        const int n = strong[static_cast<std::size_t>(i)].second;
        const double hz = RefinePartial(n);
        const double y = (hz / n) * (hz / n);
        const double m = static_cast<double>(n) * n;
        sy += y;
        sm += m;
        smm += m * m;
        smy += m * y;
        single = hz / n;
    }
    const double spread = count * smm - sm * sm;
    if (count < 2 || spread <= 0.0) {
        return single;
    }
    const double b = (count * smy - sm * sy) / spread;
    const double a = (sy - b * sm) / count;
    // A stretch outside what strings show means the fit read noise: fall back to the
    // strongest partial alone.
    if (b < 0.0 || b > a * 1e-3) {
        const int n = strong[0].second;
        return RefinePartial(n) / n;
    }
    return std::sqrt(a + b);
}

// The reading from partial 1 (f1) and the other strong partials Score(f0, true) matched
// together (step 6 above).
double PitchTracker::Engine::Shared(double f0, double f1) {
    if (OffsetNoteHz == 0.0 || !Within(f1, OffsetNoteHz, kSameNoteRatio)) {
        OffsetHops.fill(0);
        NoteHops = 0;
    }
    OffsetNoteHz = f1;
    if (NoteHops < kSharedFromHop) {
        // The onset pulls partial 1 alone by cents; the fit over the strongest partials
        // shares that pull out.
        ++NoteHops;
        return Fitted(f0);
    }
    std::array<double, kHighestSharedPartial + 1> moves{};
    std::size_t count = 0;
    moves[count++] = 0.0;
    for (int n = 2; n <= kHighestSharedPartial; ++n) {
        const int index = Matched[static_cast<std::size_t>(n)];
        if (index < 0 || Peaks[static_cast<std::size_t>(index)].Db < kStrongPartialDb) {
            continue;
        }
        const double cents = Cents(RefinePartial(n), n * f1);
        if (!(std::abs(cents) < kMostSharedCents)) {
            continue;
        }
        double& offset = OffsetCents[static_cast<std::size_t>(n)];
        int& hops = OffsetHops[static_cast<std::size_t>(n)];
        if (hops == 0) {
            offset = cents;
        } else {
            moves[count++] = cents - offset;
        }
        if (hops < kSharedHops) {
            ++hops;
            offset += (cents - offset) / hops;
        }
    }
    // The median of a few: an insertion sort.
    for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t k = i; k > 0 && moves[k - 1] > moves[k]; --k) {
            std::swap(moves[k - 1], moves[k]);
        }
    }
    const double median =
        count % 2 == 1 ? moves[count / 2] : (moves[count / 2 - 1] + moves[count / 2]) / 2.0;
    return f1 * std::exp2(median / 1200.0);
}

void PitchTracker::Engine::Analyse() {
    Ready = true;
    Last = Reading{};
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
        PreviousHz = PendingHz = 0.0;
        OffsetNoteHz = 0.0;  // the next pluck learns its partials afresh
        return;
    }
    float* in = FftIn.get();
    for (std::size_t i = 0; i < WindowSamples; ++i) {
        in[i] = Window[i] * x[i];
    }
    std::fill(in + WindowSamples, in + FftSize, 0.0f);
    fftwf_execute(Plan);
    const fftwf_complex* out = FftOut.get();
    const std::size_t analysedBins =
        std::min(Power.size(), static_cast<std::size_t>(kHighestAnalysedHz / BinHz) + 2);
    for (std::size_t k = 0; k < analysedBins; ++k) {
        Power[k] =
            static_cast<double>(out[k][0]) * out[k][0] + static_cast<double>(out[k][1]) * out[k][1];
    }
    FindPeaks();
    MarkHum();

    // Candidates from the strongest peaks and their subharmonics.
    Candidates.clear();
    std::array<std::size_t, kCandidatePeaks> strongest{};
    std::size_t strongCount = 0;
    for (std::size_t i = 0; i < Peaks.size(); ++i) {
        if (Peaks[i].Hum || Peaks[i].Salience <= 0.0) {
            continue;
        }
        if (strongCount < kCandidatePeaks) {
            strongest[strongCount++] = i;
        } else {
            auto weakest = std::min_element(strongest.begin(), strongest.end(),
                                            [&](std::size_t a, std::size_t b) {
                                                return Peaks[a].Salience < Peaks[b].Salience;
                                            });
            if (Peaks[*weakest].Salience < Peaks[i].Salience) {
                *weakest = i;
            }
        }
    }
    for (std::size_t s = 0; s < strongCount; ++s) {
        for (int n = 1; n <= kMostSubharmonics; ++n) {
            const double f0 = Peaks[strongest[s]].Hz / n;
            if (f0 < kLowestHz || f0 > kHighestHz) {
                continue;
            }
            // Many peaks give nearly the same candidate; one of them speaks for all.
            bool known = false;
            for (const Candidate& c : Candidates) {
                if (std::abs(c.Hz - f0) <= kSameCandidateRatio * f0) {
                    known = true;
                    break;
                }
            }
            if (known) {
                continue;
            }
            double score = Score(f0, false);
            for (const double target : Targets) {
                if (Within(f0, target, kTargetReachRatio)) {
                    score *= 1.0 + kTargetBonus;
                    break;
                }
            }
            if (PreviousHz > 0.0 && Within(f0, PreviousHz, kSameNoteRatio)) {
                score *= 1.0 + kPreviousNoteBonus;
            }
            Candidates.push_back({f0, score});
        }
    }
    if (Candidates.empty()) {
        PreviousHz = PendingHz = 0.0;
        return;
    }
    const auto best =
        std::max_element(Candidates.begin(), Candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.Score < b.Score; });
    double rival = 0.0;
    for (const Candidate& c : Candidates) {
        if (!Within(c.Hz, best->Hz, kSameNoteRatio)) {
            rival = std::max(rival, c.Score);
        }
    }
    const double confidence = 1.0 - rival / best->Score;
    if (best->Score < kLeastScore || confidence < kLeastConfidence) {
        PreviousHz = PendingHz = 0.0;
        return;
    }
    const double f0 = best->Hz;
    Score(f0, true);
    RefinedHz.fill(0.0);
    const double hz = Shared(f0, Fundamental(f0));
    if (!(hz >= kLowestHz * 0.97 && hz <= kHighestHz * 1.03) ||
        std::abs(Cents(hz, f0)) > kSameNoteCents) {
        PreviousHz = PendingHz = 0.0;
        return;
    }
    // A reading that jumps from the last one (another note, or a glitch of the partials)
    // waits for the next hop to say the same; a glitch then gives way to the steady reading.
    const bool sameAsBefore = PreviousHz > 0.0 && std::abs(Cents(hz, PreviousHz)) <= kMostJumpCents;
    const bool confirmed = PendingHz > 0.0 && std::abs(Cents(hz, PendingHz)) <= kMostJumpCents;
    if (!sameAsBefore && !confirmed) {
        PendingHz = hz;
        return;
    }
    PreviousHz = hz;
    PendingHz = hz;
    Last.FrequencyHz = hz;
    Last.Confidence = confidence;
}

PitchTracker::PitchTracker(double sampleRateHz, std::span<const double> targetsHz) {
    if (!(sampleRateHz >= kLeastRateHz && sampleRateHz <= kMostRateHz)) {
        throw std::invalid_argument("sample rate out of range");
    }
    FEngine = std::make_unique<Engine>(sampleRateHz, targetsHz);
}

PitchTracker::~PitchTracker() = default;

std::size_t PitchTracker::Take(std::span<const float> samples) noexcept {
    std::size_t used = 0;
    while (used < samples.size()) {
        if (FEngine->Put(samples[used++])) {
            break;
        }
    }
    return used;
}

bool PitchTracker::ReadingReady() noexcept {
    const bool ready = FEngine->Ready;
    FEngine->Ready = false;
    return ready;
}

const Reading& PitchTracker::LastReading() const noexcept {
    return FEngine->Last;
}

void PitchTracker::Reset() noexcept {
    FEngine->Reset();
}

double PitchTracker::SampleRateHz() const noexcept {
    return FEngine->InputRateHz;
}

double PitchTracker::HopSeconds() const noexcept {
    return static_cast<double>(FEngine->HopSamples) / FEngine->RateHz;
}

double PitchTracker::WindowSeconds() const noexcept {
    return static_cast<double>(FEngine->WindowSamples) / FEngine->RateHz;
}

}  // namespace pitch
