#pragma once

#include <QByteArray>
#include <QString>

#include <sndfile.h>

#include <cstdint>
#include <memory>

// A wave-audio file read through libsndfile, decoded to interleaved 32-bit float frames.
// Reads from the file as it goes, so memory does not grow with the file's length.
class WaveFile {
public:
    // Opens fileName exactly as given. Throws EMCIDeviceError naming the file and the cause:
    // missing, a folder, unreadable, empty, not wave audio, damaged, an unsupported encoding.
    explicit WaveFile(const QString& fileName);

    int Channels() const noexcept { return FInfo.channels; }
    int SampleRate() const noexcept { return FInfo.samplerate; }
    std::int64_t Frames() const noexcept { return FInfo.frames; }
    std::int32_t LengthMs() const noexcept;

    // Reads up to frames frames into buffer; returns how many were read (0 at the end or
    // on a decoding error).
    std::int64_t Read(float* buffer, std::int64_t frames) noexcept;
    // Moves to frame; codecs that cannot seek are read again from the start.
    bool Seek(std::int64_t frame) noexcept;

private:
    struct Closer {
        void operator()(SNDFILE* file) const noexcept { sf_close(file); }
    };
    std::unique_ptr<SNDFILE, Closer> FFile;
    SF_INFO FInfo{};
    QByteArray FPath;
    std::int64_t FNextFrame = 0;
};
