/*
 * Decoding runs in one pass: header fields are read at fixed offsets, checked against the limits
 * and the data's size, then the palette is built and the rows are copied top to bottom into the
 * image. The pixel loop relies on those earlier checks and tests no offsets itself. Each rejection
 * returns a null image, which the resource loader passes on unchanged.
 */
#include "ui/components/Bitmap.h"

#include "core/LittleEndian.h"

#include <QResource>

#include <cstdint>
#include <limits>

namespace {

const unsigned char* At(QByteArrayView data, qsizetype at) {
    return reinterpret_cast<const unsigned char*>(data.data()) + at;
}

std::uint32_t U16(QByteArrayView data, qsizetype at) {
    return Bytes::Le16(At(data, at));
}

std::uint32_t U32(QByteArrayView data, qsizetype at) {
    return Bytes::Le32(At(data, at));
}

constexpr qsizetype FileHeaderSize = 14;
constexpr qsizetype InfoHeaderSize = 40;
constexpr std::uint32_t Uncompressed = 0;  // BI_RGB
constexpr std::int64_t MaxSide = 1 << 14;

}  // namespace

QImage DecodeBitmap(QByteArrayView data) {
    // This must come before the header reads: 54 bytes cover each fixed offset used below, the
    // furthest ending at byte 50.
    if (data.size() < FileHeaderSize + InfoHeaderSize || data[0] != 'B' || data[1] != 'M') {
        return {};
    }
    const std::uint32_t pixelsAt = U32(data, 10);
    const std::uint32_t headerSize = U32(data, FileHeaderSize);
    const auto width = static_cast<std::int32_t>(U32(data, FileHeaderSize + 4));
    const auto rawHeight = static_cast<std::int32_t>(U32(data, FileHeaderSize + 8));
    const std::uint32_t bits = U16(data, FileHeaderSize + 14);
    const std::uint32_t compression = U32(data, FileHeaderSize + 16);
    std::uint32_t colours = U32(data, FileHeaderSize + 32);
    const bool topDown = rawHeight < 0;
    // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32
    // bits; it becomes 2147483648 and then fails the MaxSide test.
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    if (headerSize < InfoHeaderSize || compression != Uncompressed || width <= 0 || height <= 0 ||
        width > MaxSide || height > MaxSide || (bits != 8 && bits != 24 && bits != 32)) {
        return {};
    }
    // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits give (72 + 31) / 32 * 4 =
    // 12 bytes, 9 of them pixels.
    const std::int64_t stride = (static_cast<std::int64_t>(width) * bits + 31) / 32 * 4;
    if (static_cast<std::int64_t>(pixelsAt) + stride * height > data.size()) {
        return {};
    }

    QList<QRgb> palette;
    if (bits == 8) {
        colours = colours == 0 ? 256 : colours;
        const qsizetype paletteAt = FileHeaderSize + headerSize;
        // The palette must end at or before the pixels, whose offset is already known to lie
        // within the data, so the reads below stay in bounds.
        if (colours > 256 || paletteAt + 4 * static_cast<qsizetype>(colours) > pixelsAt) {
            return {};
        }
        for (std::uint32_t i = 0; i < colours; ++i) {
            const qsizetype at = paletteAt + 4 * static_cast<qsizetype>(i);
            // Entries are stored as blue, green, red and a fourth byte that is ignored.
            palette.append(qRgb(static_cast<std::uint8_t>(data[at + 2]),
                                static_cast<std::uint8_t>(data[at + 1]),
                                static_cast<std::uint8_t>(data[at])));
        }
    }

    QImage image(width, static_cast<int>(height),
                 bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    bool anyAlpha = false;
    for (std::int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first: with height 3, y = 0 reads stored row 2.
        const std::int64_t row = topDown ? y : height - 1 - y;
        const auto* in =
            reinterpret_cast<const std::uint8_t*>(data.data()) + pixelsAt + row * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (std::int32_t x = 0; x < width; ++x) {
            if (bits == 8) {
                const std::uint8_t index = in[x];
                // A palette may hold fewer than 256 entries, so an index can point past its end;
                // one such pixel rejects the whole image.
                if (index >= palette.size()) {
                    return {};
                }
                out[x] = palette[index];
            } else if (bits == 24) {
                const std::uint8_t* p = in + 3 * x;
                out[x] = qRgb(p[2], p[1], p[0]);
            } else {
                const std::uint8_t* p = in + 4 * x;
                out[x] = qRgba(p[2], p[1], p[0], p[3]);
                anyAlpha = anyAlpha || p[3] != 0;
            }
        }
    }
    if (bits == 32 && !anyAlpha) {
        // A fourth byte left at zero throughout is padding, not transparency.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return image;
}

QImage BuiltInBitmap(const QString& resourcePath) {
    const QResource resource(resourcePath);
    if (!resource.isValid()) {
        return {};
    }
    // The temporary byte array lives until the call returns, which is long enough because the
    // decoder copies the pixels out.
    return DecodeBitmap(resource.uncompressedData());
}
