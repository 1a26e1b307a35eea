// The listening meter's figures: target string, in-tune hold, the reference tone, silence
// and the needle's smoothing, from readings as the engine gives them.

#include "core/ListenMeter.h"
#include "core/pitch/Notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using core::ListenMeter;
using core::MeterView;

constexpr double kHop = 0.0427;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Standard tuning, string 1 first.
const std::array<double, 6> kStandard{329.63, 246.94, 196.00, 146.83, 110.00, 82.41};

double Detuned(double hz, double cents) {
    return hz * std::exp2(cents / 1200.0);
}

// Feeds readings of one frequency every hop from `from` for `seconds` of sound; the window's
// time runs with the sound's. Returns the last sound time fed.
double Feed(ListenMeter& meter, double hz, double from, double seconds) {
    double t = from;
    for (; t < from + seconds - 1e-9; t += kHop) {
        meter.Take(hz, t, t);
    }
    return t;
}

struct HoldCase {
    const char* Name;
    double Cents;
    bool InTune;
};

class InTuneHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(InTuneHold, MarkOnlyAfterHalfASecondWithinOneCent) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    const double hz = Detuned(kStandard[5], GetParam().Cents);
    // Just short of the hold: never yet in tune.
    double t = 0.0;
    for (; t < ListenMeter::kInTuneHoldSeconds - kHop; t += kHop) {
        meter.Take(hz, t, t);
        EXPECT_FALSE(meter.View().InTune) << "at " << t;
    }
    Feed(meter, hz, t, 0.3);
    EXPECT_EQ(meter.View().InTune, GetParam().InTune);
    EXPECT_EQ(meter.View().TargetString, 6);
    EXPECT_NEAR(meter.View().Cents, GetParam().Cents, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cents, InTuneHold,
                         ::testing::Values(HoldCase{"Exact", 0.0, true},
                                           HoldCase{"Flat09", -0.9, true},
                                           HoldCase{"Sharp09", 0.9, true},
                                           HoldCase{"Sharp12", 1.2, false},
                                           HoldCase{"Flat3", -3.0, false}),
                         [](const auto& row) { return row.param.Name; });

TEST(InTuneHoldBreak, OneReadingOutsideStartsTheHoldAgain) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    double t = Feed(meter, kStandard[4], 0.0, 0.4);
    meter.Take(Detuned(kStandard[4], 2.0), t, t);
    t = Feed(meter, kStandard[4], t + kHop, 0.4);
    EXPECT_FALSE(meter.View().InTune);
    Feed(meter, kStandard[4], t, 0.2);
    EXPECT_TRUE(meter.View().InTune);
}

struct TargetCase {
    const char* Name;
    double Hz;
    int String;
};

class NearestTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(NearestTarget, IsTheStringNearestToWhatIsHeard) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    Feed(meter, GetParam().Hz, 0.0, 0.2);
    EXPECT_EQ(meter.View().TargetString, GetParam().String);
    EXPECT_EQ(meter.View().State, MeterView::TState::Hearing);
}

INSTANTIATE_TEST_SUITE_P(Strings, NearestTarget,
                         ::testing::Values(TargetCase{"E2", 82.41, 6},
                                           TargetCase{"A2Flat40", Detuned(110, -40), 5},
                                           TargetCase{"G3Sharp45", Detuned(196, 45), 3},
                                           TargetCase{"E4", 329.6, 1},
                                           // Between D3 and G3 (five semitones): nearer G3.
                                           TargetCase{"F3Sharp", 185.0, 3}),
                         [](const auto& row) { return row.param.Name; });

TEST(NearestTargetDrop, FollowsTheTuningInUse) {
    std::array<double, 6> drop = kStandard;
    drop[5] = 73.42;  // D2
    ListenMeter meter(kStandard, 440.0, 0.3);
    meter.SetTuning(drop, 440.0);
    Feed(meter, 73.42, 0.0, 0.6);
    EXPECT_EQ(meter.View().TargetString, 6);
    EXPECT_NEAR(meter.View().Cents, 0.0, 0.01);
    EXPECT_TRUE(meter.View().InTune);
}

