#pragma once

#include <cstddef>
#include <vector>

namespace pitch {

// Lowers the sample rate by a whole factor through a Kaiser-windowed sinc low-pass, so the
// analysis runs at about 11-16 kHz whatever the input rate: a guitar's pitch lies in its
// partials below 5 kHz. Put never allocates.
class Decimator {
public:
    explicit Decimator(int factor);

    int Factor() const noexcept { return FFactor; }
    // Takes one input sample; returns true and sets out when an output sample is due.
    bool Put(float sample, float& out) noexcept;
    void Reset() noexcept;

private:
    int FFactor;
    std::vector<float> FTaps;
    std::vector<float> FHistory;  // the last taps inputs, stored twice for a straight read
    std::size_t FWrite = 0;
    int FPhase = 0;
};

}  // namespace pitch
