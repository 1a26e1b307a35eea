#pragma once

#include <QImage>

// The window's picture: a guitar neck lying horizontally on blue, fretboard on the left,
// headstock on the right. 158 x 59 pixels, shown stretched to 289 x 121 window pixels;
// its six strings lie under the window's six indicator lines and end at the nut.
QImage DrawNeckPicture();

// The same neck drawn for the window's 289 x 121 area at a whole number of device pixels
// per window pixel (2 for 2x screens): every string exactly under its indicator line, no
// stretching needed.
QImage DrawNeckPictureForWindow(int scale);
