#pragma once

#include "core/RiffWalk.h"

#include <cstdint>

// A check of a file's RIFF structure before libsndfile parses it: the file must begin as
// RIFF, RIFX, RF64 or BW64 wave audio, and libsndfile's own walk of its chunks (Riff::Walk)
// must come to an end, so that no file can send its parser round for ever. Not a wave reader:
// libsndfile still decides everything else, and names what it refuses.
namespace WaveGate {

enum class Verdict { Pass, NotWave, Damaged, ReadFailed };

Verdict Check(const Riff::ReadAt& readAt, std::int64_t length);

}  // namespace WaveGate
