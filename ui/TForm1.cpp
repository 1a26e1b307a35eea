/*
 * Builds the tuner's window and joins it to core::Tuner, which holds the state. Events go inward:
 * a click, a timer tick or a player notice reaches a handler, and the handler calls one Tuner
 * method. Effects come back through Ports, which turns the tuner's requests into calls on the
 * player, gauge, lines, buttons and timers. Construction order matters: ports and tuner first,
 * then controls, player and timers, and last the tuning menu and the listening part, so those two
 * are tested for null before use. The destructor takes the player and the timers down before them.
 */
#include "ui/TForm1.h"

#include "audio/TSoundDevice.h"
#include "core/ProgramInfo.h"
#include "ui/Listening.h"
#include "ui/StringTable.h"
#include "ui/TuningMenu.h"
#include "ui/components/Bitmap.h"
#include "ui/components/TApplication.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

// Does not own the window: the constructor points it at the newest form, and that form's
// destructor sets it back to null.
TForm1* Form1 = nullptr;

namespace {

// Colours read as 0x00BBGGRR, the VCL order, so B3 here is the blue byte; in RGB order the same
// number would be a dark red.
constexpr TColor DarkBlue = 0x00B30000;
constexpr TColor Pink = 0x00FF80FF;
constexpr int ClientWidth = 295;
constexpr int ClientHeight = 237;
constexpr int LineWidth = 145;

const TFont WindowFont{};
const TFont BoldYellow{QStringLiteral("MS Sans Serif"), 11, true, clYellow};
const TFont CaptionFont{QStringLiteral("MS Sans Serif"), 19, false, Pink};

void SetOwnHint(TControl& control, const QString& hint) {
    control.SetHint(hint);
    control.SetShowHint(true);
}

// For controls whose caption says nothing to a listener (a picture, a bar, "1"): the hint
// is their name. The others are named by their caption, and their hint describes them.
void SetOwnHintAsName(TControl& control, const QString& hint) {
    control.SetAccessibleName(hint);
    SetOwnHint(control, hint);
}

std::unique_ptr<TShape> MakeLine(QWidget* window, int k) {
    // k numbers the line, not the string: Line is 7 - string, so k = 1 gives the row of string 6
    // and k = 6 that of string 1.
    const TStringRow& row = RowOfLine(k);
    auto line = std::make_unique<TShape>(window);
    line->SetBounds(0, row.LineTop, LineWidth, row.LineHeight);
    // Outline and fill are both white, the unmarked look that ClearStrings restores.
    line->Pen().SetColor(clWhite);
    line->Brush().SetColor(clWhite);
    return line;
}

std::unique_ptr<TLabel> MakeLabel(QWidget* window, int left, int top, int width,
                                  const QString& caption) {
    auto label = std::make_unique<TLabel>(window);
    // With this height, Label1 at top 96 ends at 121, exactly the lower edge of the neck picture.
    label->SetBounds(left, top, width, 25);
    label->SetCaption(caption);
    label->SetFont(CaptionFont);
    // Both captions lie over the neck picture, which has to show through behind the letters.
    label->SetTransparent(true);
    return label;
}

}  // namespace

// What the tuner works through: this window's player, controls and timers.
class TForm1::Ports final : public core::TunerPorts {
public:
    explicit Ports(TForm1& form) : F(form) {}

    void SetToneFile(std::uint8_t string) override {
        // 0 stands for no string and empties the file name, which makes HasToneFile false. It must
        // be caught here, because ToneFile would take it as an index.
        F.MediaPlayer1->SetFileName(string == 0 ? QString() : F.ToneFile(string));
    }
    bool HasToneFile() const override { return !F.MediaPlayer1->FileName().isEmpty(); }
    void Open() override { F.MediaPlayer1->Open(); }
    bool Opening() const override { return F.MediaPlayer1->Opening(); }
    void CompleteOpen() override { F.MediaPlayer1->CompleteOpen(); }
    void Play() override { F.MediaPlayer1->Play(); }
    void Stop() override { F.MediaPlayer1->Stop(); }
    void Close() override { F.MediaPlayer1->Close(); }
    bool DeviceOpen() const override { return F.MediaPlayer1->DeviceOpen(); }
    std::int32_t Position() const override { return F.MediaPlayer1->Position(); }
    std::int32_t Length() const override { return F.MediaPlayer1->Length(); }
    std::optional<core::TonePlayback> Playback() const override {
        // Read once, so that position, length and movement come from the same answer; an empty
        // answer is passed on as empty, not as zeros.
        const auto playback = F.MediaPlayer1->Playback();
        if (!playback) {
            return std::nullopt;
        }
        return core::TonePlayback{playback->Position, playback->Length, playback->Moving};
    }
    bool ToneCutOff() const override { return F.MediaPlayer1->CutOff(); }
    void ReportCutOff() override { F.MediaPlayer1->RaiseCutOff(); }

