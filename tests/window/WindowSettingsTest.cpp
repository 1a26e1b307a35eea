/*
 * Checks the window as it stands after construction and how it answers basic input: places, texts,
 * fonts, colours, timers, keys, tab order and destruction. The Controls table feeds EachControl,
 * one test per control, while the remaining fixture tests reach into the form directly. Each of
 * these tests gets a fixture, and with it a window, of its own, so they may replace handlers or
 * change state without putting them back. The lifetime test at the end builds its form by hand,
 * because it needs a sound device that records its own closing. The expected texts are Russian, so
 * the tests rely on the process running in that language.
 */
#include "tests/window/WindowFixture.h"
#include "ui/StringTable.h"
#include "ui/components/TApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <ostream>

namespace {

// What one control shows, read back from its Qt widget.
struct ControlRow {
    const char* Name;
    // The table is filled before any window exists, so a row holds a way to find its control in a
    // given form rather than the control itself.
    std::function<TControl&(TForm1&)> Of;
    QRect Place;  // window coordinates
    QString Text;
    QString Hint;
    bool ShowHint;
    // Height in pixels, compared with the font that is really in use.
    int FontHeight;
    bool Bold;
};

void PrintTo(const ControlRow& row, std::ostream* out) {
    *out << row.Name;
}

// Push buttons and the check box are both QAbstractButton, so the first branch serves them
// together. A widget of none of these kinds, such as the picture or the gauge, gives a null
// string, which compares equal to the empty Text in its row.
QString TextOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    return QString();
}

// Turns a pointer to one of the form's unique_ptr members into an accessor for ControlRow::Of. It
// lets members of different control types share one table, as long as each type derives from
// TControl. The member is dereferenced without a check, so the form must already be built.
template <typename Control>
std::function<TControl&(TForm1&)> Member(std::unique_ptr<Control> TForm1::*member) {
    return [member](TForm1& form) -> TControl& { return *(form.*member); };
}

// Places are x, y, width and height: Gauge1 at {128, 208, 153, 17} covers x 128 to 280 and y 208
// to 224, inside the 295 by 237 window. The string buttons are 25 wide and start every 32 pixels
// from 16, and the six lines start every 8 pixels from y 40. Leading and trailing spaces in a text
// are part of what is compared.
const ControlRow Controls[] = {
    {"Image1", Member(&TForm1::Image1), {0, 0, 289, 121}, "", "Гриф", true, 11, false},
    {"Shape1", Member(&TForm1::Shape1), {0, 40, 145, 3}, "", "", false, 11, false},
    {"Shape2", Member(&TForm1::Shape2), {0, 48, 145, 2}, "", "", false, 11, false},
    {"Shape3", Member(&TForm1::Shape3), {0, 56, 145, 2}, "", "", false, 11, false},
    {"Shape4", Member(&TForm1::Shape4), {0, 64, 145, 2}, "", "", false, 11, false},
    {"Shape5", Member(&TForm1::Shape5), {0, 72, 145, 2}, "", "", false, 11, false},
    {"Shape6", Member(&TForm1::Shape6), {0, 80, 145, 1}, "", "", false, 11, false},
    {"Gauge1", Member(&TForm1::Gauge1), {128, 208, 153, 17}, "", "Звук / Пауза", true, 11, false},
    {"Label1", Member(&TForm1::Label1), {8, 96, 153, 25}, "Шесть струн", "", false, 19, false},
    {"Label2", Member(&TForm1::Label2), {16, 8, 129, 25}, "Настройка", "", false, 19, false},
    {"GroupBox1", Member(&TForm1::GroupBox1), {8, 128, 201, 65}, " СТРУНЫ ", "", false, 11, true},
    {"Button1", Member(&TForm1::Button1), {16, 152, 25, 25}, "1", "1-я струна", true, 11, true},
    {"Button2", Member(&TForm1::Button2), {48, 152, 25, 25}, "2", "2-я струна", true, 11, true},
    {"Button3", Member(&TForm1::Button3), {80, 152, 25, 25}, "3", "3-я струна", true, 11, true},
    {"Button4", Member(&TForm1::Button4), {112, 152, 25, 25}, "4", "4-я струна", true, 11, true},
    {"Button5", Member(&TForm1::Button5), {144, 152, 25, 25}, "5", "5-я струна", true, 11, true},
    {"Button6", Member(&TForm1::Button6), {176, 152, 25, 25}, "6", "6-я струна", true, 11, true},
    {"Button7",
     Member(&TForm1::Button7),
     {224, 144, 57, 41},
     "Все",
     "Перебор 6-1",
     true,
     11,
     false},
    {"CheckBox1",
     Member(&TForm1::CheckBox1),
     {16, 200, 97, 33},
     " Зациклить",
     "Играть постоянно",
     true,
     11,
     true},
};

