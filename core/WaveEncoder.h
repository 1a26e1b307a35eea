#pragma once

#include <optional>
#include <span>
#include <string>

// How one tone becomes a wave file. The tone writer decides where, when and whether files
// are written; the encoding itself is a sound library's, in audio/ (SndfileWaveEncoder), and
// the writer's caller hands it in, so the core links no sound library.
class WaveEncoder {
public:
    // Why a file could not be written: the system's errno where one is known (else 0), and
    // the library's own words, which may be empty.
    struct Fault {
        int Errno = 0;
        std::string Library;
    };

    virtual ~WaveEncoder() = default;

    // Writes samples (-1 to 1) as a complete mono wave file of sampleRate frames a second and
    // bits (16, 24 or 32) a sample, with title and software among its strings, onto fd, a new
    // empty file. fd stays open and the caller's: never closed, flushed or kept. Safe to call
    // from several threads at once. Returns nothing when written, else why not.
    virtual std::optional<Fault> Write(int fd, std::span<const double> samples, int sampleRate,
                                       int bits, const std::string& title,
                                       const std::string& software) const = 0;
};