    void ClearStrings() override {
        F.ClearStrings();
        // Listen is the last member the constructor creates, so a request that arrives before then
        // changes the lines alone.
        if (F.Listen) {
            F.Listen->ReferenceEnded();
        }
    }
    void MarkString(std::uint8_t string) override {
        F.MarkString(string);
        if (F.Listen) {
            F.Listen->ReferenceStarted(string);
        }
    }
    void SetGaugeColor(core::GaugeColor color) override {
        // Anything but Pause is lime. The aqua set in CreateNeck therefore lasts until the first
        // call.
        F.Gauge1->SetForeColor(color == core::GaugeColor::Pause ? clRed : clLime);
    }
    void SetGaugeProgress(int percent) override { F.Gauge1->SetProgress(percent); }
    int GaugeProgress() const override { return F.Gauge1->Progress(); }
    void SetStringButtonsEnabled(bool enabled) override { F.SetStringButtonsEnabled(enabled); }
    bool RepeatChecked() const override { return F.CheckBox1->Checked(); }
    void ShowRun(bool running) override {
        // Timer3 runs exactly when Timer1 and Timer2 do not, so single-tone ticks and run ticks
        // are never enabled together by this call. The button's caption changes with them: it
        // offers to stop a run, or to start one.
        F.Timer1->SetEnabled(!running);
        F.Timer2->SetEnabled(!running);
        F.Timer3->SetEnabled(running);
        F.Button7->SetCaption(running ? QCoreApplication::translate("TForm1", "Стоп")
                                      : QCoreApplication::translate("TForm1", "Все"));
    }
    void WakeIn(core::TunerTimer timer, Duration due) noexcept override {
        // The enumerator's value is the index, so core::TunerTimer must keep the order Timer1,
        // Timer2, Timer3. The pointers are fetched anew on each call: a timer not yet created, or
        // already reset by the destructor, is null and the request is dropped.
        TTimer* const timers[] = {F.Timer1.get(), F.Timer2.get(), F.Timer3.get()};
        if (TTimer* const chosen = timers[static_cast<int>(timer)]) {
            chosen->WakeIn(due);
        }
    }

private:
    TForm1& F;
};

TForm1::TForm1(std::unique_ptr<TSoundDevice> soundDevice) {
    // The picture and the icon are built into the tuner library, which nothing else
    // references by name.
    Q_INIT_RESOURCE(res);
    // Ports keeps just a reference to the form and looks up its members at each call, so it can
    // exist before any control does. The tuner needs it at once, and CreatePlayerAndTimers needs
    // the tuner.
    FPorts = std::make_unique<Ports>(*this);
    Tuner = std::make_unique<core::Tuner>(*FPorts);
    Form1 = this;
    SetUpWindow();
    CreateNeck();
    CreateButtons();
    CreatePlayerAndTimers(std::move(soundDevice));
    SetTabOrder();
    Tunings = std::make_unique<TuningMenu>(*this);
    // Last, since it is handed the whole form and finds the controls, player, timers and tuning
    // menu in place.
    Listen = std::make_unique<Listening>(*this);
}

void TForm1::SetUpWindow() {
    SetCaption(QCoreApplication::translate("ProgramInfo", ProgramInfo::Title));
    SetClientSize(ClientWidth, ClientHeight);
    SetColor(DarkBlue);
    SetFont(WindowFont);
    // Decoded by hand: Qt's image readers would search the plugin folders first.
    const QIcon icon(QPixmap::fromImage(BuiltInBitmap(QStringLiteral(":/icon.bmp"))));
    SetIcon(icon);
    if (Application) {
        Application->SetIcon(icon);
    }
}

