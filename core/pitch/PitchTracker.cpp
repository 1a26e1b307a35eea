// How the pitch is found
//
// The input is low-passed and decimated by a whole factor to about 11-16 kHz (Decimator).
// Every hop (about 43 ms) the newest window of 0.17 s (8192 samples at 48 kHz) is analysed:
//
// 1. Spectrum. A Hann-windowed FFT, zero-padded twice. The noise floor is the median power
//    of bands of bins, interpolated between the bands' centres, so white, pink or no noise
//    alike leave only the sound's peaks standing out (measured every kFloorHops hops: it
//    moves slowly). Where a low string's partials (B0's are 31 Hz apart) crowd a band so
//    that its median stands far above what its lower quartile says of the noise, the
//    quartile gives the floor. Peaks more than kPeakOverFloorDb above the floor are kept, their
//    frequency and level interpolated on a parabola of log power; a peak just beside one
//    kSideLobeDb stronger is that one's side lobe and counts for nothing.
// 2. Mains hum. When peaks sit at 50 Hz (or 60 Hz) and at two more of its first multiples,
//    an adaptive line canceller (HumCanceller) starts taking that family out of the signal
//    before the analysis, and until it has caught the hum, the peaks on the family's
//    multiples up to kHumHarmonics are left out of the vote below: hum is a perfect
//    harmonic series and would otherwise win it, and a hum line beside a partial would pull
//    the partial's frequency.
// 3. Candidates. Each strong peak divided by 1..kMostSubharmonics is a candidate
//    fundamental between kLowestHz and kHighestHz (a five-string bass's B0 to the first
//    string's harmonics at E6). A candidate scores the salience (dB above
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
//
// The steps live as pure functions on spans in files of their own: Spectrum (the floor, the
// peaks, the hum's peaks: steps 1 and 2), Candidates (steps 3 and 4), Partials (step 5),
// Tracking (step 6, and the hop that confirms a jump); the Engine below strings them
// together over the stream.

#include "PitchTracker.h"

#include "Candidates.h"
#include "Decimator.h"
#include "HumCanceller.h"
#include "Partials.h"
#include "Spectrum.h"
#include "Tracking.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <limits>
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

constexpr double kLowestHz = 29.0;
constexpr double kHighestHz = 1400.0;

constexpr std::size_t kFloorBandBins = 48;
constexpr std::size_t kFloorHops = 4;
// Hann side lobes: -31 dB at 2.5 bins and falling; real partials that close are not resolved.
constexpr double kSideLobeBins = 4.0;
constexpr std::size_t kMostPeaks = 96;
constexpr std::size_t kMostCandidates = 80;

constexpr double kLeastScore = 20.0;
constexpr double kLeastConfidence = 0.12;
constexpr double kSameNoteCents = 50.0;
constexpr double kSilenceRms = 1e-5;
// Input beyond this (full scale is 1) is a driver's glitch, and below kLeastInput it is
// silence that would only slow the filters down as denormals: both are taken as 0.
constexpr float kMostInput = HumCanceller::kMostSample;
constexpr float kLeastInput = 1e-20f;

constexpr double kStrongPartialDb = 20.0;
constexpr double kWeakFundamentalDb = 10.0;
constexpr int kMostFittedPartials = 4;
constexpr int kHighestFittedPartial = 8;
constexpr double kQuietSpacingBins = 30.0;
constexpr double kQuietLeakDb = 40.0;
// Peaks of noise reach about 20 dB above the median floor; tones that leak stand higher.
constexpr double kLeakingPeakDb = 25.0;

struct FftwFree {
    void operator()(void* p) const noexcept { fftwf_free(p); }
};

double Cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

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
    MatchedPartials Matched{};                            // of the winner this hop
    std::array<double, kScoredPartials + 1> RefinedHz{};  // per partial this hop, 0 for not yet
    PartialOffsets Offsets;
    JumpGate Gate;

    std::size_t HopsToFloor = 0;
    bool Ready = false;
    Reading Last;

    Engine(double rateHz, std::span<const double> targets);
    ~Engine();

    void Reset();
    bool Put(float sample);
    void Analyse();
    const float* Newest() const { return Ring.data() + RingWrite; }
    void FindPeaks();
    double Refine(const Peak& peak) const;
    double RefinePartial(int n);
    double Fundamental(double f0);
    double Fitted(double f0);
    double Shared(double f0, double f1);
    void NoReading() { Gate.Clear(); }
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
    Ring.assign(2 * WindowSamples + kRefineLanes, 0.0f);
    Window.resize(WindowSamples);
    SharpWindow.assign(WindowSamples + kRefineLanes, 0.0f);
    QuietWindow.assign(WindowSamples + kRefineLanes, 0.0f);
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
    Candidates.reserve(kMostCandidates);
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
    Gate.Clear();
    Offsets.Forget();
    Ready = false;
    Last = Reading{};
}

