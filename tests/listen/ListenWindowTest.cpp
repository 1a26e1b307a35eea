// The window's listening over a scripted capture device: the menu item, the panel the
// window grows by, what the meter and the neck show for readings, what is remembered, and
// one message for each failure. Readings arrive from a thread of the device's own, as the
// real device's do.

#include "audio/TCaptureDevice.h"
#include "tests/support/ScriptedForm.h"
#include "ui/Listening.h"
#include "ui/StringTable.h"
#include "ui/TuningMenu.h"
#include "ui/components/TTuneMeter.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TError = TCaptureDevice::TError;
using TEvent = TCaptureDevice::TEvent;

// Seconds of sound from one reading to the next, about 23 readings a second.
constexpr double kHop = 0.0427;

// Answers Start from a script; readings and events are sent from another thread.
class ScriptedCapture final : public TCaptureDevice {
public:
    std::vector<TSource> Sources(TError& error) override {
        Answer();
        error = SourcesError;
        return SourceList;
    }
    TError Start(const QString& source, const std::array<double, 6>& stringsHz) override {
        // Waits out a freeze first, then takes the next scripted result. Once the script is used
        // up, or if there was none, the start succeeds.
        Answer();
        Started << source;
        Targets = stringsHz;
        TError result = TError::None;
        if (!StartResults.empty()) {
            result = StartResults.front();
            StartResults.pop_front();
        }
        Running = result == TError::None;
        // An empty source stands for the default and gets a fixed name, which the fallback
        // messages in the tests quote.
        FName = source.isEmpty() ? QStringLiteral("default.monitor") : source;
        return result;
    }
    void Stop() noexcept override { Running = false; }
    void SetTargets(const std::array<double, 6>& stringsHz) override { Targets = stringsHz; }
    QString SourceName() const override { return FName; }
    // The suffix makes a description differ from its name, so a test can tell which of the two the
    // window shows.
    QString SourceDescription() const override { return FName + QStringLiteral(" (описание)"); }
    TError LastError() const override { return FailedWith; }
    double HoldSeconds() const override { return 0.3; }

    // Readings of one frequency for `seconds` of sound, from the device's thread.
    void Hear(double hz, double seconds) {
        // Joined at once, so the references it captures stay valid and the readings have been sent
        // when this returns. Their effect on the window still needs its event loop, hence Settle
        // in the fixture's Hear. A call with 0.2 s sends five readings, at 0, 0.0427, 0.0854,
        // 0.1281 and 0.1708.
        std::thread([&] {
            for (double t = 0; t < seconds; t += kHop) {
                OnReading({hz, Clock + t});
            }
        }).join();
        // Moved on after the join, so the next call's readings carry later moments and the sending
        // thread has finished with the value.
        Clock += seconds;
    }
    void Happen(TEvent event) {
        std::thread([&] { OnEvent(event); }).join();
    }

    // A server that takes its time: Start and Sources wait until Released, or give up after
    // a second as the real device does at its deadline.
    void Freeze() {
        std::lock_guard lock(FMutex);
        FFrozen = true;
    }
    void Release() {
        {
            std::lock_guard lock(FMutex);
            FFrozen = false;
        }
        // Notified after the lock is let go, so a woken call does not run straight into it.
        FThawed.notify_all();
    }
    int GaveUp() {
        std::lock_guard lock(FMutex);
        return FGaveUp;
    }

    std::vector<TSource> SourceList{{"mic", "Встроенный микрофон"}, {"line", "Линейный вход"}};
    TError SourcesError = TError::None;
    std::deque<TError> StartResults;
    TError FailedWith = TError::None;
    // Every source asked for, in order, with an empty string for the default. It has no lock, so
    // tests look at it once Settle has seen the device's calls finish.
    QStringList Started;
    std::array<double, 6> Targets{};
    bool Running = false;
    double Clock = 0;

private:
    // Returns at once unless frozen. A call still frozen after a second is counted in FGaveUp and
    // then goes on to its scripted answer.
    void Answer() {
        std::unique_lock lock(FMutex);
        if (!FThawed.wait_for(lock, 1s, [this] { return !FFrozen; })) {
            ++FGaveUp;
        }
    }

