/*
 * Checks MixToMono, which turns interleaved device samples into one float per frame, and
 * SampleLayout::Readable, which says whether a layout can be mixed. Bytes and BytesOf build the
 * raw input, a MixCase pairs it with the expected frames, and one loop runs the table. A second
 * test holds the layouts that must be refused before mixing.
 */
#include "audio/MonoMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using TEncoding = SampleLayout::TEncoding;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (const int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

template <class T>
std::vector<std::uint8_t> BytesOf(std::initializer_list<T> values) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    // Copies the values in the host's byte order, which matches the little-endian data only on a
    // little-endian machine.
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

struct MixCase {
    const char* Name;
    SampleLayout Layout;
    std::vector<std::uint8_t> Data;  // little-endian, interleaved
    std::vector<float> Mono;
};

// Each mix format the endpoint may hand over, its channels averaged to full scale +-1.
TEST(MonoMix, AveragesEveryFormatToFullScale) {
    // A sample that is not finite counts as 0 but still as a channel: (0 + 0.5) / 2 = 0.25.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Packed int24: 00 00 40 is 0x400000, or 4194304 / 8388608 = 0.5, and 00 00 c0 is -0.5, so the
    // first frame gives 0. For uint8 the middle is 128: 0xc0 gives (192 - 128) / 128 = 0.5.
    const std::vector<MixCase> cases{
        {"float32 stereo",
         {TEncoding::Float, 4, 2},
         BytesOf<float>({0.5f, -0.25f, 1.0f, 1.0f}),
         {0.125f, 1.0f}},
        {"float32 not finite", {TEncoding::Float, 4, 2}, BytesOf<float>({nan, 0.5f}), {0.25f}},
        {"float64 mono", {TEncoding::Float, 8, 1}, BytesOf<double>({0.75, -0.5}), {0.75f, -0.5f}},
        {"int16 mono",
         {TEncoding::Signed, 2, 1},
         Bytes({0x00, 0x40, 0x00, 0x80, 0xff, 0xff}),
         {0.5f, -1.0f, -1.0f / 32768}},
        {"int24 packed stereo",
         {TEncoding::Signed, 3, 2},
         Bytes({0x00, 0x00, 0x40, 0x00, 0x00, 0xc0, 0x00, 0x00, 0x40, 0x00, 0x00, 0x20}),
         {0.0f, 0.375f}},
        {"int24 in 32 bits", {TEncoding::Signed, 4, 1}, Bytes({0x00, 0x00, 0x00, 0x40}), {0.5f}},
        {"int32 six channels",
         {TEncoding::Signed, 4, 6},
         BytesOf<std::int32_t>({1 << 30, 1 << 30, 1 << 30, -(1 << 30), 0, 0}),
         {1.0f / 6}},
        {"uint8 mono", {TEncoding::Unsigned, 1, 1}, Bytes({0xc0, 0x00, 0x80}), {0.5f, -1.0f, 0.0f}},
    };
    for (const MixCase& c : cases) {
        ASSERT_TRUE(c.Layout.Readable()) << c.Name;
        ASSERT_EQ(c.Data.size(), c.Mono.size() * c.Layout.FrameBytes()) << c.Name;
        // 99 lies outside full scale, so a frame left unwritten fails the comparison.
        std::vector<float> out(c.Mono.size(), 99.0f);
        MixToMono(c.Layout, c.Data.data(), c.Mono.size(), out.data());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_FLOAT_EQ(out[i], c.Mono[i]) << c.Name << ", frame " << i;
        }
    }
}

TEST(MonoMix, RefusesLayoutsItCannotRead) {
    // The last one has a valid sample size but no channels, so there is nothing to average.
    for (const SampleLayout layout :
         {SampleLayout{TEncoding::Float, 2, 1}, SampleLayout{TEncoding::Signed, 1, 1},
          SampleLayout{TEncoding::Signed, 8, 2}, SampleLayout{TEncoding::Unsigned, 2, 1},
          SampleLayout{TEncoding::Float, 4, 0}}) {
        EXPECT_FALSE(layout.Readable()) << layout.ContainerBytes << " bytes";
    }
}

}  // namespace
