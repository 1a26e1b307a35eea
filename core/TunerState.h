#pragma once

#include <cstdint>

// The tuner's state, shared by the window's handlers; user-interface thread only.
//
// Playing: 1 from the moment a tone is being started until the tick that sees it end.
// CurrentString: the string whose tone was last started, 1 to 6; 0 before the first
//   tone and after a six-string run.
// RunStep: 0 with no run; 1 to 6 the run's step (step k plays string 7 - k); 7 only
//   within the tick that sees string 1's tone end.
// PauseTicks: ticks of the current repeat pause, 0 to 50.
extern std::uint8_t Playing;
extern std::uint8_t CurrentString;
extern std::uint8_t RunStep;
extern std::uint8_t PauseTicks;

// All four to 0, as when the window is created.
void ResetTunerState() noexcept;