// The neck picture, its six indicator lines, the gauge and the two captions.
void TForm1::CreateNeck() {
    QWidget* const window = Window();
    Image1 = std::make_unique<TImage>(window);
    Image1->SetBounds(0, 0, 289, 121);
    Image1->SetPicture(BuiltInBitmap(QStringLiteral(":/neck.bmp")));
    Image1->SetGridPictures(QStringLiteral(":/neck@1x.bmp"), QStringLiteral(":/neck@2x.bmp"));
    Image1->SetStretch(true);
    SetOwnHintAsName(*Image1, QCoreApplication::translate("TForm1", "Гриф"));

    // Made after the picture, as the captions are: Qt stacks later siblings above earlier ones.
    Shape1 = MakeLine(window, 1);
    Shape2 = MakeLine(window, 2);
    Shape3 = MakeLine(window, 3);
    Shape4 = MakeLine(window, 4);
    Shape5 = MakeLine(window, 5);
    Shape6 = MakeLine(window, 6);

    Gauge1 = std::make_unique<TGauge>(window);
    Gauge1->SetBounds(128, 208, 153, 17);
    Gauge1->SetForeColor(clAqua);
    Gauge1->SetProgress(0);
    SetOwnHintAsName(*Gauge1, QCoreApplication::translate("TForm1", "Звук / Пауза"));

    Label1 = MakeLabel(window, 8, 96, 153, QCoreApplication::translate("TForm1", "Шесть струн"));
    Label2 = MakeLabel(window, 16, 8, 129, QCoreApplication::translate("TForm1", "Настройка"));
}

// The six string buttons in their box, the run button and the repeat box.
void TForm1::CreateButtons() {
    QWidget* const window = Window();
    GroupBox1 = std::make_unique<TGroupBox>(window);
    GroupBox1->SetBounds(8, 128, 201, 65);
    // The font first: the box lays its caption out as each is set, matching a font each time.
    GroupBox1->SetFont(BoldYellow);
    GroupBox1->SetCaption(QCoreApplication::translate("TForm1", " СТРУНЫ "));

    using Handler = void (TForm1::*)();
    // Entry 0 is null so that a string number indexes its handler; just 1 to 6 are looked up
    // below.
    static constexpr Handler StringClicks[] = {nullptr,
                                               &TForm1::Button1Click,
                                               &TForm1::Button2Click,
                                               &TForm1::Button3Click,
                                               &TForm1::Button4Click,
                                               &TForm1::Button5Click,
                                               &TForm1::Button6Click};
    const auto MakeStringButton = [&](int n) {
        const TStringRow& row = StringTable[static_cast<std::size_t>(n)];
        auto button = std::make_unique<TButton>(GroupBox1->Widget());
        // A button every 32 pixels, 25 wide: number 1 starts at 8, number 6 at 8 + 32 * 5 = 168
        // and ends at 193, inside the box's width of 201.
        button->SetBounds(8 + 32 * (n - 1), 24, 25, 25);
        button->SetCaption(QString::fromUtf8(row.Caption));
        SetOwnHintAsName(*button, QCoreApplication::translate("TForm1", row.Hint));
        // n and click are copied because this closure outlives the call, while MakeStringButton
        // itself captures by reference and is used just in this function. Listen is tested at the
        // press, as it does not exist yet when the buttons are made.
        button->OnClick = [this, n, click = StringClicks[n]] {
            (this->*click)();
            // The string pressed is the one being tuned, for the listening meter.
            if (Listen) {
                Listen->StringPressed(n);
            }
        };
        return button;
    };
    Button1 = MakeStringButton(1);
    Button2 = MakeStringButton(2);
    Button3 = MakeStringButton(3);
    Button4 = MakeStringButton(4);
    Button5 = MakeStringButton(5);
    Button6 = MakeStringButton(6);

    Button7 = std::make_unique<TButton>(window);
    Button7->SetBounds(224, 144, 57, 41);
    Button7->SetCaption(QCoreApplication::translate("TForm1", "Все"));
    SetOwnHint(*Button7, QCoreApplication::translate("TForm1", "Перебор 6-1"));
    Button7->OnClick = [this] { Button7Click(); };

    CheckBox1 = std::make_unique<TCheckBox>(window);
    CheckBox1->SetBounds(16, 200, 97, 33);
    CheckBox1->SetCaption(QCoreApplication::translate("TForm1", " Зациклить"));
    CheckBox1->SetFont(BoldYellow);
    SetOwnHint(*CheckBox1, QCoreApplication::translate("TForm1", "Играть постоянно"));
    CheckBox1->OnClick = [this] { CheckBox1Click(); };
}

