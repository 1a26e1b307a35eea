#pragma once

#include "TSoundDevice.h"

#include <memory>

// The sound device of the real program: decodes with libsndfile and plays through the
// PulseAudio protocol (PulseAudio or PipeWire). Connects on the first Open, not before.
std::unique_ptr<TSoundDevice> MakePulseSoundDevice();
