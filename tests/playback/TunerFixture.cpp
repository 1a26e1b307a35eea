/*
 * Drives the form as an event loop would, but on virtual time: a click or tick calls the form's
 * handler through Application->Dispatch, and Step moves the scripted device on by 10 ms and then
 * fires the timers that are enabled. Run and RunUntilToneEnds repeat Step, and View gathers the
 * tuner's state and what the form shows into one value that tests can compare.
 */
#include "tests/playback/TunerFixture.h"

#include "ui/StringTable.h"
#include "ui/components/TApplication.h"

void PrintTo(const TunerView& v, std::ostream* out) {
    *out << "{Playing " << v.Playing << ", CurrentString " << v.CurrentString << ", RunStep "
         << v.RunStep << ", PauseTicks " << v.PauseTicks << ", red Shape" << v.RedLine
         << ", gauge 0x" << std::hex << v.GaugeColor << std::dec << " at " << v.GaugeProgress
         << "}";
}

void TunerFixture::Click(TButton& button) {
    if (button.Enabled()) {
        Application->Dispatch(button.OnClick);
    }
}

void TunerFixture::Tick(TTimer& timer) {
    Application->Dispatch(timer.OnTimer);
}

void TunerFixture::Step() {
    Device->Advance(10);
    ++FSteps;
    // Each Enabled() is read just before its tick, so a handler that switches off a later timer
    // silences it within the same step.
    if (Form->Timer1->Enabled()) {
        Tick(*Form->Timer1);
    }
    if (Form->Timer3->Enabled()) {
        Tick(*Form->Timer3);
    }
    // FSteps has already gone up, so Timer2 is first due in step 4, at 40 ms, then in step 9, at
    // 90 ms.
    if (FSteps % 5 == 4 && Form->Timer2->Enabled()) {
        Tick(*Form->Timer2);
    }
}

void TunerFixture::Run(int ms) {
    for (int t = 0; t < ms; t += 10) {
        Step();
    }
}

void TunerFixture::RunUntilToneEnds() {
    for (int t = 0; t < 10000 && Tuner().Playing == 1; t += 10) {
        Step();
    }
    ASSERT_EQ(Tuner().Playing, 0) << "the tone did not end";
}

int TunerFixture::RedLine() const {
    int red = 0;
    for (int k = 1; k <= 6; ++k) {
        const TShape& line = Form->Line(k);
        EXPECT_EQ(line.Brush().Color(), line.Pen().Color()) << "Shape" << k;
        if (line.Brush().Color() == clRed) {
            EXPECT_EQ(red, 0) << "Shape" << red << " and Shape" << k << " both red";
            red = k;
        } else {
            EXPECT_EQ(line.Brush().Color(), clWhite) << "Shape" << k;
        }
    }
    return red;
}

bool TunerFixture::StringButtonsEnabled() const {
    bool all = true;
    bool any = false;
    for (int n = 1; n <= 6; ++n) {
        all = all && Form->StringButton(n).Enabled();
        any = any || Form->StringButton(n).Enabled();
    }
    // The two differ only when some buttons are enabled and others not; six disabled buttons pass
    // and give false.
    EXPECT_EQ(all, any) << "string buttons partly enabled";
    return all;
}

TunerView TunerFixture::View() const {
    return {Tuner().Playing, Tuner().CurrentString,     Tuner().RunStep,         Tuner().PauseTicks,
            RedLine(),       Form->Gauge1->ForeColor(), Form->Gauge1->Progress()};
}