    QString FName;
    std::mutex FMutex;
    std::condition_variable FThawed;
    bool FFrozen = false;
    int FGaveUp = 0;
};

// Each test runs the real form with a factory that hands it a scripted device. A test drives the
// device through Capture, lets Settle carry the results to the window, and then checks the meter,
// the string lines, the messages and the settings.
class ListenWindow : public ::testing::Test {
protected:
    ListenWindow() {
        // Cleared before the form is made, so nothing kept by an earlier test reaches this one.
        QSettings().clear();
        MakeForm();
    }
    ~ListenWindow() override {
        // The form goes first, so anything it might still write on its way out is cleared as well.
        Form.reset();
        QSettings().clear();
    }
    void MakeForm() {
        // The old form is gone before the new one is made, and the settings stay. Calling this
        // again within a test therefore acts as a restart of the program.
        Form.reset();
        Form = std::make_unique<ScriptedForm>(1000);
        Listen().MakeDevice = [this] {
            auto device = std::make_unique<ScriptedCapture>();
            // The window owns the device. This plain pointer is null until listening first needs
            // one, and does not outlive the form.
            Capture = device.get();
            // Copied when the device is made, so later changes to NextStarts do not reach it.
            // Tests that script a restart set StartResults on the device itself.
            device->StartResults = NextStarts;
            if (FrozenFromTheStart) {
                device->Freeze();
            }
            return device;
        };
        Form->Form->Show();
    }
    Listening& Listen() { return *Form->Form->Listen; }
    QWidget* Window() { return Form->Form->Window(); }
    // Until the device's calls are done and their results taken.
    // What is queued may call the device again: a few rounds.
    void Settle() {
        // Events are run before asking Busy, so that readings and results already queued are
        // handled and any call they cause has begun. The 10 s limit lies well above the second for
        // which a frozen device can hold a call.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
            }
            EXPECT_TRUE(WaitFor([this] { return !Listen().Busy(); }, 10s))
                << "the device never answered";
        }
    }
    void TurnOn() {
        Listen().SetOn(true);
        Settle();
    }
    void Hear(double hz, double seconds) {
        Capture->Hear(hz, seconds);
        Settle();
    }
    TMeterFace Face() { return Listen().Meter()->Face(); }
    // Runs the window's loop until done() or the deadline.
    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is tried before the deadline, so one that already holds succeeds whatever
        // the limit.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Runs the window's loop for a while: for what must not happen in it.
    static void Pause(std::chrono::milliseconds span) {
        // The condition never holds, so this runs the loop for the whole span and the result is of
        // no interest.
        WaitFor([] { return false; }, span);
    }
    TColor LineColour(int n) { return Form->Form->Line(StringTable[n].Line).Brush().Color(); }

    std::unique_ptr<ScriptedForm> Form;
    ScriptedCapture* Capture = nullptr;
    std::deque<TError> NextStarts;
    bool FrozenFromTheStart = false;
};

TEST_F(ListenWindow, OffTheWindowIsAsItWas) {
    EXPECT_EQ(Window()->size(), QSize(295, 237));
    EXPECT_EQ(Listen().Meter(), nullptr);
    QAction* item = Listen().Item();
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(item->text(), "Слушать");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_TRUE(item->isShortcutVisibleInContextMenu());
    const QList<QAction*> items = Form->Form->Tunings->Menu()->actions();
    EXPECT_TRUE(items.contains(item));
    // The tuning in use comes last in the menu, so the new item must not have been appended after
    // it.
    EXPECT_EQ(items.constLast()->text(), "Стандартный строй, 440 Гц");
    EXPECT_EQ(Capture, nullptr) << "a device was made while nothing listens";
}

