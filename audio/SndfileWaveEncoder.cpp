#include "audio/SndfileWaveEncoder.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

WaveEncoder::Fault Failure(int error, const char* library) {
    return {error, library != nullptr ? library : ""};
}

// libsndfile writes through these callbacks onto a descriptor that stays the caller's: it
// never holds (or closes) the descriptor itself, whatever its version does when an open
// fails, and the errno of a failed write is kept here rather than in the library's one global.
struct FdIo {
    int Fd;
    int Error = 0;
};

FdIo& IoOf(void* user) {
    return *static_cast<FdIo*>(user);
}

sf_count_t IoLength(void* user) {
    struct stat st {};
    return fstat(IoOf(user).Fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
    return lseek(IoOf(user).Fd, offset, whence);
}

// At most 1 GiB a call: on Windows read and write take an unsigned int count.
unsigned Part(sf_count_t left) {
    return static_cast<unsigned>(std::min(left, sf_count_t{1} << 30));
}

sf_count_t IoRead(void* ptr, sf_count_t count, void* user) {
    FdIo& io = IoOf(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = read(io.Fd, static_cast<char*>(ptr) + done, Part(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            io.Error = n < 0 ? errno : io.Error;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t IoWrite(const void* ptr, sf_count_t count, void* user) {
    FdIo& io = IoOf(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = write(io.Fd, static_cast<const char*>(ptr) + done, Part(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            io.Error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t IoTell(void* user) {
    return lseek(IoOf(user).Fd, 0, SEEK_CUR);
}

}  // namespace

std::optional<WaveEncoder::Fault> SndfileWaveEncoder::Write(int fd, std::span<const double> samples,
                                                            int sampleRate, int bits,
                                                            const std::string& title,
                                                            const std::string& software) const {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (bits == 16   ? SF_FORMAT_PCM_16
                                   : bits == 24 ? SF_FORMAT_PCM_24
                                                : SF_FORMAT_PCM_32);
    SF_VIRTUAL_IO callbacks{IoLength, IoSeek, IoRead, IoWrite, IoTell};
    FdIo io{fd};
    SndfilePtr file(sf_open_virtual(&callbacks, SFM_WRITE, &info, &io));
    if (!file) {
        // Without a handle only libsndfile's global error code is left; it is only a text.
        return Failure(io.Error, sf_error_number(sf_error(nullptr)));
    }
    sf_set_string(file.get(), SF_STR_SOFTWARE, software.c_str());
    sf_set_string(file.get(), SF_STR_TITLE, title.c_str());
    const auto count = static_cast<sf_count_t>(samples.size());
    if (sf_write_double(file.get(), samples.data(), count) != count ||
        sf_error(file.get()) != SF_ERR_NO_ERROR || io.Error != 0) {
        return Failure(io.Error, sf_strerror(file.get()));
    }
    // Closing writes the final header.
    if (const int rc = sf_close(file.release()); rc != 0 || io.Error != 0) {
        return Failure(io.Error, sf_error_number(rc));
    }
    return std::nullopt;
}
