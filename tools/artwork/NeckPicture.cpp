#include "tools/artwork/NeckPicture.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace {

constexpr int kWidth = 158;
constexpr int kHeight = 59;
constexpr int kWindowWidth = 289;
constexpr int kWindowHeight = 121;
// The picture is drawn for a 289 x 121 window area; shapes on the headstock are given in
// those window pixels and scaled down, the fretboard is laid on the picture's own grid so
// each string stays one sharp row under its indicator line.
constexpr double kScaleX = double(kWidth) / kWindowWidth;
constexpr double kScaleY = double(kHeight) / kWindowHeight;
constexpr double kMidY = 61.5;  // the neck's centre line, window pixels

const QColor kBackground(0, 0, 176);
const QColor kFretboard(56, 33, 24);
const QColor kFretWire(205, 205, 198);
const QColor kMarker(230, 228, 214);
const QColor kWoodLight(164, 88, 40);
const QColor kWoodDark(86, 40, 18);
const QColor kBinding(228, 214, 172);
const QColor kChrome(196, 198, 204);
const QColor kButton(240, 232, 204);
const QColor kButtonEdge(140, 126, 96);

// Fretboard rows 18..41 cover window Y 37..86; the nut is columns 79..81 (window X 145..150).
constexpr int kBoardTop = 18;
constexpr int kBoardBottom = 41;
constexpr int kNutLeft = 79;
constexpr int kNutRight = 81;

struct StringRow {
    int Row;        // picture row under the string's indicator line
    QColor Colour;  // wound strings look bronze, plain ones steel
    double NutY;    // where it leaves the nut, window pixels
    int LineTop;    // its indicator line, window pixels
    int LineHeight;
};

// From the top: strings 6 to 1, under the lines at window Y 40, 48, 56, 64, 72 and 80.
// Stretched, picture row r covers window rows from about 2.05 r: row 20 lies wholly under
// the 3-pixel line at 40 (rows 41 and 42), rows 31 and 35 exactly under the lines at 64 and
// 72. For the lines at 48, 56 and 80 no picture row fits inside, so one window row of the
// string shows beside the line at 1x; the picture drawn for 2x lies exactly under all six.
const std::array<StringRow, 6> kStrings{{
    {20, QColor(246, 230, 186), 41.5, 40, 3},
    {23, QColor(238, 218, 170), 48.5, 48, 2},
    {27, QColor(232, 212, 166), 56.5, 56, 2},
    {31, QColor(236, 236, 236), 64.5, 64, 2},
    {35, QColor(242, 242, 242), 72.5, 72, 2},
    {39, QColor(248, 248, 248), 80.5, 80, 1},
}};

// Tuning posts for strings 6, 5, 4 (window pixels) on a line that flares with the
// headstock, so no string crosses another on its way from the nut; strings 3, 2, 1 mirror
// them below the centre line.
const std::array<QPointF, 3> kTopPosts{{{246, 23}, {210, 33}, {174, 44}}};

double Mirror(double y) {
    return 2 * kMidY - y;
}

double TopEdgeAt(double x) {
    return 35.0 - (x - 158.0) * 25.0 / 106.0;
}

QPainterPath HeadstockOutline() {
    QPainterPath path;
    path.moveTo(148, 37.5);
    path.cubicTo(153, 37.5, 155, 35.5, 158, 35);
    path.lineTo(264, TopEdgeAt(264));
    path.cubicTo(274, 8, 283, 12, 285, 22);
    path.cubicTo(288, 36, 285, 52, 277, kMidY);
    path.cubicTo(285, Mirror(52), 288, Mirror(36), 285, Mirror(22));
    path.cubicTo(283, Mirror(12), 274, Mirror(8), 264, Mirror(TopEdgeAt(264)));
    path.lineTo(158, Mirror(35));
    path.cubicTo(155, Mirror(35.5), 153, Mirror(37.5), 148, Mirror(37.5));
    path.closeSubpath();
    return path;
}

