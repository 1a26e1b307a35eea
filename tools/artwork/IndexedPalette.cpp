/*
 * Reduces an image to 256 indexed colours with a one-bit mask. A first pass gathers the pixels
 * that are at least half opaque, and median cut turns them into up to 255 mean colours, which
 * follow a transparent entry at index 0. A second pass gives each pixel its nearest opaque entry
 * or index 0. Both passes must use the same alpha limit.
 */
#include "tools/artwork/IndexedPalette.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace {

constexpr int kOpaqueColours = 255;

// A group of pixels that will share one colour. It must not be empty: WidestChannel dereferences
// the extremes and Mean divides by the count.
struct Box {
    std::vector<QRgb> Pixels;

    int Channel(QRgb c, int ch) const { return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c); }

    // The channel with the widest spread and that spread.
    std::pair<int, int> WidestChannel() const {
        int best = 0;
        int bestRange = -1;
        for (int ch = 0; ch < 3; ++ch) {
            const auto [lo, hi] = std::minmax_element(
                Pixels.begin(), Pixels.end(),
                [&](QRgb a, QRgb b) { return Channel(a, ch) < Channel(b, ch); });
            const int range = Channel(*hi, ch) - Channel(*lo, ch);
            // On a tie the earlier channel stays. For (10, 0, 0) and (30, 50, 0) the spreads are
            // 20, 50 and 0, giving {1, 50}.
            if (range > bestRange) {
                best = ch;
                bestRange = range;
            }
        }
        return {best, bestRange};
    }

    QRgb Mean() const {
        std::array<long, 3> sum{};
        for (QRgb c : Pixels) {
            sum[0] += qRed(c);
            sum[1] += qGreen(c);
            sum[2] += qBlue(c);
        }
        const long n = static_cast<long>(Pixels.size());
        // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2.
        return qRgb(static_cast<int>((sum[0] + n / 2) / n), static_cast<int>((sum[1] + n / 2) / n),
                    static_cast<int>((sum[2] + n / 2) / n));
    }
};

// Repeated pixels are kept, so frequent colours weigh more in the split and in the mean. Empty
// input gives no colours.
std::vector<QRgb> MedianCut(std::vector<QRgb> pixels) {
    std::vector<Box> boxes;
    if (!pixels.empty()) {
        boxes.push_back(Box{std::move(pixels)});
    }
    while (static_cast<int>(boxes.size()) < kOpaqueColours) {
        // Split the box whose widest channel spreads most; stop when every box is one colour.
        int pick = -1;
        int pickRange = 0;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            const int range = boxes[i].WidestChannel().second;
            if (range > pickRange) {
                pick = i;
                pickRange = range;
            }
        }
        if (pick < 0) {
            break;
        }
        Box& box = boxes[pick];
        const int ch = box.WidestChannel().first;
        std::sort(box.Pixels.begin(), box.Pixels.end(),
                  [&](QRgb a, QRgb b) { return box.Channel(a, ch) < box.Channel(b, ch); });
        // Splits by count: five pixels become two and three. A picked box has a spread above zero,
        // hence at least two pixels, so neither half is empty.
        const auto middle = box.Pixels.begin() + static_cast<long>(box.Pixels.size() / 2);
        Box upper{std::vector<QRgb>(middle, box.Pixels.end())};
        box.Pixels.erase(middle, box.Pixels.end());
        // This may reallocate boxes and leave the reference box dangling, so it must come after
        // the last use of box.
        boxes.push_back(std::move(upper));
    }
    std::vector<QRgb> colours;
    for (const Box& box : boxes) {
        colours.push_back(box.Mean());
    }
    return colours;
}

// Starts at 1 so that an opaque pixel never gets the transparent entry. Green differences weigh
// most: 10 in green costs 400, while 11 in red costs 363. Ties keep the lower index.
int Nearest(const QList<QRgb>& table, QRgb c) {
    int best = 1;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 1; i < table.size(); ++i) {
        const int dr = qRed(table[i]) - qRed(c);
        const int dg = qGreen(table[i]) - qGreen(c);
        const int db = qBlue(table[i]) - qBlue(c);
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

QImage ToIndexedWithMask(const QImage& argb) {
    const QImage source = argb.convertToFormat(QImage::Format_ARGB32);
    std::vector<QRgb> opaque;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = source.pixel(x, y);
            if (qAlpha(c) >= 128) {
                opaque.push_back(qRgb(qRed(c), qGreen(c), qBlue(c)));
            }
        }
    }
    QList<QRgb> table{qRgba(0, 0, 0, 0)};
    for (QRgb c : MedianCut(std::move(opaque))) {
        table.append(c);
    }
    // A full table keeps the stored image at 8 bits per pixel.
    while (table.size() < kOpaqueColours + 1) {
        table.append(qRgb(0, 0, 0));
    }

    QImage indexed(source.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < source.height(); ++y) {
        uchar* line = indexed.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = source.pixel(x, y);
            // Alpha 127 becomes transparent and 128 fully opaque; nothing in between survives.
            line[x] = static_cast<uchar>(qAlpha(c) >= 128 ? Nearest(table, c) : 0);
        }
    }
    return indexed;
}
