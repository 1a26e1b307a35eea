#pragma once

#include <cstdint>

// Gauge values, computed in extended precision and rounded to the nearest whole number,
// ties to even.

// A tone at position of length, in percent: 1 of 8 gives 12, 3 of 8 gives 38.
int ToneProgress(std::int32_t position, std::int32_t length) noexcept;

// The first position after position, up to length, at which ToneProgress shows another
// figure; length when none comes before the end.
std::int32_t NextProgressChange(std::int32_t position, std::int32_t length) noexcept;

// The repeat pause: each of its ticks fills one fiftieth of the bar.
inline constexpr std::uint8_t PauseLength = 50;
int PauseProgress(std::uint8_t ticks) noexcept;
