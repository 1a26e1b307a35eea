#include "tests/window/WindowFixture.h"
#include "ui/components/TApplication.h"
#include "ui/components/TTimer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// A timer on the real event loop that records when it ticks, in ms since Start.
class TimerRules : public ::testing::Test {
protected:
    TimerRules() {
        Clock.start();
        Timer.OnTimer = [this] { Ticks.push_back(Clock.elapsed()); };
        Timer.SetEnabled(false);
    }
    void Start(unsigned ms) {
        Timer.SetInterval(ms);
        Timer.SetEnabled(true);
    }
    QElapsedTimer Clock;
    std::vector<qint64> Ticks;
    TTimer Timer;
};

TEST_F(TimerRules, TicksAtItsIntervalWhileEnabled) {
    Start(50);
    WindowFixture::Wait(1000);
    // At most one tick per interval; on a loaded machine possibly fewer.
    EXPECT_GE(Ticks.size(), 4u);
    EXPECT_LE(Ticks.size(), 21u);
    ASSERT_FALSE(Ticks.empty());
    EXPECT_GE(Ticks.front(), 49);
}

TEST_F(TimerRules, SwitchingOnStartsAFullIntervalLater) {
    Timer.SetInterval(300);
    WindowFixture::Wait(100);
    EXPECT_TRUE(Ticks.empty());
    const qint64 on = Clock.elapsed();
    Timer.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    EXPECT_GE(Ticks.front() - on, 299);
}

TEST_F(TimerRules, EnablingARunningTimerDoesNotRestartIt) {
    Start(1000);
    WindowFixture::Wait(500);
    Timer.SetEnabled(true);  // already on: changes nothing
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    // A restart would put the first tick at 1500 ms or later.
    EXPECT_LT(Ticks.front(), 1450);
}

TEST_F(TimerRules, SettingTheSameIntervalDoesNotRestartIt) {
    Start(1000);
    WindowFixture::Wait(500);
    Timer.SetInterval(1000);
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    EXPECT_LT(Ticks.front(), 1450);
}

TEST_F(TimerRules, SwitchedOffItStaysQuietAndOnAgainItCountsAfresh) {
    Start(600);
    WindowFixture::Wait(400);
    Timer.SetEnabled(false);
    WindowFixture::Wait(600);
    EXPECT_TRUE(Ticks.empty());
    const qint64 on = Clock.elapsed();
    Timer.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    EXPECT_GE(Ticks.front() - on, 599);
}

TEST_F(TimerRules, TicksDueWhileTheThreadIsBusyMergeIntoOne) {
    qint64 busyEnd = -1;
    Timer.OnTimer = [&] {
        Ticks.push_back(Clock.elapsed());
        if (Ticks.size() == 1) {
            QThread::msleep(300);  // 30 intervals fall due meanwhile
            busyEnd = Clock.elapsed();
        }
    };
    Start(10);
    ASSERT_TRUE(WaitFor([&] { return Ticks.size() >= 4; }, 10000));
    Timer.SetEnabled(false);
    // Queued ticks would arrive back to back; merged, at most one comes at once and the
    // rest keep their interval.
    int soon = 0;
    for (const qint64 t : Ticks) {
        if (t > busyEnd && t < busyEnd + 8) {
            ++soon;
        }
    }
    EXPECT_LE(soon, 1);
    EXPECT_GE(Ticks[3] - busyEnd, 18);
}

// A handler that tells when its next tick has work.
class ToldTimer : public TimerRules {
protected:
    ToldTimer() { Timer.WakeIn(TTimer::Never); }
};

TEST_F(ToldTimer, NeverWakesWhileToldItsTicksWouldDoNothing) {
    Start(10);
    EXPECT_FALSE(Timer.Waking());
    WindowFixture::Wait(300);
    EXPECT_TRUE(Ticks.empty());
    Timer.WakeIn(TTimer::Duration::zero());
    EXPECT_TRUE(Timer.Waking());
    EXPECT_TRUE(WaitFor([&] { return Ticks.size() >= 3; }, 10000));
}

TEST_F(ToldTimer, ReleasedLongAfterItsLastTickItWaitsOneInterval) {
    Start(300);
    WindowFixture::Wait(450);
    const qint64 released = Clock.elapsed();
    Timer.WakeIn(TTimer::Duration::zero());
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    // Not at once, as the held-back ticks would have been, but one interval on.
    EXPECT_GE(Ticks.front() - released, 299);
}

TEST_F(ToldTimer, TicksAtTheTimeToldNotOnItsInterval) {
    // Told before it starts: the first tick at 250 ms, not at 100 or 200 ms, nor at 300 ms
    // where its interval would put the next.
    Timer.WakeIn(std::chrono::milliseconds(250));
    Start(100);
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    EXPECT_GE(Ticks.front(), 249);
    EXPECT_LT(Ticks.front(), 290);
    // Then on its interval from there: at 350 ms, not at 300. Counted from the time told, not
    // from the first tick's arrival, which a loaded machine may deliver a few ms late.
    ASSERT_TRUE(WaitFor([&] { return Ticks.size() >= 2; }, 10000));
    EXPECT_GE(Ticks[1], 349);
}

