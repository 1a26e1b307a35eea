#pragma once

#include "core/Tuner.h"
#include "ui/components/Controls.h"
#include "ui/components/TForm.h"
#include "ui/components/TGauge.h"
#include "ui/components/TMediaPlayer.h"
#include "ui/components/TShape.h"
#include "ui/components/TTimer.h"

#include <array>
#include <cstdint>
#include <memory>

class Listening;
class TSoundDevice;
class TuningMenu;

// The tuner's one window. Every control is a named member; each bound event has one
// handler method, which hands the event to the tuner (core::Tuner) that holds the state and
// its transitions. The display operations are in StringTable.cpp, the construction, the
// bindings and what the tuner works through in TForm1.cpp.
class TForm1 : public TForm {
public:
    // The program passes the sound-server device; tests pass a scripted one.
    explicit TForm1(std::unique_ptr<TSoundDevice> soundDevice);
    ~TForm1() override;

    std::unique_ptr<TImage> Image1;
    std::unique_ptr<TShape> Shape1, Shape2, Shape3, Shape4, Shape5, Shape6;
    std::unique_ptr<TGauge> Gauge1;
    std::unique_ptr<TLabel> Label1, Label2;
    std::unique_ptr<TGroupBox> GroupBox1;
    std::unique_ptr<TButton> Button1, Button2, Button3, Button4, Button5, Button6, Button7;
    std::unique_ptr<TCheckBox> CheckBox1;
    std::unique_ptr<TMediaPlayer> MediaPlayer1;
    std::unique_ptr<TTimer> Timer1, Timer2, Timer3;
    // The context menu that chooses the tones, and where they are.
    std::unique_ptr<TuningMenu> Tunings;
    // Listening through a microphone: its menu items, the meter panel, the target's line.
    std::unique_ptr<Listening> Listen;
    // The tuner's state and transitions, over this window's player, controls and timers.
    std::unique_ptr<core::Tuner> Tuner;

    // Event handlers.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void CheckBox1Click();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    // The player's notice that a tone's file and stream are ready, or have failed.
    void MediaPlayer1Notify();

    // Display operations: all six indicator lines white; string n's line red (n outside
    // 1 to 6 changes nothing).
    void ClearStrings();
    void MarkString(std::uint8_t n);

    // Starts string n's tone; shared by the string buttons and every step of a run.
    void PlayString(std::uint8_t n);
    void SetStringButtonsEnabled(bool enabled);
    // What the player opens for string n: its bare name, or in the chosen tones' folder.
    QString ToneFile(std::uint8_t n) const;

    // Shape1 .. Shape6 by number, and Button1 .. Button6 by string number.
    TShape& Line(int shapeNumber) const;
    TButton& StringButton(int stringNumber) const;

private:
    // The construction's stages, in this order.
    void SetUpWindow();
    void CreateNeck();
    void CreateButtons();
    void CreatePlayerAndTimers(std::unique_ptr<TSoundDevice> soundDevice);
    void SetTabOrder();

    class Ports;
    std::unique_ptr<Ports> FPorts;
};

extern TForm1* Form1;
