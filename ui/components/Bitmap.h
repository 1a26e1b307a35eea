#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// Device-independent bitmaps (BMP), decoded here rather than by Qt's image readers: the
// program's own artwork is stored so, and Qt would first search its plugin folders for
// image formats, which costs the start more than the decoding itself.
//
// Uncompressed bitmaps only, bottom-up or top-down: 8 bits with a palette, 24 bits, and
// 32 bits whose fourth byte is alpha (all zero counts as opaque). Anything else, or a
// file cut short, gives a null image.
QImage DecodeBitmap(QByteArrayView data);

// A bitmap built into the program, by its resource path (":/neck.bmp"); null if there is
// none or it cannot be decoded.
QImage BuiltInBitmap(const QString& resourcePath);
