#pragma once

#include "ui/components/Colors.h"
#include "ui/components/TControl.h"

class QWidget;

// Horizontal percentage bar inside a 1-pixel black frame, filling from the left, with
// the percentage ("%d%%") centred; each text pixel is the inverse of the colour beneath.
class TGauge : public TControl {
public:
    explicit TGauge(QWidget* parent);

    int MinValue() const noexcept { return FMinValue; }
    int MaxValue() const noexcept { return FMaxValue; }

    // Clamped to MinValue..MaxValue.
    int Progress() const noexcept { return FProgress; }
    void SetProgress(int progress);

    TColor ForeColor() const noexcept { return FForeColor; }
    void SetForeColor(TColor color);
    TColor BackColor() const noexcept { return FBackColor; }
    bool ShowText() const noexcept { return FShowText; }

    // Percent of the range that Progress covers, as shown in the text.
    int PercentDone() const noexcept;

private:
    // The window's gauge keeps the range, background and text it is built with.
    static constexpr int FMinValue = 0;
    static constexpr int FMaxValue = 100;
    static constexpr TColor FBackColor = clWhite;
    static constexpr bool FShowText = true;
    int FProgress = 0;
    TColor FForeColor = clBlack;
};