// WindowFixture already derives from testing::Test, so the parameter comes in through the bare
// interface. TestWithParam would bring in a second Test base.
class EachControl : public WindowFixture, public ::testing::WithParamInterface<ControlRow> {};

// Hints are compared up to the first " — ". "6-я струна — E2" is cut to "6-я струна", while a hint
// without that separator, such as "Гриф", is compared whole.
TEST_P(EachControl, HasItsPlaceTextHintAndFont) {
    const ControlRow& row = GetParam();
    const TControl& control = row.Of(*Form);
    const QWidget* widget = control.Widget();
    EXPECT_EQ(WindowRect(control), row.Place);
    EXPECT_EQ(TextOf(widget), row.Text);
    // A string button's hint goes on with its note in the tuning in use ("6-я струна — E2").
    EXPECT_EQ(control.Hint().section(QStringLiteral(" — "), 0, 0), row.Hint);
    EXPECT_EQ(control.ShowHint(), row.ShowHint);
    EXPECT_TRUE(control.Enabled());
    EXPECT_TRUE(control.Visible());

    // QFontInfo describes the font that was matched on this machine. widget->font() alone would
    // only repeat what was asked for, even where the face is not installed.
    const QFontInfo font(widget->font());
    // The face itself where it is scalable; Windows and Wine have it as a bitmap font only.
    const QString face = QFontDatabase::families().contains("MS Sans Serif") &&
                                 QFontDatabase::isSmoothlyScalable("MS Sans Serif")
                             ? QStringLiteral("MS Sans Serif")
                             : QStringLiteral("Liberation Sans");
    EXPECT_EQ(font.family(), face);
    EXPECT_EQ(font.pixelSize(), row.FontHeight);
    EXPECT_EQ(font.bold(), row.Bold);
    EXPECT_FALSE(font.italic());
}

// The control's name serves as the test's name, so it may hold letters and digits only and must
// not occur twice in the table.
INSTANTIATE_TEST_SUITE_P(Window, EachControl, ::testing::ValuesIn(Controls),
                         [](const auto& c) { return std::string(c.param.Name); });

using WindowSettings = WindowFixture;

TEST_F(WindowSettings, FixedClientAreaWithoutMaximise) {
    EXPECT_EQ(Form->Caption(), "Настройщик гитары");
    EXPECT_EQ(Window()->size(), QSize(295, 237));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(Window()->minimumSize(), QSize(295, 237));
    EXPECT_EQ(Window()->maximumSize(), QSize(295, 237));
    const Qt::WindowFlags flags = Window()->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Window()->isWindow());
}

