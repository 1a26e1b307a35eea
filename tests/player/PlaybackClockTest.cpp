// The playback clock's arithmetic on the figures a server's timing reports give, without a
// server: mono float frames (4 bytes) at 48 kHz, so 48000 frames are one second.
#include "audio/PlaybackClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

// Checks the clock's arithmetic from tables: each row pairs a set of inputs with the one figure
// expected, and a parameterised test runs every row under its own name. The first table turns a
// server's report into the frame heard, the second turns a frame heard into a position in ms. The
// plain tests after them cover the tail left to play, the spacing of reports and seeking. No test
// waits or reads the time, since elapsed time is just another number in a row.
constexpr int kRate = 48'000;
constexpr std::int64_t kFrameBytes = 4;
constexpr std::int64_t kSecond = kRate;

constexpr std::int64_t BytesOf(std::int64_t frames) {
    return frames * kFrameBytes;
}

// The table fills Report by position: bytes taken, microseconds still held in the sink, whether
// the server is playing, and microseconds passed since the report. Swapping two figures would
// still compile.
struct HeardCase {
    const char* Name;
    PlaybackClock::Stream Stream;
    PlaybackClock::Report Report;
    std::int64_t Heard;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeardCase; without it a failure prints the row's raw bytes.
void PrintTo(const HeardCase& row, std::ostream* out) {
    *out << row.Name;
}

PlaybackClock::Stream Written(std::int64_t startFrame, std::int64_t nextFrame, bool all,
                              bool corked) {
    return {.StartFrame = startFrame,
            .NextFrame = nextFrame,
            .Rate = kRate,
            .FrameBytes = kFrameBytes,
            .AllWritten = all,
            .Corked = corked};
}

// Heard is the start frame plus whole frames taken, less the sink's latency, plus the time since
// the report while the tone runs. With 48000 taken and 200 ms held, 48000 - 9600 = 38400, or 8/10
// s. Once all is written and taken, time runs on though the server no longer plays: 48000 - 14400
// + 9600 = 43200. With 900 ms passed the sum is 76800, held to the 48000 written. It never falls
// below the start frame either: 24000 + 4800 - 9600 gives 24000.
const HeardCase kHeardCases[] = {
    {"NothingTakenYet", Written(0, 2 * kSecond, false, false), {0, 0, false, 0}, 0},
    {"CorkedAtStartDoesNotRun", Written(0, 2 * kSecond, false, true), {0, 0, true, 300'000}, 0},
    {"PlayingRunsOnFromTheReport",
     Written(0, 2 * kSecond, false, false),
     {BytesOf(kSecond), 0, true, 100'000},
     kSecond + kSecond / 10},
    {"WhatTheSinkHoldsIsNotHeardYet",
     Written(0, 2 * kSecond, false, false),
     {BytesOf(kSecond), 200'000, true, 0},
     kSecond * 8 / 10},
    {"SinkLatencyBeyondWhatWasTakenStaysAtTheStart",
     Written(kSecond / 2, 2 * kSecond, false, false),
     {BytesOf(kSecond / 10), 200'000, true, 0},
     kSecond / 2},
    {"PausedStandsStill",
     Written(0, 2 * kSecond, false, true),
     {BytesOf(kSecond), 0, true, 300'000},
     kSecond},
    {"ResumedRunsAgain",
     Written(0, 2 * kSecond, false, false),
     {BytesOf(kSecond), 0, true, 300'000},
     kSecond + kSecond * 3 / 10},
    {"UnderrunStandsStill",
     Written(0, 2 * kSecond, false, false),
     {BytesOf(kSecond / 2), 0, false, 300'000},
     kSecond / 2},
    {"AllWrittenButNotAllTakenStandsStill",
     Written(0, kSecond, true, false),
     {BytesOf(kSecond / 2), 0, false, 300'000},
     kSecond / 2},
    {"EndOfToneRunsOnWhileTheSinkPlaysOut",
     Written(0, kSecond, true, false),
     {BytesOf(kSecond), 300'000, false, 200'000},
     kSecond * 9 / 10},
    {"EndOfToneNeverPassesWhatWasWritten",
     Written(0, kSecond, true, false),
     {BytesOf(kSecond), 300'000, false, 900'000},
     kSecond},
    {"AfterASeekCountsFromTheFrameSought",
     Written(kSecond, 2 * kSecond, false, false),
     {BytesOf(kSecond / 2), 0, true, 0},
     kSecond + kSecond / 2},
    {"PartFramesTakenDoNotCount",
     Written(0, 2 * kSecond, false, true),
     {BytesOf(kSecond) + 3, 0, true, 0},
     kSecond},
};

class PlaybackClockHeardFrames : public ::testing::TestWithParam<HeardCase> {};

TEST_P(PlaybackClockHeardFrames, FollowTheServersReport) {
    const HeardCase& row = GetParam();
    EXPECT_EQ(PlaybackClock::HeardFrames(row.Stream, row.Report), row.Heard);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Reports, PlaybackClockHeardFrames, ::testing::ValuesIn(kHeardCases),
                         [](const auto& row) { return std::string(row.param.Name); });

struct ShownCase {
    const char* Name;
    PlaybackClock::Shown Shown;
    std::int32_t PositionMs;
};

void PrintTo(const ShownCase& row, std::ostream* out) {
    *out << row.Name;
}

// A one-second tone heard up to heard.
PlaybackClock::Shown Tone(std::int64_t heard) {
    return {.HeardFrame = heard, .Frames = kSecond, .Rate = kRate, .LengthMs = 1000};
}

// Works on its own copy; lastMs is the position shown before, below which the next one may not
// fall.
PlaybackClock::Shown With(PlaybackClock::Shown shown, bool dropped, bool allWritten, bool heardOut,
                          std::int32_t lastMs) {
    shown.Dropped = dropped;
    shown.AllWritten = allWritten;
    shown.HeardOut = heardOut;
    shown.LastMs = lastMs;
    return shown;
}

// Only a tone known to be over may show 1000. Frame 47999 gives 999.98, cut to 999, and frame
// 48000 is held at 999 until all is written. The drain report or a dropped stream gives 1000
// whatever frame the clock has reached.
const ShownCase kShownCases[] = {
    {"Start", Tone(0), 0},
    {"Midway", Tone(kSecond / 2), 500},
    {"LastFrameHeardButNotAllWrittenStaysShort", Tone(kSecond), 999},
    {"EndHeardByTheClock", With(Tone(kSecond), false, true, false, 0), 1000},
    {"AllWrittenNotYetHeardStaysShort", With(Tone(kSecond - 1), false, true, false, 0), 999},
    {"EndHeardByTheDrainReport", With(Tone(kSecond * 8 / 10), false, true, true, 0), 1000},
    {"DroppedCountsAsTheEnd", With(Tone(kSecond / 10), true, false, false, 0), 1000},
    {"NeverGoesBack", With(Tone(kSecond / 2), false, false, false, 700), 700},
    {"NoLengthNoPosition", {.LengthMs = 0}, 0},
};

class PlaybackClockPosition : public ::testing::TestWithParam<ShownCase> {};

TEST_P(PlaybackClockPosition, ReachTheLengthOnlyOnceHeard) {
    const ShownCase& row = GetParam();
    EXPECT_EQ(PlaybackClock::PositionMs(row.Shown), row.PositionMs);
}

INSTANTIATE_TEST_SUITE_P(Figures, PlaybackClockPosition, ::testing::ValuesIn(kShownCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// After the drain report, what was written and not yet heard plays out, up to the queue.
TEST(PlaybackClock, TheTailIsWhatIsLeftToHearUpToTheQueue) {
    constexpr std::uint64_t kMostUs = 1'000'000;
    // 48000 - 43200 leaves 4800 frames, which last 100 ms.
    EXPECT_EQ(PlaybackClock::TailUs(kSecond, kSecond * 9 / 10, kRate, kMostUs), 100'000U);
    EXPECT_EQ(PlaybackClock::TailUs(kSecond, kSecond, kRate, kMostUs), 0U);
    // The clock may run a frame past what was written; the result is unsigned, so a negative
    // remainder must become 0 and not wrap round.
    EXPECT_EQ(PlaybackClock::TailUs(kSecond, kSecond + 1, kRate, kMostUs), 0U);
    EXPECT_EQ(PlaybackClock::TailUs(3 * kSecond, 0, kRate, kMostUs), kMostUs);
}

// Reports come often until the server plays the stream, then ever more seldom.
TEST(PlaybackClock, ReportsSlowDownOnceTheServerPlays) {
    using PlaybackClock::NextReportUs;
    std::uint64_t every = PlaybackClock::kFirstReportUs;
    // Ten steps are enough to reach the ceiling, and further steps must stay on it.
    for (int i = 0; i < 10; ++i) {
        every = NextReportUs(every, false);
    }
    EXPECT_EQ(every, PlaybackClock::kStartingReportEveryUs);
    // One step while playing doubles the wait, even from the ceiling that holds before the server
    // plays.
    EXPECT_EQ(NextReportUs(every, true), 2 * PlaybackClock::kStartingReportEveryUs);
    for (int i = 0; i < 10; ++i) {
        every = NextReportUs(every, true);
    }
    EXPECT_EQ(every, PlaybackClock::kReportEveryUs);
    // Once the server no longer plays, the long wait drops to the shorter ceiling in a single
    // step.
    EXPECT_EQ(NextReportUs(PlaybackClock::kReportEveryUs, false),
              PlaybackClock::kStartingReportEveryUs);
}

// A seek lands within the file, whatever it is asked.
TEST(PlaybackClock, ASeekLandsWithinTheFile) {
    EXPECT_EQ(PlaybackClock::FrameAtMs(500, 1000, kSecond, kRate), kSecond / 2);
    EXPECT_EQ(PlaybackClock::FrameAtMs(-5, 1000, kSecond, kRate), 0);
    EXPECT_EQ(PlaybackClock::FrameAtMs(2000, 1000, kSecond, kRate), kSecond);
    // A length rounded up past the last frame still lands on it.
    EXPECT_EQ(PlaybackClock::FrameAtMs(1000, 1000, 44'099, 44'100), 44'099);
}

}  // namespace
