#include "core/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

std::int32_t NextProgressChange(std::int32_t position, std::int32_t length) noexcept {
    if (length <= 0 || position >= length) {
        return std::max(length, 0);
    }
    const int shown = ToneProgress(position, length);
    if (shown >= 100) {
        return length;
    }
    // Near where the figure rounds up, then on to the exact position (ties go to even).
    const long double edge = (shown + 0.5L) * length / 100.0L;
    std::int64_t next = std::max<std::int64_t>(static_cast<std::int64_t>(edge) - 1, position + 1);
    while (next < length && ToneProgress(static_cast<std::int32_t>(next), length) == shown) {
        ++next;
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(next, length));
}

int PauseProgress(std::uint8_t ticks) noexcept {
    constexpr long double PerTick = 0.02L;
    return RoundHalfEven(ticks * PerTick * 100.0L);
}
