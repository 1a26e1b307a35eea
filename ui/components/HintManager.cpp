/*
 * Turns the application's mouse and key events into a small state machine for one hint at a time.
 * Movement picks FControl and starts FWake, whose timeout shows the hint and starts FHide, whose
 * timeout dismisses it. FSpent remembers a control whose hint must not simply reappear while the
 * mouse stays there. Each way of ending a hint goes through Hide, which stops both timers and, if
 * a hint was showing, opens the FMovingOn period.
 */
#include "ui/components/HintManager.h"

#include "ui/components/TApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

HintManager::HintManager() {
    FWake.setSingleShot(true);
    FWake.setTimerType(Qt::PreciseTimer);
    FHide.setSingleShot(true);
    FHide.setTimerType(Qt::PreciseTimer);
    FHide.setInterval(HideMs);
    FMovingOn.setSingleShot(true);
    FMovingOn.setInterval(MovingOnMs);
    QObject::connect(&FWake, &QTimer::timeout, this, [this] { Show(); });
    QObject::connect(&FHide, &QTimer::timeout, this, [this] { Dismiss(); });
    qApp->installEventFilter(this);
}

HintManager::~HintManager() {
    // The application object may already be gone when this is destroyed.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

QWidget* HintManager::HintControl(QWidget* topmost) {
    for (QWidget* w = topmost; w; w = w->parentWidget()) {
        if (w->property(ShowHintProperty).toBool()) {
            return HintOf(w).isEmpty() ? nullptr : w;
        }
        // The climb ends at the window, so a dialog doesn't pick up a hint from the window that
        // owns it.
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

QString HintManager::HintOf(const QWidget* control) {
    return control->property(HintProperty).toString();
}

void HintManager::MouseAt(const QPoint& globalPos) {
    FMouse = globalPos;
    QWidget* control = nullptr;
    if (Application && Application->ShowHint()) {
        control = HintControl(QApplication::widgetAt(globalPos));
    }
    if (control && control == FSpent) {
        // A timed-out hint stays away until the mouse leaves the control; an interrupted one only
        // until the position differs from FSpentAt.
        if (!FSpentUntilMoved || globalPos == FSpentAt) {
            return;
        }
        FSpent = nullptr;
        FWake.start(WakeMs);
        return;
    }
    FSpent = nullptr;
    if (control == FControl) {
        if (control && !FShown) {
            // Restarting without an argument keeps the last interval, so a 50 ms wait stays 50 ms
            // while the mouse is still moving.
            FWake.start();  // not yet at rest
        }
        return;
    }
    // FMovingOn bridges gaps: leaving a shown hint for bare window and reaching another hinted
    // control within 500 ms still gives the 50 ms wait.
    const bool movingOn = FShown || FMovingOn.isActive();
    Hide();
    FControl = control;
    if (control) {
        FWake.start(movingOn ? NextMs : WakeMs);
    }
}

void HintManager::Dismiss() {
    FSpent = FControl;
    FSpentUntilMoved = false;
    Hide();
}

// FControl is kept, so the next real movement can restart FWake for it. A click after a timeout
// also lands here and makes that hint available again.
void HintManager::Interrupt() {
    FSpent = FControl;
    FSpentUntilMoved = true;
    FSpentAt = FMouse;
    Hide();
}

void HintManager::Cancel() {
    FSpent = nullptr;
    Hide();
    FControl = nullptr;
}

void HintManager::Show() {
    // The control may have been destroyed, which clears the QPointer, or hidden while FWake was
    // running.
    if (!FControl || !FControl->isVisible()) {
        return;
    }
    // Qt's own expiry is a coarse timer that may come early; FHide decides.
    QToolTip::showText(FMouse, HintOf(FControl), FControl, FControl->rect(), HideMs + 1000);
    FShown = true;
    FHide.start();
}

void HintManager::Hide() {
    FWake.stop();
    FHide.stop();
    if (FShown) {
        QToolTip::hideText();
        // hideText lets the tip linger for 300 ms; a hint goes at once.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel")) {
                w->hide();
            }
        }
        FShown = false;
        FMovingOn.start();
    }
}

bool HintManager::eventFilter(QObject* watched, QEvent* event) {
    // Every mouse and key event reaches the window before its widget; watching windows only
    // sees each event once.
    if (!watched->isWindowType()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseMove:
            MouseAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            Interrupt();
            break;
        case QEvent::Leave:
            Cancel();
            break;
        default:
            break;
    }
    // Events are only observed, so they still reach their widgets.
    return false;
}
