#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <memory>

// A wave-audio file read through libsndfile, decoded to interleaved 32-bit float frames.
// Reads from the file as it goes, so memory does not grow with the file's length.
//
// Only regular files are opened, and only those whose RIFF structure passes WaveGate reach
// libsndfile. The file may block (a slow disk or network folder), so the user-interface
// thread never makes one: see WaveReader.
class WaveFile {
public:
    // Opens fileName exactly as given. Throws DeviceError with the cause: missing, a folder,
    // a pipe, socket or device, unreadable, empty, not wave audio, damaged, an unsupported
    // encoding (or subformat), no sound in it, or the system's reason for a failed read.
    // Once *cancel is set (from another thread), every further read fails at once, so that
    // a parse its caller has given up on ends as soon as it next reads.
    explicit WaveFile(const QString& fileName, const std::atomic<bool>* cancel = nullptr);
    ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    int Channels() const noexcept { return FInfo.channels; }
    int SampleRate() const noexcept { return FInfo.samplerate; }
    std::int64_t Frames() const noexcept { return FInfo.frames; }
    std::int32_t LengthMs() const noexcept;

    // Reads up to frames frames into buffer; returns how many were read (0 at the end or
    // on a decoding error). Every sample is finite and within [-1, 1]: not a number reads
    // as 0, anything larger in size as full scale.
    std::int64_t Read(float* buffer, std::int64_t frames) noexcept;
    // Moves to frame; codecs that cannot seek are read again from the start.
    bool Seek(std::int64_t frame) noexcept;

    // What the system's or libsndfile's last failure was, for the log.
    QString LastError() const;
    // The errno of the last failed read; 0 when none failed (or libsndfile alone did).
    int LastErrno() const noexcept { return FSource.Error; }

    // libsndfile's view of the descriptor; public for its C callbacks.
    struct Source {
        int Fd = -1;
        std::int64_t Length = 0;
        std::int64_t Offset = 0;
        int Error = 0;  // errno of the last failed read
        const std::atomic<bool>* Cancel = nullptr;
    };

private:
    struct Closer {
        void operator()(SNDFILE* file) const noexcept { sf_close(file); }
    };
    // The construction's three stages, each throwing DeviceError: a regular file that
    // is not empty, a RIFF structure that WaveGate passes, wave audio that libsndfile reads.
    void OpenRegularFile(const QString& fileName);
    void PassGate(const QString& fileName);
    void OpenDecoder(const QString& fileName);
    SNDFILE* OpenSndFile(SF_INFO& info);

    // Declared first, so that libsndfile lets go of the file before it is closed.
    UniqueFd FDescriptor;
    Source FSource;
    std::unique_ptr<SNDFILE, Closer> FFile;
    SF_INFO FInfo{};
    std::int64_t FNextFrame = 0;
};
