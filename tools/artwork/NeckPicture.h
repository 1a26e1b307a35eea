#pragma once

#include <QImage>

// The window's picture: a guitar neck lying horizontally on blue, fretboard on the left,
// headstock on the right. 158 x 59 pixels, shown stretched to 289 x 121 window pixels;
// its six strings lie under the window's six indicator lines and end at the nut.
QImage DrawNeckPicture();
