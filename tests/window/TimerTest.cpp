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

// A handler that says when its ticks would do nothing.
class HeldTimer : public TimerRules {
protected:
    HeldTimer() {
        Timer.IdleFor = [this] { return Idle; };
    }
    // What the handler's state now says, as a handler's event would change it.
    void Say(TTimer::Duration idle) {
        Idle = idle;
        Application->Dispatch([] {});
    }
    TTimer::Duration Idle = TTimer::Never;
};

TEST_F(HeldTimer, NeverWakesWhileItsTicksWouldDoNothing) {
    Start(10);
    EXPECT_FALSE(Timer.Waking());
    WindowFixture::Wait(300);
    EXPECT_TRUE(Ticks.empty());
    Say(TTimer::Duration::zero());
    EXPECT_TRUE(Timer.Waking());
    EXPECT_TRUE(WaitFor([&] { return Ticks.size() >= 3; }, 10000));
}

TEST_F(HeldTimer, TicksAgainOnItsOwnBeatNotFromTheRelease) {
    Start(300);
    WindowFixture::Wait(450);
    Say(TTimer::Duration::zero());
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    // The beat puts the first tick at 600 ms; counting from the release would put it at
    // 750 ms or later.
    EXPECT_GE(Ticks.front(), 599);
    EXPECT_LT(Ticks.front(), 740);
}

TEST_F(HeldTimer, SkipsTheTicksOfAnIdleSpanOnly) {
    // Idle until 250 ms from the start, however often it is asked.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    Timer.IdleFor = [until] {
        return std::max<TTimer::Duration>(TTimer::Duration::zero(),
                                          until - std::chrono::steady_clock::now());
    };
    Start(100);
    ASSERT_TRUE(WaitFor([&] { return !Ticks.empty(); }, 10000));
    // Ticks at 100 and 200 ms fall within the span; the next on the beat is at 300 ms.
    EXPECT_GE(Ticks.front(), 299);
    EXPECT_LT(Ticks.front(), 390);
}

TEST_F(HeldTimer, AnEstimateRepeatedWithoutChangeStillGetsItsTick) {
    // As a tracker says while the sound has stalled: the next change is always 100 ms
    // away. The thread waking meanwhile for other things must not put the tick off.
    Idle = std::chrono::milliseconds(100);
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [] { Application->Dispatch([] {}); });
    other.start(20);
    Start(10);
    EXPECT_TRUE(WaitFor([&] { return Ticks.size() >= 3; }, 10000));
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

}  // namespace