TEST_F(WindowSettings, ColoursOfWindowLabelsCaptionsAndIndicators) {
    // Comparing Describe's text instead of QColor makes a failure show the colour's components.
    const auto ColourOf = [](const TControl& control, QPalette::ColorRole role) {
        return Describe(control.Widget()->palette().color(role));
    };
    EXPECT_EQ(Describe(Window()->palette().color(QPalette::Window)), "rgb(0, 0, 179)");
    EXPECT_TRUE(Window()->autoFillBackground());
    // The window sets a background of its own but leaves the text colour as the application has
    // it. The labels and boxes below carry their own.
    EXPECT_EQ(Describe(Window()->palette().color(QPalette::WindowText)),
              Describe(QApplication::palette().color(QPalette::WindowText)));
    EXPECT_EQ(ColourOf(*Form->Label1, QPalette::WindowText), "rgb(255, 128, 255)");
    EXPECT_EQ(ColourOf(*Form->Label2, QPalette::WindowText), "rgb(255, 128, 255)");
    EXPECT_EQ(ColourOf(*Form->GroupBox1, QPalette::WindowText), "rgb(255, 255, 0)");
    EXPECT_EQ(ColourOf(*Form->CheckBox1, QPalette::WindowText), "rgb(255, 255, 0)");
    // Transparent labels and the group box and check box on the window's blue.
    EXPECT_FALSE(Form->Label1->Widget()->autoFillBackground());
    EXPECT_FALSE(Form->Label2->Widget()->autoFillBackground());
    EXPECT_EQ(ColourOf(*Form->GroupBox1, QPalette::Window), "rgb(0, 0, 179)");
    EXPECT_EQ(ColourOf(*Form->CheckBox1, QPalette::Window), "rgb(0, 0, 179)");
    // Line(k) counts from 1, like the Shape names.
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(Form->Line(k).Brush().Color(), clWhite) << "Shape" << k;
        EXPECT_EQ(Form->Line(k).Pen().Color(), clWhite) << "Shape" << k;
        EXPECT_EQ(Form->Line(k).Pen().Width(), 1);
    }
    EXPECT_EQ(Form->Gauge1->ForeColor(), clAqua);
    EXPECT_EQ(Form->Gauge1->BackColor(), clWhite);
    EXPECT_EQ(Form->Gauge1->Progress(), 0);
    EXPECT_EQ(Form->Gauge1->MinValue(), 0);
    EXPECT_EQ(Form->Gauge1->MaxValue(), 100);
    EXPECT_TRUE(Form->Gauge1->ShowText());
}

TEST_F(WindowSettings, LabelCaptionsFitOnOneLine) {
    // Measures each caption in the font its widget uses, so a wider substitute font would show up
    // here. Label1 has 153 by 25 pixels for its text and Label2 has 129 by 25.
    for (const TLabel* label : {Form->Label1.get(), Form->Label2.get()}) {
        const QFontMetrics metrics(label->Widget()->font());
        EXPECT_LE(metrics.horizontalAdvance(label->Caption()), label->Width())
            << label->Caption().toStdString();
        EXPECT_LE(metrics.height(), label->Height());
        // With word wrap on, a caption that is too long would go on to a second line. The
        // static_cast relies on a TLabel's widget being a QLabel.
        EXPECT_FALSE(static_cast<const QLabel*>(label->Widget())->wordWrap());
        EXPECT_EQ(static_cast<const QLabel*>(label->Widget())->alignment(),
                  Qt::AlignLeft | Qt::AlignTop);
    }
}

TEST_F(WindowSettings, ApplicationCarriesTitleVersionAndDesktopEntry) {
    EXPECT_EQ(Application->Title(), "Настройщик гитары");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.0.0.0");
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.gtuner.GuitarTuner");
    EXPECT_TRUE(Application->ShowHint());
}

TEST_F(WindowSettings, SpaceOnAButtonClicksIt) {
    int clicks = 0;
    // Replaces the form's own handler, so the test counts clicks without starting a run.
    Form->Button7->OnClick = [&] { ++clicks; };
    QWidget* button = Form->Button7->Widget();
    // Qt presses a button on the Space key's press and clicks it on the release, so both events
    // have to be sent.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
    EXPECT_EQ(clicks, 1);
    // A caption set by the program is no click.
    Form->Button7->SetCaption("Стоп");
    EXPECT_EQ(clicks, 1);
}

// Sends key presses without releases, so here the click has to come from the press itself, unlike
// with Space.
TEST_F(WindowSettings, EnterAndKeypadEnterOnAButtonClickItOncePerPress) {
    int clicks = 0;
    Form->Button3->OnClick = [&] { ++clicks; };
    QWidget* button = Form->Button3->Widget();
    // One call sends the main Enter key and then the keypad's, so a call that is answered adds two
    // clicks. The count goes from 0 to 2 on the first call and stays at 2 for the auto-repeated
    // and the Ctrl presses.
    const auto Send = [&](Qt::KeyboardModifiers modifiers, bool autoRepeat) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, modifiers, "\r", autoRepeat);
        QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Enter, modifiers | Qt::KeypadModifier, "\r",
                         autoRepeat);
        QCoreApplication::sendEvent(button, &press);
        QCoreApplication::sendEvent(button, &keypad);
    };
    Send(Qt::NoModifier, false);
    EXPECT_EQ(clicks, 2);
    Send(Qt::NoModifier, true);  // a held key does not fire a storm of clicks
    EXPECT_EQ(clicks, 2);
    Send(Qt::ControlModifier, false);
    EXPECT_EQ(clicks, 2);
}

