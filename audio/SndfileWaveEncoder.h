#pragma once

#include "core/WaveEncoder.h"

// The tones written as PCM wave files by libsndfile, the library that reads them back.
class SndfileWaveEncoder final : public WaveEncoder {
public:
    std::optional<Fault> Write(int fd, std::span<const double> samples, int sampleRate, int bits,
                               const std::string& title,
                               const std::string& software) const override;
};
