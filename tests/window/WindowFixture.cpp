/*
 * Helpers that read a control's rectangle in window coordinates, spin the event loop for a set
 * time, and turn colours into text that a failed comparison can print.
 */
#include "tests/window/WindowFixture.h"

#include "ui/StringTable.h"
#include "ui/components/TApplication.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

QRect WindowFixture::WindowRect(const TControl& control) {
    const QWidget* widget = control.Widget();
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

void WindowFixture::Wait(int ms) {
    QEventLoop loop;
    // The timer fires inside the nested loop, so other timers and queued events keep running
    // during the wait.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QString Describe(const QColor& color) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}
