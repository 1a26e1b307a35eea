/*
 * Lets libsndfile decode a descriptor through callbacks, so that the gate's reads and the
 * decoder's go through one ReadAt, which heeds the cancel flag and keeps the errno. Both share
 * FSource: opening the file fills it, and the gate and the decoder then depend on it, so that
 * order is fixed. Later, Read and Seek keep FNextFrame level with the decoder's position. Nothing
 * here locks, so one thread at a time may use an object.
 */
#include "audio/WaveFile.h"

#include "audio/DeviceError.h"
#include "audio/RegularFile.h"
#include "audio/WaveGate.h"
#include "platform/FileIo.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace {

// Marked noreturn so that the switches below need no break after it: no case can run on into the
// next.
[[noreturn]] void Fail(DeviceFault fault, const QString& fileName, int error = 0) {
    throw DeviceError({fault, fileName, error});
}

// The mask drops encoding and byte order: 16-bit PCM in WAV, 0x010002, compares as 0x010000.
bool IsWaveFormat(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

// libsndfile's code for a format or subformat it has no decoder for (SFE_UNIMPLEMENTED, in
// its private header only, 18 since 1.0); its text is compared too, so that a renumbering
// falls back to calling the file damaged rather than naming a wrong cause.
bool NoDecoderFor(int code) {
    constexpr int kUnimplemented = 18;
    return code == kUnimplemented &&
           std::strstr(sf_error_number(code), "unimplemented format") != nullptr;
}

bool Cancelled(const WaveFile::Source& source) {
    return source.Cancel && source.Cancel->load(std::memory_order_relaxed);
}

// Reads exactly size bytes at offset unless the file ends or fails first; returns the count.
std::size_t ReadAt(WaveFile::Source& source, std::int64_t offset, void* buffer, std::size_t size) {
    std::size_t done = 0;
    // A short read is carried on: 5 of 12 bytes leave 7 to ask for at offset + 5. A cancel ends
    // the loop with a short count and no errno.
    while (done < size && !Cancelled(source)) {
        const std::int64_t got =
            FileIo::ReadAt(source.Fd, static_cast<char*>(buffer) + done, size - done,
                           offset + static_cast<std::int64_t>(done));
        // The negative result carries the errno. It stays in Error through later successful reads
        // until OpenSndFile clears it.
        if (got < 0) {
            source.Error = static_cast<int>(-got);
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

WaveFile::Source& SourceOf(void* userdata) {
    return *static_cast<WaveFile::Source*>(userdata);
}

sf_count_t LengthOf(void* userdata) {
    return SourceOf(userdata).Length;
}

sf_count_t SeekIn(sf_count_t offset, int whence, void* userdata) {
    WaveFile::Source& source = SourceOf(userdata);
    if (Cancelled(source)) {
        return -1;
    }
    // From an offset libsndfile computed from the file's own sizes: the sum must not wrap.
    const std::int64_t base = whence == SEEK_CUR   ? source.Offset
                              : whence == SEEK_END ? source.Length
                                                   : 0;
    std::int64_t to = 0;
    if (__builtin_add_overflow(base, static_cast<std::int64_t>(offset), &to)) {
        return -1;
    }
    // Only the lower bound is checked: -10 from the end of 100 bytes gives 90, while a target past
    // the end is stored as it is.
    if (to < 0) {
        return -1;
    }
    source.Offset = to;
    return to;
}

sf_count_t ReadFrom(void* buffer, sf_count_t count, void* userdata) {
    WaveFile::Source& source = SourceOf(userdata);
    if (count <= 0) {
        return 0;
    }
    const std::size_t got = ReadAt(source, source.Offset, buffer, static_cast<std::size_t>(count));
    source.Offset += static_cast<std::int64_t>(got);
    return static_cast<sf_count_t>(got);
}

sf_count_t WriteTo(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t Tell(void* userdata) {
    return SourceOf(userdata).Offset;
}

}  // namespace

WaveFile::WaveFile(const QString& fileName, const std::atomic<bool>* cancel) {
    // Set before the stages, whose reads already look at it. Only the pointer is kept, so the flag
    // must outlive this object.
    FSource.Cancel = cancel;
    OpenRegularFile(fileName);
    PassGate(fileName);
    OpenDecoder(fileName);
}

void WaveFile::OpenRegularFile(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    if (path.isEmpty()) {
        Fail(DeviceFault::Missing, fileName);
    }
    RegularFile::Opened opened = RegularFile::Open(fileName);
    using Kind = RegularFile::Kind;
    switch (opened.Is) {
        case Kind::OpenFailed:
            Fail(DeviceFault::OpenFailed, fileName, opened.Error);
        case Kind::LookFailed:
            Fail(DeviceFault::ReadFailed, fileName, opened.Error);
        case Kind::Folder:
            Fail(DeviceFault::Folder, fileName);
        case Kind::Pipe:
            Fail(DeviceFault::Pipe, fileName);
        case Kind::Socket:
            Fail(DeviceFault::Socket, fileName);
        case Kind::Device:
            Fail(DeviceFault::Device, fileName);
        case Kind::Regular:
            break;
    }
    // Asked before the gate, which answers NotWave to any length under 4.
    if (opened.Length == 0) {
        Fail(DeviceFault::Empty, fileName);
    }
    FDescriptor = std::move(opened.Fd);
    FSource.Fd = FDescriptor.Get();
    FSource.Length = opened.Length;
}

void WaveFile::PassGate(const QString& fileName) {
    const WaveGate::Verdict verdict = WaveGate::Check(
        [this](std::int64_t offset, void* buffer, std::size_t size) -> std::int64_t {
            const std::size_t got = ReadAt(FSource, offset, buffer, size);
            // The errno decides, not the count: if 8 of 12 bytes arrive before a failure, the gate
            // gets -1, not 8.
            return FSource.Error != 0 ? -1 : static_cast<std::int64_t>(got);
        },
        FSource.Length);
    switch (verdict) {
        case WaveGate::Verdict::Pass:
            break;
        case WaveGate::Verdict::NotWave:
            Fail(DeviceFault::NotWave, fileName);
        case WaveGate::Verdict::Damaged:
            Fail(DeviceFault::Damaged, fileName);
        case WaveGate::Verdict::ReadFailed:
            Fail(FSource.Error != 0 ? DeviceFault::ReadFailed : DeviceFault::Damaged, fileName,
                 FSource.Error);
    }
}

void WaveFile::OpenDecoder(const QString& fileName) {
    FFile.reset(OpenSndFile(FInfo));
    if (!FFile) {
        // Looked at first: a cancelled read fails the parse with whatever code libsndfile makes of
        // it.
        if (Cancelled(FSource)) {
            Fail(DeviceFault::TooSlow, fileName);
        }
        // With no handle to ask, null gives the error of the last failed open.
        const int code = sf_error(nullptr);
        if (NoDecoderFor(code)) {
            Fail(DeviceFault::Unsupported, fileName);
        }
        switch (code) {
            case SF_ERR_UNRECOGNISED_FORMAT:
                Fail(DeviceFault::NotWave, fileName);
            case SF_ERR_SYSTEM:
                Fail(DeviceFault::ReadFailed, fileName, FSource.Error);
            case SF_ERR_UNSUPPORTED_ENCODING:
                Fail(DeviceFault::Unsupported, fileName);
            default:
                // A parse broken off by a failed read can look like a bad file, so a kept errno
                // outweighs libsndfile's code.
                Fail(FSource.Error != 0 ? DeviceFault::ReadFailed : DeviceFault::Damaged, fileName,
                     FSource.Error);
        }
    }
    if (!IsWaveFormat(FInfo.format)) {
        Fail(DeviceFault::NotWave, fileName);
    }
    // LengthMs divides by the rate, and Read and Seek multiply by the channels, so neither may be
    // zero or less.
    if (FInfo.channels <= 0 || FInfo.samplerate <= 0 || FInfo.frames < 0) {
        Fail(DeviceFault::Damaged, fileName);
    }
    if (FInfo.frames == 0) {
        Fail(DeviceFault::NoSound, fileName);
    }
}

WaveFile::~WaveFile() = default;

SNDFILE* WaveFile::OpenSndFile(SF_INFO& info) {
    static SF_VIRTUAL_IO io{LengthOf, SeekIn, ReadFrom, WriteTo, Tell};
    // Seek opens again with the same FSource, so the offset must go back to the file's start.
    FSource.Offset = 0;
    FSource.Error = 0;
    info = SF_INFO{};
    // libsndfile holds this address while the handle lives, so the object must stay where it is.
    return sf_open_virtual(&io, SFM_READ, &info, &FSource);
}

std::int32_t WaveFile::LengthMs() const noexcept {
    // Rounds down: 100 frames at 44100 Hz are 2 ms. The cap below keeps the narrowing cast in
    // range.
    const std::int64_t ms = FInfo.frames * 1000 / FInfo.samplerate;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(ms, std::numeric_limits<std::int32_t>::max()));
}

std::int64_t WaveFile::Read(float* buffer, std::int64_t frames) noexcept {
    if (!FFile) {
        return 0;
    }
    const sf_count_t got = sf_readf_float(FFile.get(), buffer, frames);
    if (got <= 0) {
        return 0;
    }
    // Floating-point files hold any value: every sample that leaves here is one the sound
    // server may take as it is, heard close to the ear. Not a number is silence; the rest is
    // held within full scale.
    const std::int64_t samples = got * FInfo.channels;
    for (std::int64_t i = 0; i < samples; ++i) {
        const float sample = buffer[i];
        buffer[i] = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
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
    // Closed before reopening, since both handles would move the one offset in FSource.
    FFile.reset();
    SF_INFO info{};
    FFile.reset(OpenSndFile(info));
    // Buffers were sized by the first channel count; a file now holding more would write past
    // them.
    if (!FFile || info.channels != FInfo.channels) {
        FFile.reset();
        return false;
    }
    FNextFrame = 0;
    std::vector<float> skipped(static_cast<std::size_t>(4096 * FInfo.channels));
    // Read moves FNextFrame, which ends the loop: from 0 to frame 10000 it takes 4096, 4096 and
    // 1808.
    while (FNextFrame < frame) {
        if (Read(skipped.data(), std::min<std::int64_t>(4096, frame - FNextFrame)) == 0) {
            return false;
        }
    }
    return true;
}

QString WaveFile::LastError() const {
    if (FSource.Error != 0) {
        // Called on the reader thread, where strerror's shared buffer is no place to look:
        // the category formats with strerror_r.
        return QString::fromLocal8Bit(std::generic_category().message(FSource.Error).c_str());
    }
    return QString::fromUtf8(sf_strerror(FFile.get()));
}
