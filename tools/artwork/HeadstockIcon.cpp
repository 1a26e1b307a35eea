#include "tools/artwork/HeadstockIcon.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <array>

namespace {

constexpr int kSize = 64;
constexpr int kSupersample = 4;  // drawn large and scaled down for smooth edges

const QColor kOliveLight(104, 108, 46);
const QColor kOliveDark(62, 66, 26);
const QColor kBrown(104, 62, 28);
const QColor kBrownDark(64, 36, 16);
const QColor kFretboard(58, 36, 20);
const QColor kLight(238, 230, 196);
const QColor kLightEdge(128, 108, 64);
const QColor kString(226, 220, 190);

// Along the headstock: u runs from the neck end (lower left) to the tip (upper right),
// v across it. Units are icon pixels.
constexpr double kNutU = 27.0;
constexpr double kTipU = 74.0;
constexpr double kNeckHalf = 10.0;
const std::array<double, 3> kPostU{38.0, 49.5, 61.0};

double HalfWidthAt(double u) {
    return 11.0 + (u - kNutU) * 5.0 / (kTipU - kNutU);
}

QPainterPath HeadstockOutline() {
    QPainterPath path;
    path.moveTo(kNutU - 1, -kNeckHalf);
    path.cubicTo(kNutU + 1, -kNeckHalf, kNutU + 2, -HalfWidthAt(kNutU + 3), kNutU + 3,
                 -HalfWidthAt(kNutU + 3));
    path.lineTo(kTipU - 6, -HalfWidthAt(kTipU - 6));
    path.cubicTo(kTipU - 1, -HalfWidthAt(kTipU), kTipU + 2, -8, kTipU, -4);
    path.quadTo(kTipU - 2, 0, kTipU, 4);
    path.cubicTo(kTipU + 2, 8, kTipU - 1, HalfWidthAt(kTipU), kTipU - 6, HalfWidthAt(kTipU - 6));
    path.lineTo(kNutU + 3, HalfWidthAt(kNutU + 3));
    path.cubicTo(kNutU + 2, HalfWidthAt(kNutU + 3), kNutU + 1, kNeckHalf, kNutU - 1, kNeckHalf);
    path.closeSubpath();
    return path;
}

// How much to draw at a size: below 32 px the strings and the fret marks would only blur
// the outline, so they go and the outline thickens; from 128 px the posts show their holes.
struct Detail {
    double Pixel;  // design units (a 64-unit square) per output pixel
    bool Strings;
    bool PostHoles;
};

Detail DetailFor(int size) {
    return Detail{64.0 / size, size >= 32, size >= 128};
}

// Keeps a line at least about half an output pixel wide, so no edge vanishes when small.
double Width(double designWidth, const Detail& d) {
    return std::max(designWidth, 0.6 * d.Pixel);
}

void DrawKey(QPainter& p, double u, double side, const Detail& d) {
    const double edge = HalfWidthAt(u) * side;
    const double out = (HalfWidthAt(u) + 6.0) * side;
    p.setPen(Qt::NoPen);
    p.setBrush(kLightEdge);
    p.drawRect(QRectF(u - 1.0, std::min(edge, out), 2.0, std::abs(out - edge)));
    p.setPen(QPen(kLightEdge, Width(0.8, d)));
    p.setBrush(kLight);
    p.drawEllipse(QPointF(u, out), 4.6, 3.6);
}

void PaintHeadstock(QPainter& p, const Detail& d) {
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, kSize);
    p.rotate(-45);

    // Neck with its fretboard, coming in from the corner.
    p.setPen(QPen(kBrownDark, Width(1.0, d)));
    p.setBrush(kBrown);
    p.drawRect(QRectF(-12, -kNeckHalf, kNutU + 12, 2 * kNeckHalf));
    p.setPen(Qt::NoPen);
    p.setBrush(kFretboard);
    p.drawRect(QRectF(-12, -kNeckHalf + 1.5, kNutU + 12, 2 * kNeckHalf - 3));
    if (d.Strings) {
        p.setBrush(kLight.darker(115));
        for (double u : {5.0, 17.0}) {
            p.drawRect(QRectF(u, -kNeckHalf + 1.5, 1.0, 2 * kNeckHalf - 3));
        }
    }

    for (double u : kPostU) {
        DrawKey(p, u, -1.0, d);
        DrawKey(p, u, 1.0, d);
    }

    QLinearGradient olive(0, -14, 0, 14);
    olive.setColorAt(0.0, kOliveDark);
    olive.setColorAt(0.45, kOliveLight);
    olive.setColorAt(1.0, kOliveDark);
    p.setPen(QPen(kBrownDark, d.Strings ? Width(1.4, d) : 1.2 * d.Pixel));
    p.setBrush(olive);
    p.drawPath(HeadstockOutline());

    p.setPen(Qt::NoPen);
    p.setBrush(kLight);
    p.drawRect(QRectF(kNutU - 1.5, -kNeckHalf, std::max(2.5, d.Pixel), 2 * kNeckHalf));

    // Strings: the three nearer the centre go to the posts nearest the nut.
    if (d.Strings) {
        const std::array<double, 3> nutV{7.0, 4.2, 1.4};
        for (int i = 0; i < 3; ++i) {
            const double postU = kPostU[2 - i];
            const double postV = HalfWidthAt(postU) - 4.0;
            p.setPen(QPen(kString, Width(0.7, d)));
            for (double side : {-1.0, 1.0}) {
                p.drawLine(QPointF(-12, side * nutV[i]), QPointF(kNutU, side * nutV[i]));
                p.drawLine(QPointF(kNutU, side * nutV[i]), QPointF(postU, side * postV));
            }
        }
    }
    for (double u : kPostU) {
        for (double side : {-1.0, 1.0}) {
            const QPointF post(u, side * (HalfWidthAt(u) - 4.0));
            p.setPen(QPen(kLightEdge, Width(0.6, d)));
            p.setBrush(kLight);
            p.drawEllipse(post, 2.4, 2.4);
            if (d.PostHoles) {
                p.setPen(Qt::NoPen);
                p.setBrush(kLightEdge);
                p.drawEllipse(post, 0.7, 0.7);
            }
        }
    }
}

}  // namespace

QImage DrawHeadstockIcon(int size) {
    const Detail detail = DetailFor(size);
    QImage big(size * kSupersample, size * kSupersample, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.scale(kSupersample * size / double(kSize), kSupersample * size / double(kSize));
    PaintHeadstock(p, detail);
    p.end();

    return big.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray DrawHeadstockSvg() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kSize, kSize));
    svg.setViewBox(QRect(0, 0, kSize, kSize));
    svg.setTitle(QStringLiteral("Guitar headstock"));
    QPainter p(&svg);
    PaintHeadstock(p, DetailFor(256));
    p.end();
    return buffer.data();
}
