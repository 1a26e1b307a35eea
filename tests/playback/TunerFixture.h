#pragma once

#include "tests/support/ScriptedForm.h"
#include "ui/TForm1.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// What a user and the tuner's own state show at one moment.
struct TunerView {
    int Playing = 0;
    int CurrentString = 0;
    int RunStep = 0;
    int PauseTicks = 0;
    int RedLine = 0;  // number of the red Shape, 0 for none
    TColor GaugeColor = clAqua;
    int GaugeProgress = 0;
    bool operator==(const TunerView&) const = default;
};
void PrintTo(const TunerView& view, std::ostream* out);

// The window over a scripted device whose six tone files each last ToneMs. Time is
// virtual: Run advances it in steps of 10 ms, ticking Timer1 and Timer3 on every step
// and Timer2 on every fifth, each only while enabled, as the event loop would.
class TunerFixture : public ::testing::Test, public ScriptedForm {
public:
    static constexpr int ToneMs = 400;

    TunerFixture() : ScriptedForm(ToneMs) {}

    // A click as the window delivers it: nothing while the button is disabled.
    void Click(TButton& button);
    void ClickString(int n) { Click(Form->StringButton(n)); }
    void SetRepeat(bool checked) { Form->CheckBox1->SetChecked(checked); }
    void Tick(TTimer& timer);
    void Step();
    void Run(int ms);
    // Runs until the sounding tone has ended (10 s at most).
    void RunUntilToneEnds();

    TunerView View() const;
    // The one red line (0 for none); fails the test if more than one is red, or a line's
    // outline and fill differ.
    int RedLine() const;
    bool StringButtonsEnabled() const;

private:
    long FSteps = 0;
};
