#pragma once

#include <cstdint>
#include <cstring>

// Fields of the file formats the program reads (RIFF wave audio, the Windows bitmap): each
// from its bytes, whatever the machine's own byte order.
namespace Bytes {

inline std::uint32_t Le16(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8;
}

inline std::uint32_t Le32(const unsigned char* bytes) {
    return Le16(bytes) | Le16(bytes + 2) << 16;
}

inline std::uint64_t Le64(const unsigned char* bytes) {
    return std::uint64_t{Le32(bytes + 4)} << 32 | Le32(bytes);
}

// RIFX, the big-endian RIFF.
inline std::uint32_t Be32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// Whether the four bytes are the chunk id (or format tag) id.
inline bool IsId(const unsigned char* bytes, const char* id) {
    return std::memcmp(bytes, id, 4) == 0;
}

}  // namespace Bytes
