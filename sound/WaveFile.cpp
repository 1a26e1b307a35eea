/*
 * Opens a WAVE file through libsndfile and hands out its sound as float frames from a movable
 * position. The constructor either leaves an open handle with a positive channel count and rate,
 * on which the other methods rely, or throws an EMCIDeviceError. After that, Read and Seek report
 * failure by their return values. Both keep FNextFrame equal to the frame the handle delivers
 * next.
 */
#include "sound/WaveFile.h"

#include "components/EMCIDeviceError.h"
#include "sound/DeviceErrors.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

namespace {

[[noreturn]] void Fail(const QString& text) {
    throw EMCIDeviceError(text.toStdString());
}

// The mask drops the sample encoding and byte order, so 16-bit and float files pass alike.
bool IsWaveFormat(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

}  // namespace

WaveFile::WaveFile(const QString& fileName) {
    // Kept in a member because Seek may have to open the file again.
    FPath = QFile::encodeName(fileName);
    const QByteArray& path = FPath;
    if (path.isEmpty()) {
        Fail(DeviceErrors::Missing(fileName));
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            Fail(DeviceErrors::Missing(fileName));
        }
        if (error == EACCES || error == EPERM) {
            Fail(DeviceErrors::Unreadable(fileName));
        }
        if (error == EISDIR) {
            Fail(DeviceErrors::Folder(fileName));
        }
        Fail(DeviceErrors::ReadFailed(fileName, error));
    }
    struct stat status {};
    // Opening a folder read-only succeeds on Linux, so it is caught here. Until libsndfile takes
    // the descriptor, each failure has to close it before throwing.
    if (::fstat(fd, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            ::close(fd);
            Fail(DeviceErrors::Folder(fileName));
        }
        // Pipes and devices can report size 0 too, so only a regular file counts as empty.
        if (S_ISREG(status.st_mode) && status.st_size == 0) {
            ::close(fd);
            Fail(DeviceErrors::Empty(fileName));
        }
    }

    // libsndfile owns the descriptor from here on, also when it fails.
    FFile.reset(sf_open_fd(fd, SFM_READ, &FInfo, SF_TRUE));
    if (!FFile) {
        switch (sf_error(nullptr)) {
            case SF_ERR_UNRECOGNISED_FORMAT:
                Fail(DeviceErrors::NotWave(fileName));
            case SF_ERR_SYSTEM:
                Fail(DeviceErrors::ReadFailed(fileName));
            case SF_ERR_UNSUPPORTED_ENCODING:
                Fail(DeviceErrors::Unsupported(fileName));
            default:
                Fail(DeviceErrors::Damaged(fileName));
        }
    }
    if (!IsWaveFormat(FInfo.format)) {
        Fail(DeviceErrors::NotWave(fileName));
    }
    if (FInfo.channels <= 0 || FInfo.samplerate <= 0 || FInfo.frames < 0) {
        Fail(DeviceErrors::Damaged(fileName));
    }
}

std::int32_t WaveFile::LengthMs() const noexcept {
    // Rounds down: 44,099 frames at 44,100 Hz give 999 ms.
    const std::int64_t ms = FInfo.frames * 1000 / FInfo.samplerate;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(ms, std::numeric_limits<std::int32_t>::max()));
}

// The buffer must hold frames times channels floats. End of file and a read error both give 0.
std::int64_t WaveFile::Read(float* buffer, std::int64_t frames) noexcept {
    const sf_count_t got = sf_readf_float(FFile.get(), buffer, frames);
    if (got <= 0) {
        return 0;
    }
    FNextFrame += got;
    return got;
}

bool WaveFile::Seek(std::int64_t frame) noexcept {
    if (frame == FNextFrame) {
        return true;
    }
    if (sf_seek(FFile.get(), frame, SEEK_SET) == frame) {
        FNextFrame = frame;
        return true;
    }
    // If libsndfile cannot seek, start over with a new handle and read up to the frame: 10,000
    // takes reads of 4096, 4096 and 1808.
    SF_INFO info{};
    std::unique_ptr<SNDFILE, Closer> again(sf_open(FPath.constData(), SFM_READ, &info));
    if (!again || info.channels != FInfo.channels) {
        return false;
    }
    FFile = std::move(again);
    FNextFrame = 0;
    std::vector<float> skipped(static_cast<std::size_t>(4096 * FInfo.channels));
    while (FNextFrame < frame) {
        if (Read(skipped.data(), std::min<std::int64_t>(4096, frame - FNextFrame)) == 0) {
            return false;
        }
    }
    return true;
}
