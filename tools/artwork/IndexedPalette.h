#pragma once

#include <QImage>

// Reduces an ARGB image to 8-bit indexed colour with a 256-entry palette whose index 0
// is fully transparent and the rest opaque: pixels with alpha below one half become
// index 0, the others take the nearest of up to 255 colours found by median cut.
QImage ToIndexedWithMask(const QImage& argb);
