#pragma once

#include "audio/DeviceError.h"

#include <optional>

// Whether this process has run short of descriptors or of address space: libpulse and
// posix_spawn report such a shortage as some other failure (no server, no helper), and the
// user should read the true cause. Looks by taking as many descriptors as opening a tone
// takes at once and reserving what a sound client's memory pool takes (64 MiB), and gives
// them back at once.
std::optional<DeviceFault> Shortage() noexcept;
