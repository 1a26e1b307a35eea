#include "platform/ToneFolder.h"

#include "core/RiffWalk.h"
#include "platform/FileIo.h"
#include "platform/ToneFolderParts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

const char* const kSoftwareMark = "tonegen reference tone";

bool Occupant::SameAs(const Occupant& other) const {
    if (Is == Kind::Absent || other.Is == Kind::Absent) {
        return Is == other.Is;
    }
    return Is == other.Is && Dev == other.Dev && Inode == other.Inode &&
           Changed.tv_sec == other.Changed.tv_sec && Changed.tv_nsec == other.Changed.tv_nsec;
}

namespace {

constexpr std::size_t kRandomLetters = 6;

}  // namespace

namespace ToneFolderParts {

const char kTemporaryInfix[] = ".tonegen-";

// Whether the file on fd carries the mark in its software string (a LIST/INFO ISFT text),
// found where libsndfile finds it, by the walk that the wave gate trusts: no file can make it
// loop or read more than its work bound. libsndfile is not asked, so a hostile file cannot
// trap its parser here. Returns 0 or the errno of a failed read.
int ReadsAsOwnTone(int fd, bool& own) {
    own = false;
    const std::int64_t length = FileIo::Size(fd);
    if (length < 0) {
        return static_cast<int>(-length);
    }
    int error = 0;
    const auto readAt = [&](std::int64_t offset, void* buffer, std::size_t size) -> std::int64_t {
        std::size_t done = 0;
        while (done < size) {
            const std::int64_t n =
                FileIo::ReadAt(fd, static_cast<char*>(buffer) + done, size - done,
                               offset + static_cast<std::int64_t>(done));
            if (n < 0) {
                error = static_cast<int>(-n);
                return -1;
            }
            if (n == 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return static_cast<std::int64_t>(done);
    };
    const std::string_view mark = kSoftwareMark;
    const Riff::Walked walked = Riff::Walk(readAt, length, [&](const Riff::Chunk& chunk) {
        own = chunk.Within != 0 && chunk.Id == Riff::Marker("ISFT") && chunk.Body.starts_with(mark);
        return !own;
    });
    return walked == Riff::Walked::ReadFailed ? error : 0;
}

bool IsTemporaryNameFor(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + kTemporaryInfix;
    if (entry.size() != prefix.size() + kRandomLetters || !entry.starts_with(prefix)) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) {
            return false;
        }
    }
    return true;
}

std::string RandomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLetters]{};
    try {
        std::random_device random;
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(random());
        }
    } catch (const std::exception&) {
        // Only the uniqueness matters, and the exclusive create guards that.
        const auto now = std::chrono::system_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < kRandomLetters; ++i) {
            bytes[i] = static_cast<unsigned char>(now >> (5 * i));
        }
    }
    std::string letters;
    for (const unsigned char byte : bytes) {
        letters += kLetters[byte % (sizeof kLetters - 1)];
    }
    return letters;
}

}  // namespace ToneFolderParts