void DrawTuningKey(QPainter& p, double x, bool above) {
    const double edge = above ? TopEdgeAt(x) : Mirror(TopEdgeAt(x));
    const double buttonY = above ? 9.0 : Mirror(9.0);
    const double dir = above ? -1.0 : 1.0;
    // Shaft from the gear at the headstock's edge out to the button.
    p.setPen(Qt::NoPen);
    p.setBrush(kChrome);
    p.drawRect(QRectF(x - 2.0, std::min(edge, buttonY), 4.0, std::abs(edge - buttonY)));
    p.setBrush(kChrome.darker(120));
    p.drawRoundedRect(QRectF(x - 5, edge - (above ? 3.0 : 1.0), 10, 4), 1.5, 1.5);
    // Keystone-like button, wider than tall.
    p.setPen(QPen(kButtonEdge, 1.2));
    p.setBrush(kButton);
    p.drawRoundedRect(QRectF(x - 6.5, buttonY - 7, 13, 14), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kButton.lighter(106));
    p.drawEllipse(QRectF(x - 3.5, buttonY - 4 + dir * 1.0, 5, 5));
}

void DrawPost(QPainter& p, QPointF at) {
    p.setPen(QPen(kChrome.darker(150), 0.8));
    p.setBrush(kChrome);
    p.drawEllipse(at, 4.2, 4.2);
    p.setBrush(QColor(235, 236, 240));
    p.drawEllipse(at, 2.0, 2.0);
}

// The headstock in window pixels, scaled by the painter's own scale times sx, sy.
void DrawHeadstock(QPainter& p, double sx, double sy) {
    p.save();
    p.scale(sx, sy);
    p.setRenderHint(QPainter::Antialiasing);

    for (const QPointF& post : kTopPosts) {
        DrawTuningKey(p, post.x(), true);
        DrawTuningKey(p, post.x(), false);
    }

    // Mahogany face, darker towards its edges, with cream binding.
    QLinearGradient wood(0, 8, 0, Mirror(8));
    wood.setColorAt(0.0, kWoodDark);
    wood.setColorAt(0.5, kWoodLight);
    wood.setColorAt(1.0, kWoodDark);
    p.setPen(QPen(kBinding, 1.6));
    p.setBrush(wood);
    p.drawPath(HeadstockOutline());

    // Bell-shaped truss-rod cover just past the nut.
    QPainterPath bell;
    bell.moveTo(151, kMidY - 5);
    bell.cubicTo(160, kMidY - 5, 166, kMidY - 9, 171, kMidY - 9);
    bell.lineTo(171, kMidY + 9);
    bell.cubicTo(166, kMidY + 9, 160, kMidY + 5, 151, kMidY + 5);
    bell.closeSubpath();
    p.setPen(QPen(QColor(236, 236, 230), 1.0));
    p.setBrush(QColor(20, 18, 18));
    p.drawPath(bell);

    // Strings from the nut to their posts.
    for (int i = 0; i < 6; ++i) {
        const StringRow& s = kStrings[i];
        const QPointF post =
            i < 3 ? kTopPosts[i] : QPointF(kTopPosts[5 - i].x(), Mirror(kTopPosts[5 - i].y()));
        p.setPen(QPen(s.Colour, i == 0 ? 1.9 : 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(149, s.NutY), post);
    }
    for (const QPointF& post : kTopPosts) {
        DrawPost(p, post);
        DrawPost(p, QPointF(post.x(), Mirror(post.y())));
    }
    p.restore();
}

// Rosewood: a dark base with faint lengthwise grain.
QColor GrainAt(double x, double y) {
    const double streak = std::sin(y * 2.3 + std::sin(x * 0.11 + y) * 1.7);
    const double fleck = std::sin(x * 12.9898 + y * 78.233) * 43758.5453;
    const double noise = fleck - std::floor(fleck);
    const int shade = static_cast<int>(std::lround(streak * 5.0 + noise * 4.0 - 2.0));
    return QColor(kFretboard.red() + shade, kFretboard.green() + shade / 2,
                  kFretboard.blue() + shade / 3);
}

void DrawFretboard(QImage& img) {
    for (int y = kBoardTop; y <= kBoardBottom; ++y) {
        for (int x = 0; x < kNutLeft; ++x) {
            QColor c = GrainAt(x, y);
            if (y == kBoardTop || y == kBoardBottom) {
                c = c.darker(125);  // the board's rounded edges
            }
            img.setPixelColor(x, y, c);
        }
    }

    // Frets at their true spacing for the scale that puts the 12th near the left edge.
    const double nutX = 79.3;
    const double scale = 141.0;
    auto fretX = [&](int n) { return nutX - scale * (1.0 - std::pow(2.0, -n / 12.0)); };
    for (int n = 1; fretX(n) >= 0.5; ++n) {
        const int x = static_cast<int>(std::lround(fretX(n)));
        for (int y = kBoardTop; y <= kBoardBottom; ++y) {
            img.setPixelColor(x, y, kFretWire);
        }
    }

    // Pairs of blocks between the strings, at the 3rd, 5th, 7th, 9th and 12th frets.
    QPainter p(&img);
    for (int n : {3, 5, 7, 9, 12}) {
        const double left = fretX(n);
        const double right = fretX(n - 1);
        const double width = std::max(2.0, std::round((right - left) * 0.5));
        const double x = std::round((left + right - width) / 2.0 + 0.5);
        for (int top : {25, 32}) {
            p.fillRect(QRectF(x, top, width, 2), kMarker);
        }
    }
    p.end();

    // Bone nut, shaded towards the headstock.
    const std::array<QColor, 3> nut{QColor(246, 240, 214), QColor(234, 226, 196),
                                    QColor(196, 186, 156)};
    for (int x = kNutLeft; x <= kNutRight; ++x) {
        for (int y = kBoardTop; y <= kBoardBottom; ++y) {
            img.setPixelColor(x, y, nut[x - kNutLeft]);
        }
    }

    for (const StringRow& s : kStrings) {
        for (int x = 0; x <= kNutRight; ++x) {
            img.setPixelColor(x, s.Row, s.Colour);
        }
    }
}

}  // namespace