bool PitchTracker::Engine::Put(float sample) {
    ++InputSamples;
    float out = 0.0f;
    const float magnitude = std::abs(sample);
    if (!(magnitude <= kMostInput && magnitude >= kLeastInput)) {
        sample = 0.0f;
    }
    if (!Down.Put(sample, out)) {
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

void PitchTracker::Engine::FindPeaks() {
    // The floor moves slowly (noise, or the skirts of a dying note): it is measured every
    // kFloorHops hops, over the bins the analysis reads.
    const std::size_t bins =
        std::min(Power.size(), static_cast<std::size_t>(kHighestAnalysedHz / BinHz) + 2);
    if (HopsToFloor-- == 0) {
        HopsToFloor = kFloorHops - 1;
        MeasureFloor(Power, kFloorBandBins, BandScratch, BandFloor, std::span(Floor).first(bins));
    }
    const std::size_t lowest =
        std::max<std::size_t>(2, static_cast<std::size_t>(kLowestHz * 0.9 / BinHz));
    const std::size_t highest =
        std::min(bins - 2, static_cast<std::size_t>(kHighestAnalysedHz / BinHz));
    const double sideLobeHz = kSideLobeBins * RateHz / static_cast<double>(WindowSamples);
    pitch::FindPeaks(Power, Floor, lowest, highest, BinHz, sideLobeHz, kMostPeaks, Peaks);
}

// The frequency near the peak at which the windowed newest samples' |X(f)|^2 is largest.
double PitchTracker::Engine::Refine(const Peak& peak) const {
    const double hz = peak.Hz;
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
    const std::vector<float>& w = alone ? QuietWindow : SharpWindow;
    return RefineFrequency(std::span(Newest(), WindowSamples + kRefineLanes), w, WindowSamples, hz,
                           RateHz, 2.0 * BinHz);
}

// The refined frequency of partial n as the winner's partials were matched, once per hop.
double PitchTracker::Engine::RefinePartial(int n) {
    double& hz = RefinedHz[static_cast<std::size_t>(n)];
    if (hz == 0.0) {
        hz = Refine(Peaks[static_cast<std::size_t>(Matched[static_cast<std::size_t>(n)])]);
    }
    return hz;
}

// Partial 1 of the candidate f0 whose partials have just been matched.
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
    std::array<std::pair<int, double>, kMostFittedPartials> partials{};
    for (int i = 0; i < count; ++i) {
        const int n = strong[static_cast<std::size_t>(i)].second;
        partials[static_cast<std::size_t>(i)] = {n, RefinePartial(n)};
    }
    return FitStiffString(std::span(partials).first(static_cast<std::size_t>(count)));
}

// The reading from partial 1 (f1) and the other strong partials matched with it (step 6).
double PitchTracker::Engine::Shared(double f0, double f1) {
    if (Offsets.Enter(f1)) {
        // The onset pulls partial 1 alone by cents; the fit over the strongest partials
        // shares that pull out.
        return Fitted(f0);
    }
    std::array<double, kHighestSharedPartial + 1> cents{};
    cents.fill(std::numeric_limits<double>::quiet_NaN());
    for (int n = 2; n <= kHighestSharedPartial; ++n) {
        const int index = Matched[static_cast<std::size_t>(n)];
        if (index >= 0 && Peaks[static_cast<std::size_t>(index)].Db >= kStrongPartialDb) {
            cents[static_cast<std::size_t>(n)] = Cents(RefinePartial(n), n * f1);
        }
    }
    return Offsets.Move(f1, cents);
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
        NoReading();
        Offsets.Forget();  // the next pluck learns its partials afresh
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
    // From now on the hum is taken out before the analysis; until the canceller has caught
    // it, its peaks are left out of the vote.
    const double mainsHz = MarkHum(Peaks);
    if (mainsHz > 0.0 && !Hum.Active()) {
        Hum.Start(mainsHz);
    }

    const PartialSearch partials{BinHz, kHighestAnalysedHz};
    FindCandidates(Peaks, {partials, kLowestHz, kHighestHz, Targets, Gate.PreviousHz()},
                   Candidates);
    const Choice choice = ChooseCandidate(Candidates);
    if (!choice.Best || choice.Best->Score < kLeastScore || choice.Confidence < kLeastConfidence) {
        NoReading();
        return;
    }
    const double f0 = choice.Best->Hz;
    ScoreCandidate(Peaks, f0, partials, &Matched);
    RefinedHz.fill(0.0);
    const double hz = Shared(f0, Fundamental(f0));
    if (!(hz >= kLowestHz * 0.97 && hz <= kHighestHz * 1.03) ||
        std::abs(Cents(hz, f0)) > kSameNoteCents) {
        NoReading();
        return;
    }
    // A reading that jumps from the last one (another note, or a glitch of the partials)
    // waits for the next hop to say the same; a glitch then gives way to the steady reading.
    if (!Gate.Pass(hz)) {
        return;
    }
    Last.FrequencyHz = hz;
    Last.Confidence = choice.Confidence;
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
