/*
 * Checks the arithmetic behind the gauge: a tone's position as a rounded percentage, the repeat
 * pause as two per tick, and the next position at which the percentage changes. The expected
 * values of that last check come from calling ToneProgress itself, so they hold only while the
 * rounding rows pass. No window, player or timer takes part.
 */
#include "core/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

class ToneProgressTest : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(ToneProgressTest, RoundsToNearestWithTiesToEven) {
    const auto [position, length, expected] = GetParam();
    EXPECT_EQ(ToneProgress(position, length), expected);
}

// Halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. In
// the last row, position times 100 does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Rows, ToneProgressTest,
                         ::testing::Values(std::tuple{0, 8, 0}, std::tuple{1, 8, 12},
                                           std::tuple{3, 8, 38}, std::tuple{5, 8, 62},
                                           std::tuple{7, 8, 88}, std::tuple{8, 8, 100},
                                           std::tuple{1, 3, 33}, std::tuple{2, 3, 67},
                                           std::tuple{1, 200, 0}, std::tuple{3, 200, 2},
                                           std::tuple{2999, 3000, 100},
                                           std::tuple{2147483646, 2147483647, 100}));

TEST(ToneProgress, StaysInTheGaugeRangeForImpossibleReadings) {
    EXPECT_EQ(ToneProgress(0, 0), 0);
    EXPECT_EQ(ToneProgress(10, 0), 0);
    EXPECT_EQ(ToneProgress(-5, 100), 0);
    EXPECT_EQ(ToneProgress(150, 100), 100);
}

TEST(PauseProgress, EveryTickOfThePauseAddsTwo) {
    for (int ticks = 0; ticks <= PauseLength; ++ticks) {
        EXPECT_EQ(PauseProgress(static_cast<std::uint8_t>(ticks)), 2 * ticks) << ticks;
    }
}

}  // namespace

namespace {

class NextChange : public ::testing::TestWithParam<int> {};

// Against a plain search: the first later position that shows another figure.
TEST_P(NextChange, IsTheFirstPositionThatShowsAnotherFigure) {
    const int length = GetParam();
    // Long tones are sampled: 123457 gives a step of 24, while 4000 still tries every position.
    const int step = std::max(1, length / 5000);
    for (int position = 0; position < length; position += step) {
        // For length 4000, position 20 is 0.5 and ties to 0, so the search from 0 stops at 21.
        int expected = position + 1;
        while (expected < length &&
               ToneProgress(expected, length) == ToneProgress(position, length)) {
            ++expected;
        }
        ASSERT_EQ(NextProgressChange(position, length), expected) << position << " of " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, NextChange,
                         ::testing::Values(1, 3, 8, 99, 100, 101, 333, 1500, 4000, 123457));

TEST(NextChangeAtTheEnd, IsTheLength) {
    EXPECT_EQ(NextProgressChange(4000, 4000), 4000);
    EXPECT_EQ(NextProgressChange(3999, 4000), 4000);
    EXPECT_EQ(NextProgressChange(0, 0), 0);
}

}  // namespace
