#pragma once

#include <chrono>

// The tone reader's reads (FileIo::ReadAt) pass through here: the test that links it wraps
// that symbol (-Wl,--wrap), so a file under the reader can stall at the moment it chooses.
namespace ReadSeam {

// From now on every read waits until Release.
void Stall();
// Whether a read is waiting, within limit.
bool WaitUntilAReadStalls(std::chrono::milliseconds limit);
// Lets the waiting reads (and all later ones) go on.
void Release();

}  // namespace ReadSeam
