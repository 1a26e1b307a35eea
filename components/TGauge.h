#pragma once

#include "Colors.h"
#include "TControl.h"

class QWidget;

// Horizontal percentage bar inside a 1-pixel black frame, filling from the left, with
// the percentage ("%d%%") centred; each text pixel is the inverse of the colour beneath.
class TGauge : public TControl {
public:
    explicit TGauge(QWidget* parent);

    int MinValue() const noexcept { return FMinValue; }
    int MaxValue() const noexcept { return FMaxValue; }
    void SetMinValue(int value);
    void SetMaxValue(int value);

    // Clamped to MinValue..MaxValue.
    int Progress() const noexcept { return FProgress; }
    void SetProgress(int progress);

    TColor ForeColor() const noexcept { return FForeColor; }
    void SetForeColor(TColor color);
    TColor BackColor() const noexcept { return FBackColor; }
    void SetBackColor(TColor color);
    bool ShowText() const noexcept { return FShowText; }
    void SetShowText(bool show);

    // Percent of the range that Progress covers, as shown in the text.
    int PercentDone() const noexcept;

private:
    int FMinValue = 0;
    int FMaxValue = 100;
    int FProgress = 0;
    TColor FForeColor = clBlack;
    TColor FBackColor = clWhite;
    bool FShowText = true;
};