TEST_F(ToldTimer, TicksSoonerThanItsIntervalWhenToldSo) {
    Start(1000);
    WindowFixture::Wait(100);
    const qint64 told = Clock.elapsed();
    Timer.WakeIn(std::chrono::milliseconds(30));
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    EXPECT_GE(Ticks.front() - told, 29);
    EXPECT_LT(Ticks.front(), 900) << "the interval's tick, not the one told";
}

TEST_F(ToldTimer, AnEstimateRepeatedWithoutChangeStillGetsItsTick) {
    // As a tracker says while the sound has stalled: the next change is always 100 ms
    // away, told again on every other event meanwhile; that must not put the tick off.
    Timer.OnTimer = [this] {
        Ticks.push_back(Clock.elapsed());
        Timer.WakeIn(std::chrono::milliseconds(100));
    };
    Timer.WakeIn(std::chrono::milliseconds(100));
    QTimer other;
    QObject::connect(&other, &QTimer::timeout,
                     [this] { Timer.WakeIn(std::chrono::milliseconds(100)); });
    other.start(20);
    Start(10);
    EXPECT_TRUE(WaitFor([&] { return Ticks.size() >= 3; }, 10000));
}

TEST_F(ToldTimer, ALaterTimeToldBeforeTheTickDoesNotPutItOff) {
    Timer.WakeIn(std::chrono::milliseconds(100));
    Start(10);
    Timer.WakeIn(TTimer::Never);  // brought forward only, until the next tick
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    EXPECT_LT(Ticks.front(), 1000);
}

TEST(TimerWithoutHandler, DoesNotRunUntilSetAgainOnceBound) {
    TTimer timer;
    timer.SetInterval(10);
    EXPECT_TRUE(timer.Enabled());
    int ticks = 0;
    WindowFixture::Wait(100);
    timer.OnTimer = [&] { ++ticks; };
    WindowFixture::Wait(100);
    EXPECT_EQ(ticks, 0) << "a timer started without OnTimer";
    timer.SetInterval(20);
    EXPECT_TRUE(WaitFor([&] { return ticks > 0; }, 10000));
}

TEST(WindowTimers, Timer1AndTimer2TickOnTheEventLoopAndTimer3StaysOff) {
    auto device = std::make_unique<ScriptedSoundDevice>();
    device->Files["1st.wav"] = 100;
    ScriptedSoundDevice* scripted = device.get();
    TForm1 form(std::move(device));
    form.Button1->OnClick();
    ASSERT_TRUE(scripted->IsPlaying());
    scripted->Finish();
    // The tone tracker sees the end on its own tick.
    EXPECT_TRUE(WaitFor([&] { return !form.MediaPlayer1->DeviceOpen(); }, 10000));
    EXPECT_FALSE(form.Timer3->Enabled());
}

TEST(WindowTimers, AnIdleWindowWakesForNoTimer) {
    auto device = std::make_unique<ScriptedSoundDevice>();
    device->Files["1st.wav"] = 100;
    ScriptedSoundDevice* scripted = device.get();
    TForm1 form(std::move(device));
    const auto waking = [&] {
        return std::vector<bool>{form.Timer1->Waking(), form.Timer2->Waking(),
                                 form.Timer3->Waking()};
    };
    WindowFixture::Wait(50);
    EXPECT_EQ(waking(), (std::vector<bool>{false, false, false}));

    // A tone: the tracker follows it (a scripted device cannot tell when to look next).
    Application->Dispatch(form.Button1->OnClick);
    EXPECT_EQ(waking(), (std::vector<bool>{true, false, false}));
    scripted->Finish();
    ASSERT_TRUE(WaitFor([&] { return !form.MediaPlayer1->DeviceOpen(); }, 10000));
    WindowFixture::Wait(50);
    EXPECT_EQ(waking(), (std::vector<bool>{false, false, false}));

    // The repeat box after a tone: the pause counts.
    form.CheckBox1->SetChecked(true);
    EXPECT_EQ(waking(), (std::vector<bool>{false, true, false}));
    // Unchecked: after the one tick it had been granted, the pause timer sleeps again.
    form.CheckBox1->SetChecked(false);
    WindowFixture::Wait(120);
    EXPECT_EQ(waking(), (std::vector<bool>{false, false, false}));
}

TEST(WindowTimers, NoTimerWakesWhileAToneWaitsForItsFileAndStream) {
    auto device = std::make_unique<ScriptedSoundDevice>();
    device->Files["1st.wav"] = 100;
    device->Slow = true;
    ScriptedSoundDevice* scripted = device.get();
    TForm1 form(std::move(device));
    const auto waking = [&] {
        return std::vector<bool>{form.Timer1->Waking(), form.Timer2->Waking(),
                                 form.Timer3->Waking()};
    };
    Application->Dispatch(form.Button1->OnClick);
    WindowFixture::Wait(100);  // the one tick granted before the open came goes by
    EXPECT_TRUE(form.MediaPlayer1->Opening());
    EXPECT_EQ(waking(), (std::vector<bool>{false, false, false}));
    // The player's notice: the tracker follows the tone.
    scripted->LetOpensGo();
    ASSERT_TRUE(WaitFor([&] { return !form.MediaPlayer1->Opening(); }, 10000));
    EXPECT_EQ(waking(), (std::vector<bool>{true, false, false}));
}

}  // namespace
