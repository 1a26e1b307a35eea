/*
 * Turns interleaved frames of float or integer samples into one float per frame. MixToMono walks
 * the bytes once, has SampleAt decode each sample to a double and averages the channels. Neither
 * checks the layout, so Readable must have accepted it first.
 */
#include "audio/MonoMix.h"

#include <cmath>
#include <cstring>

namespace {

double SampleAt(const SampleLayout& layout, const std::uint8_t* p) noexcept {
    switch (layout.Encoding) {
        case SampleLayout::TEncoding::Float:
            if (layout.ContainerBytes == 8) {
                double d = 0.0;
                // Copied bytewise, since p need not be aligned for a double.
                std::memcpy(&d, p, sizeof d);
                return d;
            } else {
                float f = 0.0f;
                std::memcpy(&f, p, sizeof f);
                return f;
            }
        case SampleLayout::TEncoding::Unsigned:
            // Byte 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
            return (static_cast<double>(p[0]) - 128.0) / 128.0;
        case SampleLayout::TEncoding::Signed: {
            // The container's bytes as the top of a 32-bit integer: fewer valid bits than
            // the container holds are already at its top, so one scale fits every width.
            std::uint32_t u = 0;
            for (int i = 0; i < layout.ContainerBytes; ++i) {
                // With two bytes the shifts are 16 and 24: 00 40 becomes 0x40000000, which scales
                // to 0.5.
                u |= static_cast<std::uint32_t>(p[i]) << (8 * (4 - layout.ContainerBytes + i));
            }
            return static_cast<double>(static_cast<std::int32_t>(u)) / 2147483648.0;
        }
    }
    return 0.0;
}

}  // namespace

bool SampleLayout::Readable() const noexcept {
    // Zero channels would make MixToMono's scale infinite.
    if (Channels < 1) {
        return false;
    }
    switch (Encoding) {
        case TEncoding::Float:
            return ContainerBytes == 4 || ContainerBytes == 8;
        case TEncoding::Signed:
            return ContainerBytes >= 2 && ContainerBytes <= 4;
        case TEncoding::Unsigned:
            return ContainerBytes == 1;
    }
    return false;
}

void MixToMono(const SampleLayout& layout, const std::uint8_t* data, std::size_t frames,
               float* out) noexcept {
    const auto bytes = static_cast<std::size_t>(layout.ContainerBytes);
    const double scale = 1.0 / layout.Channels;
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (int c = 0; c < layout.Channels; ++c, data += bytes) {
            const double s = SampleAt(layout, data);
            // One NaN would spoil the whole frame's sum; a sample zeroed here still counts in the
            // divisor.
            sum += std::isfinite(s) ? s : 0.0;
        }
        out[f] = static_cast<float>(sum * scale);
    }
}
