#pragma once

#include "tests/support/ScriptedForm.h"
#include "ui/TForm1.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QPoint>
#include <QStringList>

#include <memory>

// The real window with real Qt widgets over a scripted sound device whose six tone files
// last ToneMs each; errors go to a recorder instead of a modal box.
class WindowFixture : public ::testing::Test, public ScriptedForm {
public:
    static constexpr int ToneMs = 400;

    WindowFixture() : ScriptedForm(ToneMs) {}

    QWidget* Window() const { return Form->Window(); }
    // A control's place in window coordinates.
    static QRect WindowRect(const TControl& control);
    // Runs the event loop for ms milliseconds.
    static void Wait(int ms);
};

// Runs the event loop until done() holds or timeoutMs passes; returns done().
template <typename Done>
bool WaitFor(Done done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        WindowFixture::Wait(5);
    }
    return done();
}

QString Describe(const QColor& color);
