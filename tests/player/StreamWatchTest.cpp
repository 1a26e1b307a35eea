// Telling a stalled stream from one whose sink is still getting ready, in virtual time,
// from report sequences like those the servers send.
#include "audio/StreamWatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = StreamWatch::Clock;

struct Step {
    int AtMs;  // when the server's figures were current, from Play
    std::int64_t Taken;
    std::int64_t Written;
    int HoldsMs;
    bool Playing;
};

// Reports every `everyMs` from `fromMs` to `toMs` with the same figures but a sink that
// plays out what it holds (holdsMs at fromMs, shrinking with time, not below zero).
std::vector<Step> Reports(int fromMs, int toMs, int everyMs, std::int64_t taken,
                          std::int64_t written, int holdsMs, bool playing, bool shrinking = true) {
    std::vector<Step> steps;
    for (int at = fromMs; at <= toMs; at += everyMs) {
        const int holds = shrinking ? std::max(0, holdsMs - (at - fromMs)) : holdsMs;
        steps.push_back({at, taken, written, holds, playing});
    }
    return steps;
}

// Reports of a stream that plays: the server takes a second's bytes a second, holding
// 200 ms, until all written has been taken.
std::vector<Step> Playing(int fromMs, int toMs, int everyMs, std::int64_t written) {
    std::vector<Step> steps;
    for (int at = fromMs; at <= toMs; at += everyMs) {
        const std::int64_t taken = std::min<std::int64_t>(written, 192 * (at - fromMs + 200));
        steps.push_back({at, taken, written, 200, true});
    }
    return steps;
}

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct WatchCase {
    const char* Name;
    std::vector<Step> Steps;
    int QuietUntilMs;  // not stalled before this
    int StalledByMs;   // stalled by this; -1: never within EndMs
    int EndMs;
};

void PrintTo(const WatchCase& row, std::ostream* out) {
    *out << row.Name;
}

constexpr std::int64_t kSecond = 192'000;  // bytes of a second of mono float at 48 kHz

const WatchCase kCases[] = {
    // PulseAudio's null sink after a rest: it first plays out 1.7 s it had rendered ahead,
    // taking nothing meanwhile, then plays the stream in full.
    {"SinkPlayingOutWhatItRenderedAhead",
     Then(Reports(10, 1700, 40, 0, kSecond, 1700, false), Playing(1750, 3200, 250, kSecond)), 3200,
     -1, 3200},
    // A device opening after suspend: nothing taken, nothing held, for 2.5 s.
    {"DeviceWakingSlowly",
     Then(Reports(10, 2500, 100, 0, kSecond, 0, false), Playing(2550, 4000, 250, kSecond)), 4000,
     -1, 4000},
    // A large read, then nothing while the sink plays what it took (high latency).
    {"SinkPlayingALargeRead",
     Then(Then(Reports(10, 10, 10, kSecond * 9 / 10, kSecond, 900, true),
               Reports(500, 1500, 500, kSecond * 9 / 10, kSecond, 400, true)),
          Reports(1600, 2600, 500, kSecond * 2, kSecond * 2 + kSecond / 2, 900, true)),
     2600, -1, 2600},
    // Everything taken: the sink plays the tail, nothing waits.
    {"EverythingTaken", Reports(10, 3000, 500, kSecond, kSecond, 0, true), 3000, -1, 3000},
    // PipeWire with its device gone: fresh reports, nothing taken, nothing held.
    {"DeviceGoneAfterAStart",
     Then(Reports(10, 10, 10, kSecond / 5, kSecond, 100, true),
          Reports(500, 4000, 500, kSecond / 5, kSecond, 0, true, false)),
     1000, 1600, 4000},
    // A server that keeps claiming the same hold while taking nothing.
    {"SinkClaimingTheSameHoldForEver",
     Then(Reports(10, 10, 10, kSecond / 5, kSecond, 300, true),
          Reports(500, 5000, 500, kSecond / 5, kSecond, 800, true, false)),
     1300, 1500, 5000},
    // A device that never starts.
    {"DeviceNeverStarting", Reports(10, 6000, 100, 0, kSecond, 0, false), 2900, 3200, 6000},
    // The server freezes: one answer, then none.
    {"ServerFrozen", Reports(10, 10, 10, kSecond / 5, kSecond, 200, true), 2900, 3100, 5000},
    // A figure beyond what any sink holds is not believed.
    {"ImplausibleHold",
     Then(Reports(10, 10, 10, 0, kSecond, 60'000, false),
          Reports(500, 9000, 500, 0, kSecond, 60'000, false, false)),
     4900, 5100, 9000},
};

class StreamWatchCases : public ::testing::TestWithParam<WatchCase> {};

TEST_P(StreamWatchCases, StallOnlyWhenTheServerWillNotPlay) {
    const WatchCase& row = GetParam();
    const Clock::time_point play{std::chrono::seconds(100)};
    StreamWatch watch;
    watch.Resume(play);
    std::size_t next = 0;
    int stalledAt = -1;
    // Position is read every 10 ms; each read passes on the server's latest report.
    for (int t = 0; t <= row.EndMs && stalledAt < 0; t += 10) {
        const Clock::time_point now = play + std::chrono::milliseconds(t);
        while (next + 1 < row.Steps.size() && row.Steps[next + 1].AtMs <= t) {
            ++next;
        }
        if (!row.Steps.empty() && row.Steps[next].AtMs <= t) {
            const Step& step = row.Steps[next];
            watch.Seen({.At = play + std::chrono::milliseconds(step.AtMs),
                        .Taken = step.Taken,
                        .Written = step.Written,
                        .SinkHolds = std::chrono::milliseconds(step.HoldsMs),
                        .Playing = step.Playing});
        }
        if (watch.Stalled(now)) {
            stalledAt = t;
        }
    }
    if (row.StalledByMs < 0) {
        EXPECT_EQ(stalledAt, -1) << "counted as stalled at " << stalledAt << " ms";
    } else {
        ASSERT_NE(stalledAt, -1) << "never counted as stalled";
        EXPECT_GE(stalledAt, row.QuietUntilMs);
        EXPECT_LE(stalledAt, row.StalledByMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, StreamWatchCases, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// A pause stops the clock: the time spent paused does not count, and a resume gives the
// stream as long again as a fresh start.
TEST(StreamWatch, APauseDoesNotCountAgainstTheStream) {
    const Clock::time_point play{std::chrono::seconds(100)};
    StreamWatch watch;
    watch.Resume(play);
    watch.Seen({.At = play + 10ms,
                .Taken = kSecond / 5,
                .Written = kSecond,
                .SinkHolds = 200ms,
                .Playing = true});
    // Paused from 0.3 s to 10 s: no reports meanwhile.
    const Clock::time_point resumed = play + 10s;
    watch.Resume(resumed);
    EXPECT_FALSE(watch.Stalled(resumed + 10ms));
    watch.Seen({.At = resumed + 20ms,
                .Taken = kSecond / 5,
                .Written = kSecond,
                .SinkHolds = 200ms,
                .Playing = true});
    watch.Seen({.At = resumed + 60ms,
                .Taken = kSecond / 5,
                .Written = kSecond,
                .SinkHolds = 160ms,
                .Playing = true});
    EXPECT_FALSE(watch.Stalled(resumed + 500ms));
    watch.Seen({.At = resumed + 300ms,
                .Taken = kSecond / 5 + 9600,
                .Written = kSecond,
                .SinkHolds = 200ms,
                .Playing = true});
    EXPECT_FALSE(watch.Stalled(resumed + 1200ms));
}

}  // namespace
