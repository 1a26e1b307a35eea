/*
 * Tests the run through all six strings, started and stopped by Button7. While it lasts, Timer3
 * does the work alone: Timer1 and Timer2 are off and the string buttons are locked. RunStep goes
 * from 1 to 6 and plays string 7 minus the step; the tick that ends a tone advances the step, and
 * a later tick opens the next file. After string 1 the repeat box decides between step 1 again and
 * the idle window. With its starting tick each string takes ToneMs + 10 ms, which the Run calls
 * below are built from.
 */
#include "tests/playback/TunerFixture.h"

namespace {

class StringRun : public TunerFixture {
protected:
    // The same button stops a run that is under way, so this starts one only from the idle window.
    void StartRun() { Click(*Form->Button7); }

    // The window as it is with no run under way.
    void ExpectIdle() {
        // The bar's colour is left out because it differs: aqua if no tone has sounded yet, lime
        // after one. The cleared string and file name are what keep the repeat pause from
        // replaying anything.
        EXPECT_EQ(Tuner().RunStep, 0);
        EXPECT_EQ(Tuner().Playing, 0);
        EXPECT_EQ(Tuner().CurrentString, 0);
        EXPECT_EQ(RedLine(), 0);
        EXPECT_EQ(Form->Gauge1->Progress(), 0);
        EXPECT_EQ(Form->Button7->Caption(), "Все");
        EXPECT_TRUE(StringButtonsEnabled());
        EXPECT_TRUE(Form->Timer1->Enabled());
        EXPECT_TRUE(Form->Timer2->Enabled());
        EXPECT_FALSE(Form->Timer3->Enabled());
        EXPECT_FALSE(Form->MediaPlayer1->DeviceOpen());
        EXPECT_TRUE(Form->MediaPlayer1->FileName().isEmpty());
    }

    // Steps until the run's step changes, returning the ticks it took.
    int RunUntilStepChanges() {
        const int step = Tuner().RunStep;
        int ticks = 0;
        // A tone needs 40 ticks; the cap turns a stuck run into a failed expectation instead of an
        // endless loop.
        while (Tuner().RunStep == step && ticks < 1000) {
            Step();
            ++ticks;
        }
        return ticks;
    }