TEST_F(ListenWindow, OnGrowsByThePanelBelowAndOffShrinksBack) {
    // Taken before the panel opens, to show that growing the window moves no existing control.
    const QRect runButton = Form->Form->Button7->Widget()->geometry();
    Listen().Item()->trigger();
    Settle();
    ASSERT_TRUE(Listen().On());
    EXPECT_TRUE(Listen().Item()->isChecked());
    EXPECT_EQ(Window()->size(), QSize(295, 237 + TTuneMeter::PanelHeight));
    EXPECT_EQ(Listen().Meter()->Widget()->geometry(), QRect(0, 237, 295, TTuneMeter::PanelHeight));
    EXPECT_TRUE(Listen().Meter()->Widget()->isVisible());
    EXPECT_EQ(Form->Form->Button7->Widget()->geometry(), runButton);
    EXPECT_EQ(Face().Note, "Не слышно");
    EXPECT_TRUE(QSettings().value("Listening/On").toBool());

    Listen().Item()->trigger();
    Settle();
    EXPECT_FALSE(Listen().On());
    EXPECT_EQ(Window()->size(), QSize(295, 237));
    // The panel is hidden, not destroyed: the meter can still be asked for after listening ends.
    EXPECT_FALSE(Listen().Meter()->Widget()->isVisible());
    EXPECT_FALSE(Capture->Running);
    EXPECT_FALSE(QSettings().value("Listening/On").toBool());
}

TEST_F(ListenWindow, RememberedAcrossStartsWithTheSourceChosen) {
    TurnOn();
    // Emitted by hand, since this signal is what makes the menu fetch its list. The menu itself
    // need not be opened.
    Listen().SourceMenu()->aboutToShow();
    Settle();
    const QList<QAction*> sources = Listen().SourceMenu()->actions();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0]->text(), "Встроенный микрофон");
    sources[1]->trigger();
    Settle();
    EXPECT_EQ(Capture->Started.constLast(), "line");
    EXPECT_EQ(QSettings().value("Listening/SourceDescription").toString(), "Линейный вход");

    MakeForm();
    QSettings settings;
    Listen().Restore(settings);
    Settle();
    ASSERT_TRUE(Listen().On());
    // The new form made a new device, so its record holds just the one start, directly on the
    // source chosen earlier.
    EXPECT_EQ(Capture->Started, QStringList{"line"});
    EXPECT_EQ(Window()->size(), QSize(295, 237 + TTuneMeter::PanelHeight));
}

TEST_F(ListenWindow, MeterAndNeckShowTheReadingAgainstTheTarget) {
    TurnOn();
    // Fifteen cents flat of E2: 82.4069 x 2^(-15/1200) is about 81.696, shown below as 81,70. The
    // expected text uses a decimal comma and the true minus sign U+2212, not a hyphen.
    Hear(82.4069 * std::exp2(-15.0 / 1200), 0.3);
    TMeterFace face = Face();
    EXPECT_EQ(face.Note, "E2");
    EXPECT_EQ(face.Target, "6-я струна — E2");
    EXPECT_EQ(face.Cents, "\u221215,0 центов");
    EXPECT_EQ(face.Frequency, "81,70 Гц");
    ASSERT_TRUE(face.NeedleCents.has_value());
    EXPECT_NEAR(*face.NeedleCents, -15.0, 0.01);
    EXPECT_FALSE(face.InTune);
    EXPECT_EQ(LineColour(6), clYellow);

    Hear(110.0, 0.7);
    face = Face();
    EXPECT_EQ(face.Target, "5-я струна — A2");
    EXPECT_TRUE(face.InTune);
    EXPECT_EQ(LineColour(5), clLime);
    EXPECT_EQ(LineColour(6), clWhite);

    // Half a second without a pitch, longer than the 0.3 s the device gives as HoldSeconds, so the
    // last note may no longer stand.
    Hear(std::nan(""), 0.5);
    EXPECT_EQ(Face().Note, "Не слышно");
    EXPECT_FALSE(Face().NeedleCents.has_value());
    EXPECT_EQ(LineColour(5), clAqua);

    // Off: the neck as it was.
    Listen().SetOn(false);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(LineColour(n), clWhite) << n;
    }
}