TEST(PressedString, StaysTheTargetUntilAnotherIsHeardLongEnough) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    meter.PinString(6);
    // A2 heard: still measured against E2 for a while.
    double t = Feed(meter, 110.0, 0.0, ListenMeter::kPinnedSeconds - 0.2);
    EXPECT_EQ(meter.View().TargetString, 6);
    EXPECT_GT(meter.View().Cents, 450.0);
    t = Feed(meter, 110.0, t, 0.4);
    EXPECT_EQ(meter.View().TargetString, 5);
    // Once the pin is gone, the nearest string is followed at once.
    Feed(meter, 82.41, t, 0.1);
    EXPECT_EQ(meter.View().TargetString, 6);
}

TEST(PressedString, AFlatStringFarBelowIsStillMeasuredAgainstIt) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    meter.PinString(5);
    Feed(meter, Detuned(110.0, -300), 0.0, 1.0);
    EXPECT_EQ(meter.View().TargetString, 5);
    EXPECT_NEAR(meter.View().Cents, -300.0, 0.01);
}

TEST(ReferenceTone, NeverCountsAsInTune) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    meter.ReferenceStarted(6);
    // The microphone hears the reference: exactly in tune, for seconds.
    double t = Feed(meter, kStandard[5], 0.0, 2.0);
    EXPECT_EQ(meter.View().State, MeterView::TState::Reference);
    EXPECT_FALSE(meter.View().InTune);
    EXPECT_EQ(meter.View().TargetString, 6);
    meter.ReferenceEnded(t);
    // Its tail in the engine's window still is not trusted.
    t = Feed(meter, kStandard[5], t, 0.28);
    EXPECT_EQ(meter.View().State, MeterView::TState::Reference);
    EXPECT_FALSE(meter.View().InTune);
    // Then the string itself is measured, and needs its own half second.
    t = Feed(meter, kStandard[5], t, 0.4);
    EXPECT_EQ(meter.View().State, MeterView::TState::Hearing);
    EXPECT_FALSE(meter.View().InTune);
    Feed(meter, kStandard[5], t, 0.2);
    EXPECT_TRUE(meter.View().InTune);
}

TEST(ReferenceTone, EndsAnInTuneMarkAtOnce) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    Feed(meter, kStandard[2], 0.0, 1.0);
    ASSERT_TRUE(meter.View().InTune);
    meter.ReferenceStarted(3);
    EXPECT_FALSE(meter.View().InTune);
    EXPECT_EQ(meter.View().State, MeterView::TState::Reference);
}

TEST(Silence, LastReadingStaysBrieflyThenNotHeard) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    double t = Feed(meter, kStandard[1], 0.0, 1.0);
    ASSERT_TRUE(meter.View().InTune);
    t = Feed(meter, kNaN, t, ListenMeter::kSilenceSeconds - kHop);
    EXPECT_EQ(meter.View().State, MeterView::TState::Hearing);
    Feed(meter, kNaN, t, 2 * kHop);
    EXPECT_EQ(meter.View().State, MeterView::TState::Silent);
    EXPECT_FALSE(meter.View().InTune);
    EXPECT_EQ(meter.View().TargetString, 2);  // the target stays shown
}

TEST(Needle, SmoothsTheEngineSpreadAndFollowsASteadyChange) {
    ListenMeter meter(kStandard, 440.0, 0.3);
    // Readings alternating 0.4 cent either side of -10 cent.
    std::vector<double> shown;
    double t = 0.0;
    for (int i = 0; i < 40; ++i, t += kHop) {
        meter.Take(Detuned(kStandard[5], -10.0 + (i % 2 ? 0.4 : -0.4)), t, t);
        shown.push_back(meter.View().Cents);
    }
    for (std::size_t i = 10; i < shown.size(); ++i) {
        EXPECT_LT(std::abs(shown[i] + 10.0), 0.3) << i;
    }
    // A peg turned by 8 cent: the needle is there at once.
    meter.Take(Detuned(kStandard[5], -2.0), t, t);
    EXPECT_NEAR(meter.View().Cents, -2.0, 1e-9);
    // A glide of 10 cent a second: the needle lags less than a reading behind.
    for (int i = 0; i < 40; ++i) {
        t += kHop;
        const double cents = -2.0 + 10.0 * (i + 1) * kHop;
        meter.Take(Detuned(kStandard[5], cents), t, t);
        if (i > 5) {
            EXPECT_LT(cents - meter.View().Cents, 10.0 * kHop) << i;
        }
    }
}

}  // namespace
