#pragma once

#include "ui/components/Colors.h"

#include <QString>

// A font as the window's design gives it. Height is in pixels at 96 dpi; a face that is
// not installed is replaced by the layer's fallback sans face of the same pixel height.
struct TFont {
    QString Name = QStringLiteral("MS Sans Serif");
    int Height = 11;
    bool Bold = false;
    TColor Color = clWindowText;
};