TEST_F(WindowSettings, PictureAndIconAreBuiltIn) {
    EXPECT_FALSE(Window()->windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // value(0) gives an invalid size when the icon lists none, so an empty list fails the
    // comparison instead of being read out of range.
    EXPECT_EQ(Window()->windowIcon().availableSizes().value(0), QSize(64, 64));
}

TEST_F(WindowSettings, TimersAndHiddenPlayerAsBuilt) {
    struct Row {
        const char* Name;
        // A reference to the form's own timer, which outlives the row because the fixture holds
        // the form for the whole test.
        const TTimer& Timer;
        unsigned Interval;
        bool Enabled;
    };
    for (const Row& row :
         {Row{"Timer1", *Form->Timer1, 10, true}, Row{"Timer2", *Form->Timer2, 50, true},
          Row{"Timer3", *Form->Timer3, 10, false}}) {
        EXPECT_EQ(row.Timer.Interval(), row.Interval) << row.Name;
        EXPECT_EQ(row.Timer.Enabled(), row.Enabled) << row.Name;
        // Timer3 must have its handler too, although it starts disabled: Button7 switches it on
        // when a run begins.
        EXPECT_TRUE(row.Timer.OnTimer) << row.Name;
    }
    EXPECT_FALSE(Form->MediaPlayer1->Visible());
    EXPECT_TRUE(Form->MediaPlayer1->FileName().isEmpty());
    EXPECT_FALSE(Form->MediaPlayer1->DeviceOpen());
    EXPECT_EQ(Form->MediaPlayer1->DeviceType(), TMPDeviceType::dtWaveAudio);
    EXPECT_FALSE(Form->CheckBox1->Checked());
    EXPECT_EQ(Form->Button7->Caption(), "Все");
}

TEST_F(WindowSettings, EachEventRunsItsHandler) {
    // Button n starts string n's tone; Button7 starts a run at string 6.
    for (int n = 1; n <= 6; ++n) {
        // Clicks the Qt widget instead of calling OnClick, so the link from widget to handler is
        // tested as well. Each click comes while the previous string's tone is still open, and the
        // device must then hold the new string's file.
        static_cast<QAbstractButton*>(Form->StringButton(n).Widget())->click();
        EXPECT_EQ(Tuner().CurrentString, n);
        EXPECT_EQ(Device->OpenFile(), QString::fromUtf8(StringTable[n].ToneFile));
    }
    // Ends the tone by hand and runs Timer1's handler once, so the test need not wait for the tone
    // to play out.
    Device->Finish();
    Application->Dispatch(Form->Timer1->OnTimer);
    EXPECT_EQ(Tuner().Playing, 0);
    // Starting a run turns Timer3 on and Timer1 off. The second click on the same button ends the
    // run, which puts RunStep back to 0.
    static_cast<QAbstractButton*>(Form->Button7->Widget())->click();
    EXPECT_EQ(Tuner().RunStep, 1);
    EXPECT_TRUE(Form->Timer3->Enabled());
    EXPECT_FALSE(Form->Timer1->Enabled());
    static_cast<QAbstractButton*>(Form->Button7->Widget())->click();
    EXPECT_EQ(Tuner().RunStep, 0);
    // The check box's click arrives on every change of Checked.
    Form->Gauge1->SetProgress(40);
    // The gauge was set to 40 as a marker. The check box's handler puts it to 0, so 0 afterwards
    // shows that the handler ran, and a 40 left standing shows that it did not.
    static_cast<QAbstractButton*>(Form->CheckBox1->Widget())->click();
    EXPECT_TRUE(Form->CheckBox1->Checked());
    EXPECT_EQ(Form->Gauge1->Progress(), 0);
    // ... also when the program changes it.
    Form->Gauge1->SetProgress(40);
    Form->CheckBox1->SetChecked(false);
    EXPECT_EQ(Form->Gauge1->Progress(), 0);
    Form->Gauge1->SetProgress(40);
    Form->CheckBox1->SetChecked(false);  // no change, no click
    EXPECT_EQ(Form->Gauge1->Progress(), 40);
    // The fixture records errors instead of showing them, so a handler that failed along the way
    // would be noticed only here.
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(" | ").toStdString();
}

TEST_F(WindowSettings, TabOrderRunsThroughTheButtonsAndTheCheckBoxAndBack) {
    // Tab moves the focus among visible widgets, so the window has to be on screen first.
    Form->Show();
    ASSERT_TRUE(WaitFor([&] { return Window()->isVisible(); }, 5000));
    // Button1 stands at both ends of the list: the last of the eight Tabs has to lead from the
    // check box back to it.
    QWidget* expected[] = {
        Form->Button1->Widget(), Form->Button2->Widget(),   Form->Button3->Widget(),
        Form->Button4->Widget(), Form->Button5->Widget(),   Form->Button6->Widget(),
        Form->Button7->Widget(), Form->CheckBox1->Widget(), Form->Button1->Widget()};
    // focusWidget() is the window's own record of its focused child, so the test does not depend
    // on the desktop making the window active.
    EXPECT_EQ(Window()->focusWidget(), expected[0]);
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        QWidget* from = Window()->focusWidget();
        ASSERT_NE(from, nullptr);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(from, &tab);
        EXPECT_EQ(Window()->focusWidget(), expected[i]) << "after Tab number " << i;
    }
}

