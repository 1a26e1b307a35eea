#include "Tracking.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
using Cents = std::array<double, pitch::kHighestSharedPartial + 1>;

double CentsOff(double hz, double truth) {
    return 1200.0 * std::log2(hz / truth);
}

// A note whose partials 2 .. 8 sit at a stiff string's stretch from n f1 (4 cents at
// partial 8), moved by shift cents, partial 3 beating by beat cents more.
Cents Partials(double shift, double beat) {
    Cents c{};
    c.fill(kNan);
    for (std::size_t n = 2; n <= 8; ++n) {
        c[n] = 4.0 * static_cast<double>(n * n) / 64.0 + shift;
    }
    c[3] += beat;
    return c;
}

TEST(PartialOffsets, HoldsTheReadingWhilePartialOneAloneBeats) {
    pitch::PartialOffsets offsets;
    int onsetHops = 0;
    while (offsets.Enter(100.0)) {
        ++onsetHops;
    }
    EXPECT_EQ(onsetHops, 6);
    // Learn the offsets on a still string.
    for (int hop = 0; hop < 40; ++hop) {
        EXPECT_DOUBLE_EQ(offsets.Move(100.0, Partials(0.0, 0.0)), 100.0);
        offsets.Enter(100.0);
    }
    // Partial 1 swings 5 cents sharp while the others hold: each partial is then 5 cents
    // flat of n f1, and the reading stays where the string is.
    const double f1 = 100.0 * std::exp2(5.0 / 1200.0);
    EXPECT_NEAR(CentsOff(offsets.Move(f1, Partials(-5.0, 0.0)), 100.0), 0.0, 1e-9);
    // One partial beating does not move it either; all of them moving together does.
    EXPECT_NEAR(CentsOff(offsets.Move(100.0, Partials(0.0, 9.0)), 100.0), 0.0, 1e-9);
    EXPECT_NEAR(CentsOff(offsets.Move(100.0, Partials(3.0, 0.0)), 100.0), 3.0, 1e-9);
}

TEST(PartialOffsets, ANewNoteLearnsAfresh) {
    pitch::PartialOffsets offsets;
    while (offsets.Enter(100.0)) {
    }
    offsets.Move(100.0, Partials(0.0, 0.0));
    EXPECT_FALSE(offsets.Enter(101.0));  // the same note, a cent or so away
    EXPECT_TRUE(offsets.Enter(150.0));
    offsets.Forget();
    EXPECT_TRUE(offsets.Enter(150.0));
}

TEST(JumpGate, PassesANewNoteOnlyOnceTheNextHopSaysTheSame) {
    pitch::JumpGate gate;
    EXPECT_FALSE(gate.Pass(110.0));
    EXPECT_TRUE(gate.Pass(110.2));
    EXPECT_TRUE(gate.Pass(110.1));
    // A one-hop glitch is held back, and the steady reading goes on after it.
    EXPECT_FALSE(gate.Pass(165.0));
    EXPECT_TRUE(gate.Pass(110.1));
    EXPECT_EQ(gate.PreviousHz(), 110.1);
    gate.Clear();
    EXPECT_FALSE(gate.Pass(110.1));
}

TEST(MedianOfFew, IsTheMiddleOrTheMeanOfTheTwoMiddles) {
    std::array<double, 5> odd = {3.0, -1.0, 7.0, 0.0, 2.0};
    EXPECT_EQ(pitch::MedianOfFew(odd), 2.0);
    std::array<double, 4> even = {3.0, -1.0, 7.0, 0.0};
    EXPECT_EQ(pitch::MedianOfFew(even), 1.5);
    std::array<double, 1> one = {4.0};
    EXPECT_EQ(pitch::MedianOfFew(one), 4.0);
}

}  // namespace
