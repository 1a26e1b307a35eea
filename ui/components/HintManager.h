#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

// Hints with the desktop program's timing rather than Qt's tooltip timing: shown 500 ms
// after the mouse comes to rest over a control with a hint, 50 ms when it moves on from one
// hinted control to the next, hidden after 2500 ms. Watches the mouse through an
// application event filter.
class HintManager : public QObject {
public:
    static constexpr int WakeMs = 500;
    static constexpr int NextMs = 50;
    static constexpr int HideMs = 2500;
    // How long after a hint went away moving on to another control still counts as
    // moving on from one hinted control to the next (gaps between buttons).
    static constexpr int MovingOnMs = 500;

    // Widget properties through which the controls publish their hint.
    static constexpr const char* HintProperty = "tunerHint";
    static constexpr const char* ShowHintProperty = "tunerShowHint";

    HintManager();
    ~HintManager() override;

    // The control whose hint shows over a point, given the topmost widget there: that
    // widget if it shows hints, else its nearest parent within the window that does; null
    // if none does or its hint is empty.
    static QWidget* HintControl(QWidget* topmost);
    static QString HintOf(const QWidget* control);

    // The mouse is at a global position.
    void MouseAt(const QPoint& globalPos);
    // Hides the hint for good while the mouse stays on this control (it timed out).
    void Dismiss();
    // Hides the hint after a click or key; it shows again once the mouse has moved and
    // rested anew.
    void Interrupt();
    // Hides the hint and forgets the control (the mouse has left the window).
    void Cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();
    void Hide();

    QTimer FWake;
    QTimer FHide;
    QTimer FMovingOn;
    QPointer<QWidget> FControl;
    QPointer<QWidget> FSpent;       // its hint timed out or was dismissed while the mouse stays
    bool FSpentUntilMoved = false;  // the mouse moving within FSpent wakes its hint again
    QPoint FSpentAt;                // where the mouse was when FSpent was interrupted
    QPoint FMouse;
    bool FShown = false;
};
