#pragma once

#include <QByteArray>
#include <QImage>

// The program's icon: a guitar headstock drawn diagonally on a transparent surround, drawn
// for the size asked (ARGB; the caller reduces it to what is stored). Below 32 px it leaves
// out the strings and fret marks and keeps its edges at least a pixel wide; 64 is the size
// the window's own icon is drawn at.
QImage DrawHeadstockIcon(int size = 64);

// The same headstock as a scalable SVG document, in a 64-unit square, with every detail.
QByteArray DrawHeadstockSvg();