TEST_F(ListenWindow, TheTuningInUseGivesTheTargets) {
    TurnOn();
    EXPECT_NEAR(Capture->Targets[5], 82.4069, 1e-3);
    Form->Form->Tunings->Choose(ToneChoice::Tuned(*Pitch::FindTuning("drop-d"), 440.0));
    // The choice takes effect once its tones are made; the next reading brings it.
    ASSERT_TRUE([&] {
        // Waits up to 500 x 10 ms = 5 s. The events have to be run, as the end of the work reaches
        // the form through its loop.
        for (int i = 0; i < 500 && Form->Form->Tunings->Busy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QCoreApplication::processEvents();
        }
        return !Form->Form->Tunings->Busy();
    }());
    // The new low string, D2. The new targets are checked after this reading, not straight after
    // the choice.
    Hear(73.4162, 0.2);
    EXPECT_NEAR(Capture->Targets[5], 73.4162, 1e-3);
    EXPECT_EQ(Face().Target, "6-я струна — D2");
}

TEST_F(ListenWindow, TheReferenceToneHoldsTheMeter) {
    TurnOn();
    Form->Form->Button6->Widget()->setFocus();
    Form->Form->Button6Click();
    Settle();
    // Exactly the pitch of string 6. Without the reference tone this would show E2 in tune and a
    // lime line, so the red line and the note below prove that the reading is held back.
    Hear(82.4069, 1.0);
    EXPECT_EQ(Face().Note, "Звучит эталон");
    EXPECT_FALSE(Face().InTune);
    EXPECT_EQ(LineColour(6), clRed);
}

TEST_F(ListenWindow, RedrawnOnlyWhenWhatShowsChanges) {
    TurnOn();
    Hear(110.0, 1.0);
    struct Counter : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            Paints += event->type() == QEvent::Paint;
            // False lets the event go on to the meter: the filter counts paints without swallowing
            // them.
            return false;
        }
    } counter;
    QWidget* meter = Listen().Meter()->Widget();
    meter->installEventFilter(&counter);
    // Paints at once, so whatever was still to be drawn is in the base count and cannot be taken
    // for a paint caused by the readings that follow.
    meter->repaint();
    const int base = counter.Paints;
    Hear(110.0, 1.0);
    EXPECT_EQ(counter.Paints, base) << "the same reading painted the meter again";
    // Eight cents sharp changes what shows, which proves that the counter would have noticed a
    // paint above.
    Hear(110.0 * std::exp2(8.0 / 1200), 0.2);
    EXPECT_GT(counter.Paints, base);
    meter->removeEventFilter(&counter);
}

