#pragma once

#include "ui/components/TFont.h"

#include <QPointer>
#include <QString>

class QWidget;

// Base of the visible components: a Qt widget owned by its Qt parent, with the
// component's place, enabled state, hint and font.
class TControl {
public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    QWidget* Widget() const noexcept { return FWidget; }

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    // Relative to the parent's client area.
    void SetBounds(int left, int top, int width, int height);

    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);

    // A hint shows only while ShowHint is on; a control that shows none lets the
    // nearest parent that does show its own.
    const QString& Hint() const noexcept { return FHint; }
    void SetHint(const QString& hint);
    bool ShowHint() const noexcept { return FShowHint; }
    void SetShowHint(bool show);

    // What a screen reader calls the control; empty lets the control's own text name it.
    // The hint is its description, unless it is the name already.
    void SetAccessibleName(const QString& name);
    // Set (true) on a widget that only draws and says nothing a control beside it does not:
    // the form leaves it out of what screen readers walk.
    static constexpr char DecorativeProperty[] = "tunerDecorative";

    const TFont& Font() const noexcept { return FFont; }
    virtual void SetFont(const TFont& font);

protected:
    explicit TControl(QWidget* widget);

private:
    void UpdateToolTip();

    QWidget* FWidget;
    QPointer<QWidget> FOwned;  // deleted with the control unless its Qt parent went first
    QString FHint;
    bool FShowHint = false;
    TFont FFont;
};
