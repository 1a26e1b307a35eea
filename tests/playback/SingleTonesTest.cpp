/*
 * Follows one tone at a time from a string button to its end, with the repeat box left alone. A
 * click opens and plays the string's file and marks its line; each Timer1 tick then tests for the
 * end and moves the gauge, and the tick that finds the end closes the player. The device's call
 * log and read counters show what the window asked of it, and are cleared before the stretch under
 * test.
 */
#include "tests/playback/TunerFixture.h"

namespace {

using SingleTones = TunerFixture;

TEST_F(SingleTones, IdleTicksMakeNoCallOnThePlayer) {
    EXPECT_EQ(View(), (TunerView{0, 0, 0, 0, 0, clAqua, 0}));
    Run(2000);
    EXPECT_TRUE(Device->Calls.isEmpty()) << Device->Calls.join(", ").toStdString();
    EXPECT_EQ(Device->PositionReads + Device->LengthReads, 0);
}

class EachStringButton : public TunerFixture, public ::testing::WithParamInterface<int> {};

TEST_P(EachStringButton, StartsItsToneAndMarksItsLine) {
    const int n = GetParam();
    // The empty first entry lets the string number serve as the index.
    static const char* const Files[] = {"",        "1st.wav", "2nd.wav", "3rd.wav",
                                        "4th.wav", "5th.wav", "6th.wav"};
    ClickString(n);
    EXPECT_EQ(View(), (TunerView{1, n, 0, 0, 7 - n, clLime, 0}));
    EXPECT_EQ(Form->MediaPlayer1->FileName(), QString::fromUtf8(Files[n]));
    EXPECT_EQ(Device->Calls, (QStringList{QStringLiteral("Open ") + Files[n], "Play"}));
    EXPECT_TRUE(Device->IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(Strings, EachStringButton, ::testing::Range(1, 7));

TEST_F(SingleTones, GaugeFollowsTheToneAndEmptiesWhenItEnds) {
    ClickString(3);
    Run(100);
    // A tone lasts 400 ms, so 100 ms fills a quarter of the gauge.
    EXPECT_EQ(View(), (TunerView{1, 3, 0, 0, 4, clLime, 25}));
    Run(200);
    EXPECT_EQ(Form->Gauge1->Progress(), 75);
    Device->ClearLog();
    Run(100);  // the tick that finds the position at the length
    EXPECT_EQ(View(), (TunerView{0, 3, 0, 0, 0, clLime, 0}));
    EXPECT_EQ(Device->Calls, QStringList{"Close"});
    EXPECT_FALSE(Form->MediaPlayer1->DeviceOpen());
    // The name outlives the close.
    EXPECT_EQ(Form->MediaPlayer1->FileName(), "3rd.wav");
    Device->ClearLog();
    Run(500);
    EXPECT_TRUE(Device->Calls.isEmpty());
    // Once the tone has ended, ticks stop polling the position.
    EXPECT_EQ(Device->PositionReads, 0);
}

// The end test and the gauge each look at the tone afresh: a tone that reaches its end
// between the two fills the gauge, and the next tick ends it.
TEST_F(SingleTones, ATrackingTickShowsTheToneAsItStandsAfterItsEndTest) {
    ClickString(2);
    Run(TunerFixture::ToneMs - 20);
    ASSERT_EQ(Tuner().Playing, 1);
    // With 380 of 400 ms played, time now moves on at each position read. The end test still finds
    // the tone unfinished, and the gauge's later read finds it complete.
    Device->MsPerPositionRead = 10;
    Tick(*Form->Timer1);
    EXPECT_EQ(View(), (TunerView{1, 2, 0, 0, 5, clLime, 100}));
    EXPECT_TRUE(Form->MediaPlayer1->DeviceOpen());
    Tick(*Form->Timer1);
    EXPECT_EQ(View(), (TunerView{0, 2, 0, 0, 0, clLime, 0}));
    EXPECT_FALSE(Form->MediaPlayer1->DeviceOpen());
}

TEST_F(SingleTones, AnotherButtonCutsTheToneOffAndKeepsItsFillUntilTheNextTick) {
    ClickString(5);
    Run(200);
    ASSERT_EQ(Form->Gauge1->Progress(), 50);
    Device->ClearLog();
    ClickString(3);
    EXPECT_EQ(Device->Calls, (QStringList{"Close", "Open 3rd.wav", "Play"}));
    EXPECT_EQ(View(), (TunerView{1, 3, 0, 0, 4, clLime, 50}));
    Run(10);
    // 10 of 400 ms is 2.5, a tie that goes to the even 2.
    EXPECT_EQ(Form->Gauge1->Progress(), 2);
}

TEST_F(SingleTones, TheSameButtonAgainRestartsItsTone) {
    ClickString(1);
    Run(300);
    ClickString(1);
    EXPECT_EQ(Device->Position(), 0);
    Run(10);
    EXPECT_EQ(View(), (TunerView{1, 1, 0, 0, 6, clLime, 2}));
}

TEST_F(SingleTones, AToneWithoutSamplesEndsOnTheFirstTick) {
    Device->Files["4th.wav"] = 0;
    // A fill set beforehand proves that the ending tick empties the gauge.
    Form->Gauge1->SetProgress(40);
    ClickString(4);
    Tick(*Form->Timer1);
    EXPECT_EQ(View(), (TunerView{0, 4, 0, 0, 0, clLime, 0}));
    EXPECT_FALSE(Form->MediaPlayer1->DeviceOpen());
}

TEST_F(SingleTones, AToneTheDeviceWillNotStartKeepsItsLineRed) {
    Device->PlayFails = true;
    ClickString(6);
    Run(1000);
    // Playing stays 1 because the position never reaches the length, so no tick ends the tone;
    // another button is the way out.
    EXPECT_EQ(View(), (TunerView{1, 6, 0, 0, 1, clLime, 0}));
    EXPECT_TRUE(Errors.isEmpty());
    Device->PlayFails = false;
    ClickString(2);
    RunUntilToneEnds();
    EXPECT_EQ(RedLine(), 0);
}

}  // namespace
