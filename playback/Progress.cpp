#include "playback/Progress.h"

#include <algorithm>
#include <cmath>

namespace {

// The program never leaves the default rounding mode, to nearest with ties to even.
int RoundHalfEven(long double value) {
    return static_cast<int>(std::nearbyint(std::clamp(value, 0.0L, 100.0L)));
}

}  // namespace

int ToneProgress(std::int32_t position, std::int32_t length) noexcept {
    if (length <= 0) {
        return 0;
    }
    const long double fraction = static_cast<long double>(position) / length;
    return RoundHalfEven(fraction * 100.0L);
}

int PauseProgress(std::uint8_t ticks) noexcept {
    constexpr long double PerTick = 0.02L;
    return RoundHalfEven(ticks * PerTick * 100.0L);
}
