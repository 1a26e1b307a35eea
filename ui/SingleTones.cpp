// String buttons and the tone tracker.

#include "core/Progress.h"
#include "core/TunerState.h"
#include "ui/StringTable.h"
#include "ui/TForm1.h"

#include <algorithm>
#include <chrono>

void TForm1::Button1Click() {
    PlayString(1);
}
void TForm1::Button2Click() {
    PlayString(2);
}
void TForm1::Button3Click() {
    PlayString(3);
}
void TForm1::Button4Click() {
    PlayString(4);
}
void TForm1::Button5Click() {
    PlayString(5);
}
void TForm1::Button6Click() {
    PlayString(6);
}

void TForm1::PlayString(std::uint8_t n) {
    PauseTicks = 0;
    CurrentString = n;
    ClearStrings();
    Gauge1->SetForeColor(clLime);
    Playing = 1;
    MediaPlayer1->SetFileName(ToneFile(n));
    MediaPlayer1->Open();
    MediaPlayer1->Play();
    MarkString(n);
}

void TForm1::Timer1Timer() {
    if (Playing != 1) {
        return;
    }
    if (!MediaPlayer1->DeviceOpen()) {
        DropFailedTone();
        return;
    }
    TrackTone();
}

bool TForm1::TrackTone() {
    const std::int32_t position = MediaPlayer1->Position();
    if (position == MediaPlayer1->Length()) {
        MediaPlayer1->Close();
        Playing = 0;
        Gauge1->SetProgress(0);
        ClearStrings();
        return true;
    }
    // Fresh reads: the tone has moved on since the end test.
    const std::int32_t now = MediaPlayer1->Position();
    const std::int32_t length = MediaPlayer1->Length();
    Gauge1->SetProgress(ToneProgress(now, length));
    return false;
}

TTimer::Duration TForm1::Timer1Idle() const {
    if (Playing != 1) {
        return TTimer::Never;
    }
    return MediaPlayer1->DeviceOpen() ? ToneIdle() : TTimer::Duration::zero();
}

TTimer::Duration TForm1::ToneIdle() const {
    const auto playback = MediaPlayer1->Playback();
    if (!playback || !playback->Moving || playback->Position >= playback->Length ||
        ToneProgress(playback->Position, playback->Length) != Gauge1->Progress()) {
        return TTimer::Duration::zero();
    }
    // Early rather than late: the heard position may be up to a millisecond past the whole
    // milliseconds that Position gives, and the sound clock may run a little apart from
    // the system's (a few microseconds over the tens of milliseconds looked ahead). A tick
    // on the beat that falls within the margin comes and finds nothing to do, as it would
    // without the hold.
    constexpr auto Margin = std::chrono::microseconds(1200);
    const auto until = std::chrono::milliseconds(
        NextProgressChange(playback->Position, playback->Length) - playback->Position);
    return std::max<TTimer::Duration>(TTimer::Duration::zero(), until - Margin);
}

void TForm1::DropFailedTone() {
    Playing = 0;
    Gauge1->SetProgress(0);
    ClearStrings();
    // A file that would not open is not retried by the repeat pause: one error box, not
    // one every 2.5 s. A string button sets a file again.
    MediaPlayer1->SetFileName(QString());
}
