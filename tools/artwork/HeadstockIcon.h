#pragma once

#include <QImage>

// The program's icon: a guitar headstock drawn diagonally, 64 x 64, on a transparent
// surround (ARGB; the caller reduces it to what is stored).
QImage DrawHeadstockIcon();