void TForm1::CreatePlayerAndTimers(std::unique_ptr<TSoundDevice> soundDevice) {
    MediaPlayer1 = std::make_unique<TMediaPlayer>(std::move(soundDevice));
    MediaPlayer1->SetVisible(false);
    MediaPlayer1->SetDeviceType(TMPDeviceType::dtWaveAudio);
    // A click returns at once; the tone starts when its file and stream are ready.
    MediaPlayer1->SetWait(false);
    MediaPlayer1->OnNotify = [this] {
        // The notice goes through the application's Dispatch instead of calling the handler
        // directly from inside the player. With no Application it is dropped.
        if (Application) {
            Application->Dispatch([this] { MediaPlayer1Notify(); });
        }
    };

    Timer1 = std::make_unique<TTimer>();
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer1->SetInterval(10);
    Timer2 = std::make_unique<TTimer>();
    Timer2->OnTimer = [this] { Timer2Timer(); };
    Timer2->SetInterval(50);
    Timer3 = std::make_unique<TTimer>();
    // No run is going at the start, so this matches what ShowRun(false) leaves; ShowRun(true)
    // switches it on.
    Timer3->SetEnabled(false);
    Timer3->OnTimer = [this] { Timer3Timer(); };
    Timer3->SetInterval(10);
    // Nothing to do yet: an idle window never wakes.
    Tuner->ArmTimers();
}

void TForm1::SetTabOrder() {
    const std::array<TControl*, 8> tabOrder{Button1.get(), Button2.get(),  Button3.get(),
                                            Button4.get(), Button5.get(),  Button6.get(),
                                            Button7.get(), CheckBox1.get()};
    // Qt links two widgets per call, so eight controls take seven calls, in order: 1 to 2, 2 to 3,
    // and finally Button7 to CheckBox1.
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(tabOrder[i - 1]->Widget(), tabOrder[i]->Widget());
    }
    // The focus the window gives its first control when it first becomes active.
    Button1->Widget()->setFocus(Qt::OtherFocusReason);
}

// Each handler hands its event to the tuner.
void TForm1::Button1Click() {
    Tuner->StringPressed(1);
}
void TForm1::Button2Click() {
    Tuner->StringPressed(2);
}
void TForm1::Button3Click() {
    Tuner->StringPressed(3);
}
void TForm1::Button4Click() {
    Tuner->StringPressed(4);
}
void TForm1::Button5Click() {
    Tuner->StringPressed(5);
}
void TForm1::Button6Click() {
    Tuner->StringPressed(6);
}
void TForm1::Button7Click() {
    // One button both starts and stops a run; the tuner tells which is meant, as no run state is
    // kept here.
    Tuner->RunPressed();
}
void TForm1::CheckBox1Click() {
    Tuner->RepeatClicked();
}
void TForm1::Timer1Timer() {
    Tuner->ToneTick();
}
void TForm1::Timer2Timer() {
    Tuner->PauseTick();
}
void TForm1::Timer3Timer() {
    Tuner->RunTick();
}
void TForm1::MediaPlayer1Notify() {
    Tuner->PlayerNotified();
}
void TForm1::PlayString(std::uint8_t n) {
    // n is passed on as it is, with no range check at this point.
    Tuner->PlayString(n);
}

void TForm1::SetStringButtonsEnabled(bool enabled) {
    // Button7 and CheckBox1 are left alone, so a run can still be stopped, or its repeat changed,
    // while the string buttons are off.
    for (int n = 1; n <= 6; ++n) {
        StringButton(n).SetEnabled(enabled);
    }
}

TForm1::~TForm1() {
    // The player first, so that a sounding tone stops, then the timers.
    MediaPlayer1.reset();
    // reset leaves each pointer null, which is what WakeIn tests. With the timers gone, no tick
    // can reach the tuner while the rest is taken down.
    Timer1.reset();
    Timer2.reset();
    Timer3.reset();
    Listen.reset();
    Tunings.reset();
    // A form built later has already taken the pointer over; destroying the older one must not
    // clear it.
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

QString TForm1::ToneFile(std::uint8_t n) const {
    // Before the tuning menu exists, and after it is reset, the bare name from the table is used.
    // That lookup is unchecked, so n must be 1 to 6; row 0 is unused.
    return Tunings ? Tunings->ToneFile(n) : QString::fromUtf8(StringTable[n].ToneFile);
}
