/*
 * Generates the test sweep and passes it through libsndfile. WriteTone calls ToneSample once per
 * frame, copies the value to every channel and writes block by block; ReadFirstChannel decodes a
 * whole file and keeps one float per frame, or returns nothing if it cannot be opened.
 */
#include "tests/player/ToneFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double ToneSample(double t, double seconds, double amplitude) {
    // 300 Hz rising to 1200 Hz; cosine, so the first sample is at full amplitude.
    constexpr double kFrom = 300;
    constexpr double kTo = 1200;
    const double rise = (kTo - kFrom) / std::max(seconds, 1e-3);
    // The phase is the integral of the frequency. At t = seconds it is 750 * seconds cycles: a 4 s
    // tone makes 3000 whole cycles and so ends back at its peak.
    return amplitude * std::cos(2 * std::numbers::pi * (kFrom * t + rise * t * t / 2));
}

bool WriteTone(const std::string& path, const ToneSpec& spec) {
    SF_INFO info{};
    info.samplerate = spec.Rate;
    info.channels = spec.Channels;
    info.format = spec.Format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        return false;
    }
    // Rounded, so that a product just under a whole number loses no frame.
    const auto frames = static_cast<sf_count_t>(std::llround(spec.Seconds * spec.Rate));
    std::vector<float> block;
    constexpr sf_count_t kBlock = 4096;
    for (sf_count_t start = 0; start < frames; start += kBlock) {
        // The last block may be short: 14400 frames make three blocks of 4096 and one of 2112.
        const sf_count_t count = std::min(kBlock, frames - start);
        block.assign(static_cast<std::size_t>(count * spec.Channels), 0.0f);
        for (sf_count_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(start + i) / spec.Rate;
            const auto value = static_cast<float>(ToneSample(t, spec.Seconds, spec.Amplitude));
            for (int c = 0; c < spec.Channels; ++c) {
                block[static_cast<std::size_t>(i * spec.Channels + c)] = value;
            }
        }
        if (sf_writef_float(file, block.data(), count) != count) {
            sf_close(file);
            return false;
        }
    }
    // Closing completes the file, so a failure here also counts as a failed write.
    return sf_close(file) == 0;
}

std::vector<float> ReadFirstChannel(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        return {};
    }
    std::vector<float> all(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    std::vector<float> first(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Samples are interleaved, so the first channel is found at the start of each frame.
        first[i] = all[i * static_cast<std::size_t>(info.channels)];
    }
    return first;
}
