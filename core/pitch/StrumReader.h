#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>

// The strum reader: every string's pitch at once from a strum of the open strings.
//
// Threading as PitchTracker's: one reader is used by one thread at a time; construction and
// destruction plan FFTs (FFTW's planner is not thread-safe); Push never allocates, locks or
// calls the system.
namespace pitch {

// Strings a reader follows at most: a seven-string guitar's.
inline constexpr std::size_t kMostStrumStrings = 7;

struct StringPitch {
    // The string's partial 1 in Hz, or NaN while it is not heard or not yet sure.
    double FrequencyHz = std::numeric_limits<double>::quiet_NaN();
    // 0 .. 1: how much of what the reading rests on is the string's own sound.
    double Confidence = 0.0;

    bool HasPitch() const noexcept { return std::isfinite(FrequencyHz); }
};

struct StrumReading {
    // The end of the newest sample used, in seconds from the first sample pushed.
    double TimeSeconds = 0.0;
    // In the order of the targets given to the reader (a tuning's strings, lowest first).
    std::array<StringPitch, kMostStrumStrings> Strings{};
};

class StrumReader {
public:
    // sampleRateHz: 8 to 384 kHz. targetsHz: the open strings' notes, one to
    // kMostStrumStrings of them, each from 30 to 1500 Hz; each string is read within
    // SearchCents() of its target. Throws std::invalid_argument otherwise.
    StrumReader(double sampleRateHz, std::span<const double> targetsHz);
    ~StrumReader();
    StrumReader(const StrumReader&) = delete;
    StrumReader& operator=(const StrumReader&) = delete;

    // Takes samples (full scale +-1) in blocks of any size and calls sink(const
    // StrumReading&) for each reading made while they are taken in, one every HopSeconds().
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

    // Forgets all sound heard; the next sample pushed is at time 0 again.
    void Reset() noexcept;

    std::size_t Strings() const noexcept;
    double HopSeconds() const noexcept;
    double WindowSeconds() const noexcept;
    static double SearchCents() noexcept;

private:
    std::size_t Take(std::span<const float> samples) noexcept;
    bool ReadingReady() noexcept;
    const StrumReading& LastReading() const noexcept;

    struct Engine;
    std::unique_ptr<Engine> FEngine;
};

}  // namespace pitch