TEST_F(ListenWindow, AScreenReaderHearsAFewTimesASecondAtMost) {
    TurnOn();
    TTuneMeter& meter = *Listen().Meter();
    // A second of readings that move by a cent every time, arriving in real time; what a reader
    // finds (value and description) looked at after each.
    int changes = 0;
    QString description = meter.Widget()->accessibleDescription();
    std::optional<double> value = meter.SpokenCents();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 23; ++i) {
        // A length of exactly one hop sends a single reading. Over the loop the pitch climbs from
        // 20 cents flat to 2 cents sharp, a cent at a time.
        Hear(110.0 * std::exp2((i - 20.0) / 1200), kHop);
        std::this_thread::sleep_for(std::chrono::milliseconds(43));
        Settle();
        if (meter.Widget()->accessibleDescription() != description ||
            meter.SpokenCents() != value) {
            ++changes;
            description = meter.Widget()->accessibleDescription();
            value = meter.SpokenCents();
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One change per quarter second, rounded up, plus one for where the run falls between them. A
    // run of 1.2 s allows ceil(4.8) + 1 = 6, far fewer than the 23 readings. The time is measured
    // because a loaded machine stretches the loop.
    EXPECT_LE(changes, static_cast<int>(std::ceil(seconds / 0.25)) + 1) << seconds;
    // The lower bound catches a meter that keeps the pace by telling the reader nothing.
    EXPECT_GE(changes, 2);
    EXPECT_EQ(meter.Widget()->accessibleName(), "Отклонение от струны");
    EXPECT_TRUE(description.startsWith("A2, на ")) << description.toStdString();
}

// Starts holds the results of successive starts: a remembered source that is gone uses up one, and
// the attempt on the default takes the next. StaysOn says whether listening is on in the end.
struct StartFailure {
    const char* Name;
    std::deque<TError> Starts;
    QString Source;  // remembered, with its description
    QString Description;
    const char* Message;
    bool StaysOn;
};

class ListenStartFails : public ListenWindow, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ListenStartFails, OneMessage) {
    const StartFailure& c = GetParam();
    QSettings().setValue("Listening/Source", c.Source);
    if (!c.Description.isEmpty()) {
        // Left unset when the row has none. The message must then quote the source's name instead
        // of its description.
        QSettings().setValue("Listening/SourceDescription", c.Description);
    }
    QSettings settings;
    Listen().Restore(settings);  // the source only; listening was off
    Settle();
    // Soon enough here, because the device is not made until the item is triggered.
    NextStarts = c.Starts;
    Listen().Item()->trigger();
    Settle();
    // Exactly one, also in the rows where two starts fail one after the other.
    ASSERT_EQ(Form->Errors.size(), 1) << Form->Errors.join("\n").toStdString();
    EXPECT_TRUE(Form->Errors[0].contains(QString::fromUtf8(c.Message)))
        << Form->Errors[0].toStdString();
    EXPECT_EQ(Listen().On(), c.StaysOn);
    EXPECT_EQ(Listen().Item()->isChecked(), c.StaysOn);
    EXPECT_EQ(Window()->height(), c.StaysOn ? 237 + TTuneMeter::PanelHeight : 237);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ListenStartFails,
    ::testing::Values(
        StartFailure{"NoServer", {TError::NoServer}, "", "", "звуковой сервер не запущен", false},
        StartFailure{"NotAnswering", {TError::NotAnswering}, "", "", "не отвечает", false},
        StartFailure{"Refused", {TError::Refused}, "", "", "не разрешил запись", false},
        StartFailure{"NoSource", {TError::NoSource}, "", "", "нет ни одного микрофона", false},
        StartFailure{"RememberedGone",
                     {TError::SourceGone, TError::None},
                     "usb-mic",
                     "",
                     "Вход «usb-mic» не найден; слушаю вход по умолчанию «default.monitor "
                     "(описание)»",
                     true},
        StartFailure{"RememberedGoneAndNoOther",
                     {TError::SourceGone, TError::NoSource},
                     "usb-mic",
                     "",
                     "нет ни одного микрофона",
                     false},
        StartFailure{"RememberedGoneByItsDescription",
                     {TError::SourceGone, TError::None},
                     "alsa_input.usb-0d8c",
                     "USB-микрофон",
                     "Вход «USB-микрофон» не найден",
                     true}),
    [](const auto& row) { return row.param.Name; });

// Error is what the device reports as the reason it stopped, and Restarts the results of the
// starts that follow. An empty Restarts scripts none: a start made anyway would succeed and break
// StaysOn.
struct RunFailure {
    const char* Name;
    TError Error;
    std::deque<TError> Restarts;
    const char* Message;
    bool StaysOn;
};

class ListenRunFails : public ListenWindow, public ::testing::WithParamInterface<RunFailure> {};

TEST_P(ListenRunFails, OneMessage) {
    const RunFailure& c = GetParam();
    TurnOn();
    // Set on the device, which exists by now. Both this and the reason have to be in place before
    // the event that makes the window ask for them.
    Capture->StartResults = c.Restarts;
    Capture->FailedWith = c.Error;
    Capture->Happen(TEvent::Failed);
    Settle();
    ASSERT_EQ(Form->Errors.size(), 1) << Form->Errors.join("\n").toStdString();
    EXPECT_TRUE(Form->Errors[0].contains(QString::fromUtf8(c.Message)))
        << Form->Errors[0].toStdString();
    EXPECT_EQ(Listen().On(), c.StaysOn);
    EXPECT_EQ(Window()->height(), c.StaysOn ? 237 + TTuneMeter::PanelHeight : 237);
    // Another string button still plays.
    Form->Form->Button2Click();
    EXPECT_EQ(LineColour(2), clRed);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ListenRunFails,
    ::testing::Values(
        RunFailure{"ServerGone", TError::ServerGone, {}, "завершил работу", false},
        RunFailure{
            "SourceGone", TError::SourceGone, {TError::None}, "слушаю вход по умолчанию", true},
        RunFailure{"SourceGoneNoOther",
                   TError::SourceGone,
                   {TError::NoSource},
                   "нет ни одного микрофона",
                   false}),
    [](const auto& row) { return row.param.Name; });

