// A tone opened after the player has rested: the sink has gone idle in the meantime and
// takes a while to start again (a null sink re-latching, a real one waking from suspend).
// The tone must be played in full, whether or not anything records the sink's monitor
// (a recording keeps the sink's latency short; without one it grows long while idle).
#include "tests/player/PlayerFixture.h"

#include <cstdio>
#include <ostream>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct RestCase {
    int RestMs;
    bool Recorded;
};

void PrintTo(const RestCase& row, std::ostream* out) {
    *out << row.RestMs << " ms rest, " << (row.Recorded ? "recorded" : "unrecorded");
}

class ToneAfterRest : public PlayerFixture, public ::testing::WithParamInterface<RestCase> {
protected:
    static constexpr double kSeconds = 1.5;

    // Opens and plays the tone to its end, as the window does, and checks it was played in
    // full: Position reaches Length no sooner than the tone's length after Play, rising
    // without a jump, and the monitor (when recorded) hears the whole tone.
    void PlayInFull(const QString& file, const char* which) {
        SCOPED_TRACE(which);
        const std::int64_t before = Recorder ? Recorder->Frames() : 0;
        Open(file);
        const auto played = Clock::now();
        Player->Play();
        std::vector<Reading> readings;
        ASSERT_TRUE(PlayToEnd(&readings));
        Player->Close();
        const double endedAfter =
            std::chrono::duration<double>(readings.back().Time - played).count();
        // A stream given up for lost reports its end early.
        EXPECT_GE(endedAfter, kSeconds - 0.05) << "Position reached Length too early";
        // A jump is Position running ahead of the time that passed between two readings: a
        // reader held up by a loaded machine sees a longer step, but no faster one.
        for (std::size_t i = 1; i < readings.size(); ++i) {
            const auto passedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      readings[i].Time - readings[i - 1].Time)
                                      .count();
            ASSERT_LT(readings[i].Position - readings[i - 1].Position - passedMs, 300)
                << "Position jumped from " << readings[i - 1].Position << " ms";
        }
        if (Recorder) {
            ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now()));
            const std::int64_t first = Recorder->FirstSound(before, 0.05f);
            const std::int64_t last = Recorder->LastSound(0.05f);
            ASSERT_GE(first, 0) << "nothing was heard";
            EXPECT_NEAR(static_cast<double>(last - first) / PrivateSoundServer::Rate, kSeconds,
                        0.02)
                << "the heard tone is not as long as the file";
        }
    }
};

TEST_P(ToneAfterRest, PlaysInFull) {
    const QString file = MakeTone("1st.wav", {.Seconds = kSeconds});
    if (GetParam().Recorded) {
        StartRecording();
    }
    // The first tone meets a sink idle since the server started; the second one, a sink
    // idle since the first tone.
    PlayInFull(file, "first tone");
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().RestMs));
    PlayInFull(file, "tone after the rest");
}

INSTANTIATE_TEST_SUITE_P(Rests, ToneAfterRest,
                         ::testing::Values(RestCase{500, false}, RestCase{2000, false},
                                           RestCase{4000, false}, RestCase{8000, false},
                                           RestCase{12000, false}, RestCase{20000, false},
                                           RestCase{500, true}, RestCase{4000, true},
                                           RestCase{12000, true}, RestCase{20000, true}),
                         [](const auto& row) {
                             return std::to_string(row.param.RestMs) + "ms" +
                                    (row.param.Recorded ? "Recorded" : "Unrecorded");
                         });

}  // namespace
