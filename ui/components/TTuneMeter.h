#pragma once

#include "ui/components/TControl.h"

#include <QString>

#include <optional>

class QWidget;

// What the tuning meter shows, all of it worded by its owner.
struct TMeterFace {
    QString Note;       // the heard note ("E2"), or what stands in its place ("Не слышно")
    QString Target;     // "6-я струна — E2"
    QString Cents;      // "−3,2 цента"
    QString Frequency;  // "82,41 Гц"
    QString Mark;       // the in-tune mark's text, shown while InTune
    std::optional<double> NeedleCents;  // the needle's place; none hides it
    bool InTune = false;

    bool operator==(const TMeterFace&) const = default;
};

// A panel in the window's style: the heard note and the target on its first row, a bar of
// -50 .. +50 cent with a centre mark and a needle, and the cents and the frequency below.
// In tune, the bar turns green behind the needle and the mark shows between the figures.
// A face that changes nothing visible (the needle within the same pixel) paints nothing.
//
// For a screen reader it is a slider whose value is the cents, named by its accessible
// name, described by SetSpoken's text; that changes only when SetSpoken is called, which
// its owner does a few times a second at most.
class TTuneMeter : public TControl {
public:
    explicit TTuneMeter(QWidget* parent);

    const TMeterFace& Face() const noexcept { return FFace; }
    void SetFace(const TMeterFace& face);

    // What a screen reader reads: the cents (nothing while there is no reading) and a
    // sentence such as "E2, на 3,2 цента ниже".
    void SetSpoken(std::optional<double> cents, const QString& description);
    std::optional<double> SpokenCents() const noexcept { return FSpokenCents; }

    // The needle's pixel column within the widget for a number of cents (clamped to +-50).
    int NeedleX(double cents) const;
    static constexpr double RangeCents = 50.0;
    static constexpr int PanelHeight = 72;

private:
    TMeterFace FFace;
    std::optional<double> FSpokenCents;
};