TEST_F(ListenWindow, ASuspendedSourceIsShownAndComesBack) {
    TurnOn();
    Capture->Happen(TEvent::Suspended);
    Settle();
    EXPECT_EQ(Face().Note, "Вход приостановлен");
    EXPECT_TRUE(Form->Errors.isEmpty());
    Capture->Happen(TEvent::Resumed);
    // The resumption itself sends no reading, so it takes new sound to bring a note back to the
    // meter.
    Hear(196.0, 0.2);
    EXPECT_EQ(Face().Note, "G3");
}

// A frozen server holds each of the device's calls up to its deadline; the window's thread
// does not wait for them: the device gives up only if the window held the test up.
TEST_F(ListenWindow, AFrozenServerHoldsNeitherTheShortcutNorTheSourcesMenu) {
    FrozenFromTheStart = true;
    NextStarts = {TError::NotAnswering};
    Listen().Item()->trigger();
    // The item shows the user's wish at once, while On waits for the server's answer.
    EXPECT_TRUE(Listen().Item()->isChecked());
    EXPECT_FALSE(Listen().On());
    QMenu& menu = *Listen().SourceMenu();
    // Asks for the list while the start is still held, so the menu has only a disabled placeholder
    // to show.
    menu.aboutToShow();
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Поиск входов…");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
    // A call made on the window's own thread would have blocked the trigger or the menu for its
    // full second and been counted here.
    EXPECT_EQ(Capture->GaveUp(), 0) << "the window's thread waited for the server";
    Capture->Release();
    Settle();
    EXPECT_EQ(Capture->GaveUp(), 0);
    ASSERT_EQ(Form->Errors.size(), 1) << Form->Errors.join("\n").toStdString();
    EXPECT_TRUE(Form->Errors[0].contains("не отвечает")) << Form->Errors[0].toStdString();
    EXPECT_FALSE(Listen().Item()->isChecked());
    EXPECT_FALSE(Listen().On());
    EXPECT_EQ(Window()->height(), 237);
    // The list came after all: the submenu shows it.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[1]->text(), "Линейный вход");
}

// No list at all: the submenu says why, and the next opening asks again.
TEST_F(ListenWindow, TheSourcesMenuSaysWhenTheListDoesNotCome) {
    QMenu& menu = *Listen().SourceMenu();
    // Fetches a good list of two first, so that the failed listing below has something to replace.
    menu.aboutToShow();
    Settle();
    ASSERT_EQ(menu.actions().size(), 2);
    Capture->SourceList.clear();
    Capture->SourcesError = TError::NotAnswering;
    menu.aboutToShow();
    // Meanwhile, the list last known.
    EXPECT_EQ(menu.actions().size(), 2);
    Settle();
    // The old entries must give way to a single disabled one that carries the reason.
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Слушать нельзя: звуковой сервер не отвечает");
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
}

// Every opening lists anew; what the last one made goes.
TEST_F(ListenWindow, OpeningTheSourcesMenuLeavesNothingBehind) {
    QMenu& menu = *Listen().SourceMenu();
    for (int i = 0; i < 20; ++i) {
        // Each round makes the menu list its sources again. Anything not removed would pile up
        // twentyfold.
        menu.aboutToShow();
        Settle();
    }
    EXPECT_LE(menu.findChildren<QActionGroup*>().size(), 1);
    // The search also finds the menu's own action, which belongs to no source and is left out of
    // the count.
    const QList<QAction*> made = menu.findChildren<QAction*>();
    EXPECT_EQ(std::count_if(made.begin(), made.end(),
                            [&](QAction* item) { return item != menu.menuAction(); }),
              2);
    // Still one choice at a time.
    menu.actions()[1]->trigger();
    Settle();
    menu.aboutToShow();
    Settle();
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_FALSE(menu.actions()[0]->isChecked());
    EXPECT_TRUE(menu.actions()[1]->isChecked());
    menu.actions()[0]->trigger();
    EXPECT_TRUE(menu.actions()[0]->isChecked());
    EXPECT_FALSE(menu.actions()[1]->isChecked());
}

