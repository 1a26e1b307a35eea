#pragma once

#include <cstdint>
#include <functional>

// A narrow check of a file's RIFF structure before libsndfile parses it: the file must
// begin as RIFF, RIFX, RF64 or BW64 wave audio, and every chunk (and every sub-chunk of a
// LIST) must fit inside the file, so that no size can wrap the parser's arithmetic. Only the
// sample data may run past the end, as in a file cut short. Not a wave reader: libsndfile
// still decides everything else.
namespace WaveGate {

enum class Verdict { Pass, NotWave, Damaged, ReadFailed };

// readAt(offset, buffer, size) reads exactly size bytes at offset, or returns false.
using ReadAt = std::function<bool(std::int64_t offset, void* buffer, std::size_t size)>;

Verdict Check(const ReadAt& readAt, std::int64_t length);

}  // namespace WaveGate
