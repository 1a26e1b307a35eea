#pragma once

#include "ui/components/Colors.h"
#include "ui/components/TFont.h"

#include <QColor>
#include <QFont>

class QWidget;

// The one place where the layer's colours and fonts become Qt's.

// clWindowText becomes the palette's window-text colour; any other value is $00BBGGRR.
QColor ToQColor(TColor color);

// The bitwise complement of the red, green and blue bytes.
constexpr TColor InverseColor(TColor color) {
    return ~color & 0x00FFFFFF;
}

// The face if it is installed, else the fallback sans face, at the font's pixel height.
QFont ToQFont(const TFont& font);

// Gives a widget the font and the font's colour as its text colour.
void ApplyFont(QWidget& widget, const TFont& font);