// Turned off while the start is under way: the panel never shows and the device is stopped.
TEST_F(ListenWindow, OffBeforeTheServerAnswers) {
    FrozenFromTheStart = true;
    Listen().Item()->trigger();
    // The second trigger comes while the first start is still held by the frozen device.
    Listen().Item()->trigger();
    EXPECT_FALSE(Listen().Item()->isChecked());
    Capture->Release();
    Settle();
    EXPECT_FALSE(Listen().On());
    EXPECT_FALSE(Listen().Item()->isChecked());
    // The held start succeeds after the release and sets Running, so this is false only if the
    // window then stops the device it no longer wants.
    EXPECT_FALSE(Capture->Running);
    EXPECT_EQ(Window()->height(), 237);
    EXPECT_TRUE(Form->Errors.isEmpty());
}

// Listening kept on, from a source chosen: a fault at start or while listening turns it off
// or moves it for now, and changes nothing kept.
struct KeptCase {
    const char* Name;
    std::deque<TError> Starts;  // at start
    TError Fails;               // then while listening, if not None
    std::deque<TError> Restarts;
};

class ListenKept : public ListenWindow, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(ListenKept, AFaultChangesNoSetting) {
    const KeptCase& c = GetParam();
    // Written directly and before the form is made, as an earlier run of the program would have
    // left them.
    QSettings().setValue("Listening/On", true);
    QSettings().setValue("Listening/Source", "usb-mic");
    QSettings().setValue("Listening/SourceDescription", "USB-микрофон");
    NextStarts = c.Starts;
    MakeForm();
    QSettings settings;
    Listen().Restore(settings);
    Settle();
    if (c.Fails != TError::None) {
        ASSERT_TRUE(Listen().On());
        Capture->StartResults = c.Restarts;
        Capture->FailedWith = c.Fails;
        Capture->Happen(TEvent::Failed);
        Settle();
    }
    EXPECT_EQ(Form->Errors.size(), 1) << Form->Errors.join("\n").toStdString();
    EXPECT_TRUE(QSettings().value("Listening/On").toBool());
    // Holds even where listening moved to the default input: the fallback is for this run and must
    // not replace the user's choice.
    EXPECT_EQ(QSettings().value("Listening/Source").toString(), "usb-mic");
    EXPECT_EQ(QSettings().value("Listening/SourceDescription").toString(), "USB-микрофон");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ListenKept,
    ::testing::Values(
        KeptCase{"FrozenAtStart", {TError::NotAnswering}, TError::None, {}},
        KeptCase{"GoneAtStart", {TError::NoServer}, TError::None, {}},
        KeptCase{"SourceMissingAtStart", {TError::SourceGone, TError::None}, TError::None, {}},
        KeptCase{"DiesWhileListening", {TError::None}, TError::ServerGone, {}},
        KeptCase{"SourceGoesWhileListening", {TError::None}, TError::SourceGone, {TError::None}},
        KeptCase{
            "SourceGoesAndNoOther", {TError::None}, TError::SourceGone, {TError::NotAnswering}}),
    [](const auto& row) { return row.param.Name; });

// A kept name of a megabyte and a description of two with newlines: one short message.
TEST_F(ListenWindow, AHugeKeptSourceIsQuotedShort) {
    QSettings().setValue("Listening/On", true);
    QSettings().setValue("Listening/Source", QString(1'000'000, u'n'));
    QSettings().setValue("Listening/SourceDescription", QString(2'000'000, u'\n'));
    NextStarts = {TError::SourceGone, TError::None};
    MakeForm();
    QSettings settings;
    Listen().Restore(settings);
    Settle();
    ASSERT_EQ(Form->Errors.size(), 1);
    // The text quotes a source kept with two million characters, so a length under 200 shows that
    // the quotation was cut.
    EXPECT_LT(Form->Errors[0].size(), 200);
    EXPECT_FALSE(Form->Errors[0].contains(u'\n'));
    EXPECT_TRUE(Listen().On());
}