QImage DrawNeckPicture() {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    img.fill(kBackground);
    {
        QPainter p(&img);
        DrawHeadstock(p, kScaleX, kScaleY);
    }
    DrawFretboard(img);
    return img;
}

QImage DrawNeckPictureForWindow(int scale) {
    const int s = scale;
    QImage img(kWindowWidth * s, kWindowHeight * s, QImage::Format_RGB32);
    img.fill(kBackground);
    {
        QPainter p(&img);
        DrawHeadstock(p, s, s);
    }

    // The same board as the small picture, laid on the window's grid: window rows 37 to 85,
    // the nut at columns 145 to 149, frets where the small picture has them.
    const double toWindowX = double(kWindowWidth) / kWidth;
    const int boardTop = 37 * s;
    const int boardBottom = 86 * s - 1;
    const int nutLeft = 145 * s;
    const int nutRight = 150 * s - 1;
    for (int y = boardTop; y <= boardBottom; ++y) {
        for (int x = 0; x < nutLeft; ++x) {
            QColor c = GrainAt(x / (toWindowX * s), y * kScaleY / s);
            if (y < boardTop + s || y > boardBottom - s) {
                c = c.darker(125);
            }
            img.setPixelColor(x, y, c);
        }
    }
    const double nutX = 79.3;
    const double scaleLength = 141.0;
    auto fretX = [&](int n) {
        return (nutX - scaleLength * (1.0 - std::pow(2.0, -n / 12.0))) * toWindowX * s;
    };
    const int fretWidth = std::max(1, static_cast<int>(std::lround(1.5 * s)));
    for (int n = 1; fretX(n) >= 0.5 * s; ++n) {
        const int x0 = static_cast<int>(std::lround(fretX(n) - fretWidth / 2.0));
        for (int x = std::max(0, x0); x < x0 + fretWidth; ++x) {
            for (int y = boardTop; y <= boardBottom; ++y) {
                img.setPixelColor(x, y, kFretWire);
            }
        }
    }
    {
        QPainter p(&img);
        for (int n : {3, 5, 7, 9, 12}) {
            const double left = fretX(n);
            const double right = fretX(n - 1);
            const double width = std::max(2.0 * s, std::round((right - left) * 0.5));
            const double x = std::round((left + right - width) / 2.0);
            for (int top : {51, 66}) {
                p.fillRect(QRectF(x, top * s, width, 4 * s), kMarker);
            }
        }
    }
    const std::array<QColor, 3> nut{QColor(246, 240, 214), QColor(234, 226, 196),
                                    QColor(196, 186, 156)};
    for (int x = nutLeft; x <= nutRight; ++x) {
        const int band = std::min(2, (x - nutLeft) * 3 / (nutRight - nutLeft + 1));
        for (int y = boardTop; y <= boardBottom; ++y) {
            img.setPixelColor(x, y, nut[static_cast<std::size_t>(band)]);
        }
    }
    // Each string exactly under its line, from the left edge over the nut.
    for (const StringRow& row : kStrings) {
        for (int y = row.LineTop * s; y < (row.LineTop + row.LineHeight) * s; ++y) {
            for (int x = 0; x <= nutRight; ++x) {
                img.setPixelColor(x, y, row.Colour);
            }
        }
    }
    return img;
}
