// The six-string run: strings 6 to 1 in turn, looping while the repeat box is checked.

#include "core/TunerState.h"
#include "ui/TForm1.h"

#include <QCoreApplication>

namespace {
constexpr std::uint8_t LastStep = 6;
}

void TForm1::Button7Click() {
    if (RunStep != 0) {
        EndRun();
        return;
    }
    Gauge1->SetProgress(0);
    ClearStrings();
    Playing = 0;
    MediaPlayer1->Close();
    SetStringButtonsEnabled(false);
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    Timer3->SetEnabled(true);
    Button7->SetCaption(QCoreApplication::translate("TForm1", "Стоп"));
    RunStep = 1;
}

void TForm1::Timer3Timer() {
    if (Playing == 0 && RunStep >= 1 && RunStep <= LastStep) {
        PlayString(static_cast<std::uint8_t>(LastStep + 1 - RunStep));
    }
    if (Playing == 1 && !MediaPlayer1->DeviceOpen()) {
        // This step's file failed to open and has been reported: the run ends there.
        EndRun();
        return;
    }
    if (Playing == 1 && TrackTone()) {
        ++RunStep;
    }
    if (RunStep == LastStep + 1 && CheckBox1->Checked()) {
        RunStep = 1;
    }
    if (RunStep == LastStep + 1) {
        EndRun();
    }
}

TTimer::Duration TForm1::Timer3Idle() const {
    // Between steps, or after a failed open, the next tick acts.
    if (Playing != 1 || !MediaPlayer1->DeviceOpen()) {
        return TTimer::Duration::zero();
    }
    return ToneIdle();
}

void TForm1::EndRun() {
    Gauge1->SetProgress(0);
    ClearStrings();
    Playing = 0;
    if (MediaPlayer1->DeviceOpen()) {
        MediaPlayer1->Stop();
    }
    MediaPlayer1->Close();
    SetStringButtonsEnabled(true);
    CurrentString = 0;
    Timer1->SetEnabled(true);
    Timer2->SetEnabled(true);
    Timer3->SetEnabled(false);
    Button7->SetCaption(QCoreApplication::translate("TForm1", "Все"));
    RunStep = 0;
    // The repeat has nothing to replay until a string button sets a file.
    MediaPlayer1->SetFileName(QString());
}

void TForm1::SetStringButtonsEnabled(bool enabled) {
    for (int n = 1; n <= 6; ++n) {
        StringButton(n).SetEnabled(enabled);
    }
}