// The user's own turn is kept; one that fails keeps what was.
TEST_F(ListenWindow, TheUsersTurnIsKeptOnceItTakes) {
    // One result for two starts: the first trigger fails, the next finds the script empty and
    // succeeds.
    NextStarts = {TError::NotAnswering};
    MakeForm();
    Listen().Item()->trigger();
    Settle();
    // The key must be missing, not false: a turn that failed writes nothing.
    EXPECT_FALSE(QSettings().contains("Listening/On"));
    Listen().Item()->trigger();
    Settle();
    EXPECT_TRUE(QSettings().value("Listening/On").toBool());
    Listen().Item()->trigger();
    Settle();
    EXPECT_FALSE(QSettings().value("Listening/On").toBool());
}

// A frozen server sends no more readings, and no event: the last reading must not stay up.
TEST_F(ListenWindow, AnInputThatStopsAnsweringIsSaidAndShowsNoReading) {
    // Shortened before listening starts, so the test need not sit through the usual limit.
    Listen().QuietLimit = std::chrono::milliseconds(300);
    TurnOn();
    Hear(110.0, 0.7);
    ASSERT_TRUE(Face().InTune);
    // No event and no reading is sent here. The change has to come from the window noticing by
    // itself that the readings stopped.
    ASSERT_TRUE(WaitFor([&] { return Face().Note == "Вход не отвечает"; }, 2s))
        << Face().Note.toStdString();
    EXPECT_FALSE(Face().InTune);
    EXPECT_FALSE(Face().NeedleCents.has_value());
    EXPECT_TRUE(Face().Cents.isEmpty());
    EXPECT_EQ(LineColour(5), clAqua);
    // A screen reader hears it too, within its usual pace.
    QWidget* meter = Listen().Meter()->Widget();
    EXPECT_TRUE(
        WaitFor([&] { return meter->accessibleDescription().startsWith("Вход не отвечает"); }, 1s))
        << meter->accessibleDescription().toStdString();
    EXPECT_TRUE(Form->Errors.isEmpty());
    EXPECT_TRUE(Listen().On());

    // Readings again: shown again.
    Hear(110.0, 0.2);
    EXPECT_EQ(Face().Note, "A2");
    EXPECT_TRUE(Face().InTune);

    // The program's own tone is said before a silent input: the user hears it sound.
    ASSERT_TRUE(WaitFor([&] { return Face().Note == "Вход не отвечает"; }, 2s));
    // Tells the listening directly that string 6 sounds, without playing it. The note is checked
    // with no Settle between, so it has to change within the call.
    Listen().ReferenceStarted(6);
    EXPECT_EQ(Face().Note, "Звучит эталон");
}

// A recording's first sound may come late; until then the meter says only that it hears
// nothing.
TEST_F(ListenWindow, AFirstReadingThatIsLateIsNoSilentInput) {
    Listen().QuietLimit = std::chrono::milliseconds(100);
    TurnOn();
    // Four times QuietLimit passes without a word about a silent input, since no reading has come
    // yet and the wait for the first has a limit of its own.
    Pause(400ms);
    EXPECT_EQ(Face().Note, "Не слышно");
    // With that other limit shortened too, a fresh start that brings no reading must be reported.
    Listen().FirstQuietLimit = std::chrono::milliseconds(100);
    Listen().SetOn(false);
    TurnOn();
    EXPECT_TRUE(WaitFor([&] { return Face().Note == "Вход не отвечает"; }, 2s));
}

// A suspended source is not one that does not answer.
TEST_F(ListenWindow, ASuspendedSourceIsNotSaidToBeSilentOnTheServersPart) {
    Listen().QuietLimit = std::chrono::milliseconds(100);
    TurnOn();
    Capture->Happen(TEvent::Suspended);
    Settle();
    // Four times the limit with no readings: the suspension, already known, must keep its place on
    // the meter.
    Pause(400ms);
    EXPECT_EQ(Face().Note, "Вход приостановлен");
}

}  // namespace
