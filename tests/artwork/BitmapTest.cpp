/*
 * Checks two routes from a Windows bitmap to a QImage: BuiltInBitmap, run on resources compiled
 * into the program and compared with what Qt reads itself, and DecodeBitmap, run on tiny files
 * that Bitmap() assembles in memory. The assembled pixel bytes count upwards, so each expected
 * colour shows which stored byte it came from, and a mistake in row order, channel order or
 * palette lookup gives a different number. The parameterised cases at the end feed in unusable
 * data and expect a null image.
 */
#include "ui/components/Bitmap.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

namespace {

// QImage's == also compares the pixel format, so both sides are brought to one format before their
// pixels are compared.
QImage Argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(BuiltInBitmap, TheIconIsThePngIconPixelForPixel) {
    const QImage decoded = BuiltInBitmap(QStringLiteral(":/icon.bmp"));
    // Two null images compare equal, so without this check the last line would pass with both
    // icons missing.
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);
    EXPECT_EQ(Argb(decoded), Argb(QImage(QStringLiteral(":/icon.png"))));
}

TEST(BuiltInBitmap, ThePictureIsWhatQtReadsFromIt) {
    const QImage decoded = BuiltInBitmap(QStringLiteral(":/neck.bmp"));
    ASSERT_EQ(decoded.size(), QSize(158, 59));
    EXPECT_FALSE(decoded.hasAlphaChannel());
    EXPECT_EQ(Argb(decoded), Argb(QImage(QStringLiteral(":/neck.bmp"))));
}

TEST(BuiltInBitmap, AMissingResourceIsNull) {
    EXPECT_TRUE(BuiltInBitmap(QStringLiteral(":/none.bmp")).isNull());
}

// A bitmap of 3 x 2 pixels (rows padded to 4 bytes), as a writer lays it out.
QByteArray Bitmap(int bits, int height, std::uint32_t compression = 0, int colours = 0) {
    const auto put = [](QByteArray& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    // Rounds the row's bits up to whole 32-bit words: at 24 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes hold 9 bytes of pixels.
    const int stride = (3 * bits + 31) / 32 * 4;
    const int paletteBytes = 4 * colours;
    QByteArray out("BM");
    // Two rows are written whatever height says, so height 0 changes the header field alone. With
    // 24 bits and no palette the file is 14 + 40 + 24 = 78 bytes.
    put(out, 14 + 40 + paletteBytes + stride * 2, 4);
    put(out, 0, 4);
    put(out, 14 + 40 + paletteBytes, 4);
    put(out, 40, 4);
    put(out, 3, 4);
    // A negative height keeps its two's complement bits: -2 is stored as FE FF FF FF.
    put(out, static_cast<std::uint32_t>(height), 4);
    put(out, 1, 2);
    put(out, static_cast<std::uint32_t>(bits), 2);
    put(out, compression, 4);
    put(out, static_cast<std::uint32_t>(stride * 2), 4);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, static_cast<std::uint32_t>(colours), 4);
    put(out, 0, 4);
    for (int i = 0; i < colours; ++i) {
        put(out, 0x00102030u * static_cast<std::uint32_t>(i + 1), 4);  // B 30, G 20, R 10 ...
    }
    // Row 0 as stored, then row 1; each pixel's bytes count up from 1 (8 bits: index 0, 1,
    // 2, then 1, 0, 1).
    int value = 1;
    for (int row = 0; row < 2; ++row) {
        QByteArray line;
        for (int x = 0; x < 3; ++x) {
            if (bits == 8) {
                line.append(static_cast<char>(row == 0 ? x : x % 2 ? 0 : 1));
            } else {
                for (int b = 0; b < bits / 8; ++b) {
                    line.append(static_cast<char>(value++));
                }
            }
        }
        line.append(QByteArray(stride - line.size(), '\0'));
        out.append(line);
    }
    return out;
}

TEST(DecodeBitmap, BottomUpRowsComeOutTopDown) {
    const QImage image = DecodeBitmap(Bitmap(24, 2));
    ASSERT_EQ(image.size(), QSize(3, 2));
    // The first stored row is the bottom one; bytes are blue, green, red.
    EXPECT_EQ(image.pixel(0, 1), qRgb(3, 2, 1));
    // The padding does not use up numbers: the first stored row holds 1 to 9, so its third pixel
    // is 7, 8, 9 and the next row starts at 10.
    EXPECT_EQ(image.pixel(2, 1), qRgb(9, 8, 7));
    EXPECT_EQ(image.pixel(0, 0), qRgb(12, 11, 10));
}

TEST(DecodeBitmap, TopDownWhenTheHeightIsNegative) {
    const QImage image = DecodeBitmap(Bitmap(24, -2));
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(3, 2, 1));
}

TEST(DecodeBitmap, ThirtyTwoBitsCarryAlpha) {
    const QImage image = DecodeBitmap(Bitmap(32, 2));
    ASSERT_TRUE(image.hasAlphaChannel());
    // The fourth byte is alpha. Colours premultiplied by an alpha of 4 would round to 0, so this
    // also requires them to come out unmultiplied.
    EXPECT_EQ(image.pixel(0, 1), qRgba(3, 2, 1, 4));
}

TEST(DecodeBitmap, EightBitsGoThroughThePalette) {
    const QImage image = DecodeBitmap(Bitmap(8, 2, 0, 3));
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(image.pixel(2, 1), qRgb(0x30, 0x60, 0x90));
    // The second stored row starts with index 1, whose palette entry is 0x00102030 * 2 =
    // 0x00204060.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x20, 0x40, 0x60));
}

struct BadCase {
    std::string Name;
    std::function<QByteArray()> Make;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the object's raw
// bytes.
void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.Name;
}

class BadBitmap : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadBitmap, GivesANullImage) {
    EXPECT_TRUE(DecodeBitmap(GetParam().Make()).isNull());
}

// The first two rest on content as well as length: 80 bytes of x are longer than the 54 bytes of
// headers. The cut file keeps its headers and 6 of 24 pixel bytes; the short palette has entries 0
// and 1 while the third pixel asks for 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBitmap,
    ::testing::Values(BadCase{"empty", [] { return QByteArray(); }},
                      BadCase{"not a bitmap", [] { return QByteArray(80, 'x'); }},
                      BadCase{"cut short", [] { return Bitmap(24, 2).left(60); }},
                      BadCase{"compressed", [] { return Bitmap(8, 2, 1, 3); }},
                      BadCase{"16 bits", [] { return Bitmap(16, 2); }},
                      BadCase{"index past the palette", [] { return Bitmap(8, 2, 0, 2); }},
                      BadCase{"no rows", [] { return Bitmap(24, 0); }}));

}  // namespace
