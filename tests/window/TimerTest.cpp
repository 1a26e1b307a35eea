#include "components/TTimer.h"
#include "tests/window/WindowFixture.h"

#include <QElapsedTimer>
#include <QThread>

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

}  // namespace
