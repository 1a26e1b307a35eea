// The repeat pause and the replay of the last tone.

#include "core/Progress.h"
#include "core/TunerState.h"
#include "ui/TForm1.h"

void TForm1::Timer2Timer() {
    if (!CheckBox1->Checked() || MediaPlayer1->FileName().isEmpty() || Playing != 0) {
        return;
    }
    ++PauseTicks;
    Gauge1->SetForeColor(clRed);
    Gauge1->SetProgress(PauseProgress(PauseTicks));
    if (PauseTicks != PauseLength) {
        return;
    }
    Gauge1->SetProgress(0);
    ClearStrings();
    Gauge1->SetForeColor(clLime);
    Playing = 1;
    MediaPlayer1->Open();  // the last tone's file again
    MediaPlayer1->Play();
    MarkString(CurrentString);
    PauseTicks = 0;
}

TTimer::Duration TForm1::Timer2Idle() const {
    // The guard of Timer2Timer: only a pause counts.
    const bool counting =
        CheckBox1->Checked() && !MediaPlayer1->FileName().isEmpty() && Playing == 0;
    return counting ? TTimer::Duration::zero() : TTimer::Never;
}

void TForm1::CheckBox1Click() {
    PauseTicks = 0;
    Gauge1->SetProgress(0);
}
