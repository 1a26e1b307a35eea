/*
 * Defines four shared state bytes and a reset that zeroes them together.
 */
#include "core/TunerState.h"

std::uint8_t Playing = 0;
std::uint8_t CurrentString = 0;
std::uint8_t RunStep = 0;
std::uint8_t PauseTicks = 0;

void ResetTunerState() noexcept {
    Playing = CurrentString = RunStep = PauseTicks = 0;
}