TEST_F(WindowSettings, ANewWindowSetsForm1AndItsTunerStartsAtRest) {
    EXPECT_EQ(Form1, Form.get());
    // Nonzero values stand for a tuner in the middle of a run. The new window must show none of
    // them.
    Tuner().Playing = 1;
    Tuner().CurrentString = 4;
    Tuner().RunStep = 3;
    Tuner().PauseTicks = 20;
    // The old window goes first, so that Form1 can be seen to become null before the new window
    // sets it again.
    Form.reset();
    EXPECT_EQ(Form1, nullptr);
    Form = std::make_unique<TForm1>(std::make_unique<ScriptedSoundDevice>());
    EXPECT_EQ(Form1, Form.get());
    EXPECT_EQ(Tuner().Playing, 0);
    EXPECT_EQ(Tuner().CurrentString, 0);
    EXPECT_EQ(Tuner().RunStep, 0);
    EXPECT_EQ(Tuner().PauseTicks, 0);
}

// Records, as the player releases it, whether the tone was closed first and the timers
// were still there.
class WatchedDevice : public ScriptedSoundDevice {
public:
    // Only a reference is kept, so the list must outlive the device.
    explicit WatchedDevice(QStringList& log) : FLog(log) {}
    ~WatchedDevice() override { FLog << QStringLiteral("released"); }
    bool Close() noexcept override {
        // Form1 is tested before its timers, since it may already be null when Close is called.
        // Each timer pointer is tested too, because the form's members are destroyed one after
        // another.
        const bool timers = Form1 && Form1->Timer1 && Form1->Timer2 && Form1->Timer3;
        FLog << (timers ? QStringLiteral("Close, timers there") : QStringLiteral("Close"));
        return ScriptedSoundDevice::Close();
    }

private:
    QStringList& FLog;
};

TEST(WindowLifetime, ClosingTheWindowStopsTheSoundingToneBeforeTheTimersGo) {
    // Declared before the device and the form, so it is destroyed after them and the device's
    // destructor can still write to it.
    QStringList log;
    auto device = std::make_unique<WatchedDevice>(log);
    // The scripted device gets a 400 ms tone under the file name that Button3 opens.
    device->Files["3rd.wav"] = 400;
    auto form = std::make_unique<TForm1>(std::move(device));
    form->Button3->OnClick();
    ASSERT_TRUE(form->MediaPlayer1->DeviceOpen());
    // Drops whatever starting the tone has logged, so that only the closing is compared.
    log.clear();
    form->Show();
    form->Close();
    EXPECT_FALSE(form->Window()->isVisible());
    EXPECT_TRUE(log.isEmpty()) << "closing the window alone changes nothing";
    // Destroying the form destroys the device it was given. The tone has to be closed exactly once
    // while all three timers still exist, and only then may the device go. A plain "Close" in the
    // log would mean that the form or a timer had gone first.
    form.reset();
    EXPECT_EQ(log, (QStringList{"Close, timers there", "released"}));
}

}  // namespace
