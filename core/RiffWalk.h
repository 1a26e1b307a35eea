#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// The chunks of a RIFF, RIFX or RF64 wave file, walked exactly as libsndfile 1.2.0's wave
// readers walk them (wav.c, rf64.c and the sub-chunk readers of wavlike.c): the same header
// cache of at most 64 KiB that ends its walk, the same 32-bit sizes that wrap, the same jumps
// back, the same chunks it skips unread or reads only in part. A file on which that walk
// would never end is found by the work it takes, not by the count of its chunks: a walk that
// takes many more steps than the bytes it reads from the file is going round in a loop.
//
// Not a wave reader: what libsndfile makes of the format, the sizes and the samples is still
// its own. The walk is what the wave gate and the tone folder both need: the gate to know
// that libsndfile's parse will end, the tone folder to find the software string where
// libsndfile finds it.
namespace Riff {

// A chunk id as libsndfile holds it: the four bytes, the first in the low byte.
constexpr std::uint32_t Marker(const char (&id)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(id[3])) << 24;
}

struct Chunk {
    std::uint32_t Id = 0;
    std::uint32_t Size = 0;  // the size field as read, in the file's byte order
    // 0 for a chunk of the file itself; the LIST or INFO chunk's id for one of its sub-chunks.
    std::uint32_t Within = 0;
    // The bytes libsndfile reads of the chunk's body into a buffer of its own: the text of a
    // LIST/INFO string or of a label. Else empty.
    std::string_view Body;
};

// readAt(offset, buffer, size) reads up to size bytes at offset and returns how many it read
// (fewer only at the end of the file), or -1 when the system fails to read.
using ReadAt = std::function<std::int64_t(std::int64_t offset, void* buffer, std::size_t size)>;
// Called for every chunk header the walk reads; returning false ends the walk there.
using Visit = std::function<bool(const Chunk&)>;

enum class Walked {
    Ended,       // the walk ended as libsndfile's does (also when libsndfile would refuse)
    Stopped,     // the visitor ended it
    Endless,     // libsndfile would walk this file for ever
    ReadFailed,  // the system failed to read the file
};

Walked Walk(const ReadAt& readAt, std::int64_t length, const Visit& visit);

}  // namespace Riff
