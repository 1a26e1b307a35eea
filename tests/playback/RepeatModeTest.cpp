/*
 * Drives the window through the repeat pause: with the box checked, a tone's end starts a red bar
 * that fills over 50 ticks of Timer2 and then replays the current string. Tests either fire Timer2
 * directly, to count pause ticks exactly, or let simulated time run in 10 ms steps. Each then
 * compares the whole visible state and the log of player calls.
 */
#include "tests/playback/TunerFixture.h"

namespace {

using RepeatMode = TunerFixture;

// A tone of string 3 has just ended with the repeat box checked.
class RepeatPause : public TunerFixture {
protected:
    void SetUp() override {
        SetRepeat(true);
        ClickString(3);
        RunUntilToneEnds();
        ASSERT_EQ(Tuner().PauseTicks, 0);
        // Drops the first tone's own calls, so the log holds only what the pause and replays do.
        Device->ClearLog();
    }
    void TickPause(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            Tick(*Form->Timer2);
        }
    }
};

TEST_F(RepeatPause, FillsARedBarInStepsOfTwoThenReplaysTheSameFile) {
    for (int tick = 1; tick < 50; ++tick) {
        TickPause(1);
        // The view lists Playing, CurrentString, RunStep, PauseTicks, the red line, the bar's
        // colour and its fill.
        ASSERT_EQ(View(), (TunerView{0, 3, 0, tick, 0, clRed, 2 * tick})) << "tick " << tick;
    }
    EXPECT_TRUE(Device->Calls.isEmpty());
    TickPause(1);
    EXPECT_EQ(View(), (TunerView{1, 3, 0, 0, 4, clLime, 0}));
    EXPECT_EQ(Device->Calls, (QStringList{"Open 3rd.wav", "Play"}));
    EXPECT_EQ(Form->MediaPlayer1->FileName(), "3rd.wav");
}

TEST_F(RepeatPause, RepeatsWithoutEnd) {
    for (int round = 0; round < 3; ++round) {
        TickPause(50);
        ASSERT_EQ(Tuner().Playing, 1) << "round " << round;
        RunUntilToneEnds();
    }
    // Three, not four: SetUp cleared the opening of the first tone.
    EXPECT_EQ(Device->Calls.count("Open 3rd.wav"), 3);
}

TEST_F(RepeatPause, ReplaysAboutTwoAndAHalfSecondsAfterTheToneEnds) {
    int ms = 0;
    // The 5000 ms cap makes a replay that never comes fail below instead of hanging.
    while (Tuner().Playing == 0 && ms < 5000) {
        Step();
        ms += 10;
    }
    // The first pause tick comes up to 50 ms after the end, then 49 more every 50 ms.
    EXPECT_GT(ms, 2450);
    EXPECT_LE(ms, 2500);
}

TEST_F(RepeatPause, UncheckingTheBoxDropsThePauseAndKeepsTheGaugeRed) {
    TickPause(20);
    SetRepeat(false);
    EXPECT_EQ(View(), (TunerView{0, 3, 0, 0, 0, clRed, 0}));
    Run(5000);
    EXPECT_TRUE(Device->Calls.isEmpty());
    SetRepeat(true);
    TickPause(1);
    // Counting restarts at 1; the 20 ticks before the box was cleared are forgotten.
    EXPECT_EQ(View(), (TunerView{0, 3, 0, 1, 0, clRed, 2}));
}

TEST_F(RepeatPause, AStringButtonDropsThePauseAndBecomesTheRepeatedString) {
    TickPause(30);
    ClickString(5);
    // The fill of 60 is left from 30 pause ticks; only the colour changes at the click.
    EXPECT_EQ(View(), (TunerView{1, 5, 0, 0, 2, clLime, 60}));
    RunUntilToneEnds();
    TickPause(50);
    EXPECT_EQ(View(), (TunerView{1, 5, 0, 0, 2, clLime, 0}));
    EXPECT_EQ(Device->OpenFile(), "5th.wav");
}

TEST_F(RepeatMode, NothingHappensBeforeTheFirstTone) {
    SetRepeat(true);
    Run(5000);
    EXPECT_TRUE(Device->Calls.isEmpty());
    EXPECT_EQ(View(), (TunerView{0, 0, 0, 0, 0, clAqua, 0}));
}

TEST_F(RepeatMode, CheckingTheBoxLateStartsAFreshPause) {
    ClickString(4);
    RunUntilToneEnds();
    // Time spent with the box cleared must not count, so all 50 ticks are still needed afterwards.
    Run(3000);
    SetRepeat(true);
    EXPECT_EQ(Tuner().PauseTicks, 0);
    for (int i = 0; i < 49; ++i) {
        Tick(*Form->Timer2);
    }
    EXPECT_EQ(Tuner().Playing, 0);
    Tick(*Form->Timer2);
    EXPECT_EQ(Tuner().Playing, 1);
}

TEST_F(RepeatMode, ClickingTheBoxDuringAToneEmptiesTheGaugeUntilTheNextTick) {
    ClickString(2);
    Run(200);
    SetRepeat(true);
    EXPECT_EQ(View(), (TunerView{1, 2, 0, 0, 5, clLime, 0}));
    Run(10);
    // The tone kept sounding: 210 of 400 ms is 52.5, which rounds to the even 52.
    EXPECT_EQ(Form->Gauge1->Progress(), 52);
    SetRepeat(false);
    RunUntilToneEnds();
    Run(5000);
    EXPECT_EQ(Tuner().Playing, 0) << "no pause follows with the box cleared";
}

TEST_F(RepeatMode, TheBoxClickOnlyResetsThePauseAndTheGauge) {
    ClickString(6);
    Run(100);
    Device->ClearLog();
    SetRepeat(true);
    SetRepeat(false);
    EXPECT_TRUE(Device->Calls.isEmpty());
    EXPECT_EQ(View(), (TunerView{1, 6, 0, 0, 1, clLime, 0}));
}

}  // namespace