    // The strings opened, in order.
    QStringList Opened() const { return Device->Calls.filter("Open "); }
};

TEST_F(StringRun, StartLocksTheStringButtonsAndWaitsForTheFirstTick) {
    // Gives the start something to clear, so the 0 expected below means something.
    Form->Gauge1->SetProgress(30);
    StartRun();
    EXPECT_EQ(View(), (TunerView{0, 0, 1, 0, 0, clAqua, 0}));
    EXPECT_FALSE(StringButtonsEnabled());
    EXPECT_EQ(Form->Button7->Caption(), "Стоп");
    EXPECT_FALSE(Form->Timer1->Enabled());
    EXPECT_FALSE(Form->Timer2->Enabled());
    EXPECT_TRUE(Form->Timer3->Enabled());
    EXPECT_TRUE(Form->CheckBox1->Enabled());
    EXPECT_TRUE(Device->Calls.isEmpty());
    Step();
    EXPECT_EQ(View(), (TunerView{1, 6, 1, 0, 1, clLime, 0}));
    // A string button does nothing while it is locked.
    ClickString(2);
    EXPECT_EQ(Tuner().CurrentString, 6);
}

TEST_F(StringRun, PlaysStringsSixToOneWithOneTickBetweenThenFinishes) {
    StartRun();
    Step();
    for (int string = 6; string >= 1; --string) {
        SCOPED_TRACE(string);
        // The tick that starts a step shows the new tone's progress: 0.
        EXPECT_EQ(View(), (TunerView{1, string, 7 - string, 0, 7 - string, clLime, 0}));
        const int ticks = RunUntilStepChanges();
        // The starting tick has already been taken, so 400 ms leaves exactly 40.
        EXPECT_EQ(ticks, ToneMs / 10);
        if (string > 1) {
            // The tick that sees a tone end only closes it; the next starts a tick later.
            EXPECT_EQ(View(), (TunerView{0, string, 8 - string, 0, 0, clLime, 0}));
            Step();
        }
    }
    EXPECT_EQ(Opened(), (QStringList{"Open 6th.wav", "Open 5th.wav", "Open 4th.wav", "Open 3rd.wav",
                                     "Open 2nd.wav", "Open 1st.wav"}));
    ExpectIdle();
    EXPECT_EQ(Form->Gauge1->ForeColor(), clLime);
}

TEST_F(StringRun, LoopsWhenTheBoxIsCheckedAsStringOneEnds) {
    StartRun();
    Run(10 + 5 * (ToneMs + 10));  // strings 6 to 2 done, string 1 sounding
    ASSERT_EQ(Tuner().CurrentString, 1);
    SetRepeat(true);
    RunUntilStepChanges();
    // The step is back at 1 but the current string is still 1, until the next tick opens string 6.
    EXPECT_EQ(View(), (TunerView{0, 1, 1, 0, 0, clLime, 0}));
    EXPECT_EQ(Form->Button7->Caption(), "Стоп");
    EXPECT_FALSE(StringButtonsEnabled());
    Step();
    EXPECT_EQ(View(), (TunerView{1, 6, 1, 0, 1, clLime, 0}));
}

TEST_F(StringRun, ABoxClearedDuringALoopingRunLetsItFinish) {
    SetRepeat(true);
    StartRun();
    Run(2 * 6 * (ToneMs + 10));  // twice round
    // After 4920 ms the second round has just closed string 1, so the box is cleared before the
    // third begins.
    EXPECT_EQ(Tuner().RunStep, 1);
    SetRepeat(false);
    Run(6 * (ToneMs + 10));
    ExpectIdle();
    // Three rounds of six: clearing the box does not cut the current round short.
    EXPECT_EQ(Opened().size(), 18);
}

TEST_F(StringRun, StartCutsOffASoundingToneAndThePause) {
    SetRepeat(true);
    ClickString(4);
    Run(200);
    StartRun();
    EXPECT_FALSE(Device->IsOpen());
    // String 4 stays current until the first run tick replaces it.
    EXPECT_EQ(View(), (TunerView{0, 4, 1, 0, 0, clLime, 0}));
    Step();
    EXPECT_EQ(Tuner().CurrentString, 6);

    // During the repeat pause: the red bar stops, lime with string 6.
    Click(*Form->Button7);
    ClickString(4);
    RunUntilToneEnds();
    Run(500);
    ASSERT_EQ(Form->Gauge1->ForeColor(), clRed);
    StartRun();
    EXPECT_FALSE(Form->Timer2->Enabled());
    Step();
    EXPECT_EQ(View(), (TunerView{1, 6, 1, 0, 1, clLime, 0}));
}

// The states a stop can find the run in.
enum class RunState { Starting, Sounding, Gap, AfterLoop };
void PrintTo(RunState state, std::ostream* out) {
    // Indexed by the enumerator's value, so the names must keep the order of RunState.
    static const char* const Names[] = {"starting", "sounding", "gap", "after a loop"};
    *out << Names[static_cast<int>(state)];
}

class StopTheRun : public StringRun, public ::testing::WithParamInterface<RunState> {};

TEST_P(StopTheRun, EndsAtOnceAndRestoresTheIdleWindow) {
    // Only this case loops; in the others the box is clear.
    SetRepeat(GetParam() == RunState::AfterLoop);
    StartRun();
    switch (GetParam()) {
        case RunState::Starting:
            break;
        case RunState::Sounding:
            // String 4 starts at 830 ms, so the stop comes 100 ms into its tone.
            Run(10 + 2 * (ToneMs + 10) + 100);
            ASSERT_TRUE(Device->IsPlaying());
            break;
        case RunState::Gap:
            Step();
            RunUntilStepChanges();
            ASSERT_EQ(Tuner().Playing, 0);
            break;
        case RunState::AfterLoop:
            // Six full strings end in the gap before the second round, with no tone open.
            Run(6 * (ToneMs + 10));
            ASSERT_EQ(Tuner().RunStep, 1);
            ASSERT_EQ(Tuner().Playing, 0);
            break;
    }
    // Read before the click, which closes the player. An open tone is stopped and then closed,
    // whereas one that ends by itself is only closed; in a gap the player gets no call.
    const bool sounding = Device->IsOpen();
    Device->ClearLog();
    Click(*Form->Button7);
    ExpectIdle();
    EXPECT_FALSE(Device->IsPlaying());
    EXPECT_EQ(Device->Calls, sounding ? (QStringList{"Stop", "Close"}) : QStringList{});
    Device->ClearLog();
    // Longer than the 2.5 s pause, so a replay would show, above all after a loop, where the box
    // is still checked.
    Run(3000);
    EXPECT_TRUE(Device->Calls.isEmpty()) << "repeat mode has nothing to replay after a run";
    EXPECT_TRUE(Errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(States, StopTheRun,
                         ::testing::Values(RunState::Starting, RunState::Sounding, RunState::Gap,
                                           RunState::AfterLoop));

TEST_F(StringRun, AfterARunTheRepeatWaitsForAStringButton) {
    SetRepeat(false);
    StartRun();
    Run(6 * (ToneMs + 10) + 10);
    ExpectIdle();
    SetRepeat(true);
    Device->ClearLog();
    Run(5000);
    EXPECT_TRUE(Device->Calls.isEmpty());
    ClickString(3);
    RunUntilToneEnds();
    // The longest the pause can take, so the replay has begun and its 400 ms tone is still
    // sounding.
    Run(2500);
    EXPECT_EQ(Device->OpenFile(), "3rd.wav");
    EXPECT_EQ(Tuner().Playing, 1);
}

TEST_F(StringRun, AStepWithoutSamplesEndsInTheTickThatStartsIt) {
    Device->Files["5th.wav"] = 0;
    StartRun();
    Step();
    RunUntilStepChanges();  // string 6 ends
    Step();                 // string 5 starts and ends at once
    // The step has already moved from 2 to 3 although string 5 is still the current one.
    EXPECT_EQ(View(), (TunerView{0, 5, 3, 0, 0, clLime, 0}));
    Step();
    EXPECT_EQ(Tuner().CurrentString, 4);
    EXPECT_EQ(Tuner().Playing, 1);
}

TEST_F(StringRun, ClickingTheBoxDuringARunEmptiesTheGaugeUntilTheNextTick) {
    StartRun();
    // The first 10 ms go to the starting tick, which leaves 200 of 400 ms played.
    Run(210);
    ASSERT_EQ(Form->Gauge1->Progress(), 50);
    SetRepeat(true);
    EXPECT_EQ(Form->Gauge1->Progress(), 0);
    Step();
    EXPECT_EQ(Form->Gauge1->Progress(), 52);
}

}  // namespace
