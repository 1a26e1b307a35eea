#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>

// The listening tuner's engine: mono samples in, the string's pitch out.
//
// Threading: one tracker is used by one thread at a time. Construction and destruction plan
// FFTs and must not run on two threads at once (FFTW's planner is not thread-safe); Push
// never allocates, locks or calls the system, so it may run on an audio thread.
namespace pitch {

// One result of the analysis. A reading is made every HopSeconds(); it says either a
// frequency or "no reading" (FrequencyHz is NaN) when the sound does not allow a sure one.
struct Reading {
    // When the reading became available: the end of the newest sample it used, in seconds
    // from the first sample pushed.
    double TimeSeconds = 0.0;
    // The string's fundamental (partial 1) in Hz, or NaN.
    double FrequencyHz = std::numeric_limits<double>::quiet_NaN();
    // 0 .. 1: how clearly the winning note stood out from every other candidate.
    double Confidence = 0.0;

    bool HasPitch() const noexcept { return std::isfinite(FrequencyHz); }
};

class PitchTracker {
public:
    // sampleRateHz: the rate of the samples pushed, 8 kHz and up. targetsHz: optionally
    // the notes the tuning expects (a guitar's six strings); they decide between octaves
    // when the partials alone leave it open. Throws std::invalid_argument for a rate below
    // 8 kHz or above 384 kHz.
    explicit PitchTracker(double sampleRateHz, std::span<const double> targetsHz = {});
    ~PitchTracker();
    PitchTracker(const PitchTracker&) = delete;
    PitchTracker& operator=(const PitchTracker&) = delete;

    // Takes samples (full scale is +-1) in blocks of any size and calls sink(const
    // Reading&) for each reading that becomes available while they are taken in.
    template <class Sink>
    void Push(std::span<const float> samples, Sink&& sink) {
        while (!samples.empty()) {
            const std::size_t used = Take(samples);
            samples = samples.subspan(used);
            if (ReadingReady()) {
                sink(LastReading());
            }
        }
    }

    // Forgets all sound heard so far; the next sample pushed is at time 0 again.
    void Reset() noexcept;

    double SampleRateHz() const noexcept;
    // The time between readings and the span of sound each one looks at.
    double HopSeconds() const noexcept;
    double WindowSeconds() const noexcept;

private:
    // Takes samples until a reading is ready or all are taken; returns how many it took.
    std::size_t Take(std::span<const float> samples) noexcept;
    bool ReadingReady() noexcept;
    const Reading& LastReading() const noexcept;

    struct Engine;
    std::unique_ptr<Engine> FEngine;
};

}  // namespace pitch
