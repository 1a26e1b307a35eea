// The real device against a private server: what the sink's monitor hears, and how
// Position follows it.
#include "core/ProgramInfo.h"
#include "tests/player/PlayerFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Plays generated tones through the player into a sound server of the test's own, and compares
// what the sink's monitor recorded with the Position the player reports. Most tests start
// recording, open and play a tone, wait until the recorder has caught up with the moment of
// interest, and then look for the first sound, the last sound or the peak. Player readings and
// recorded frames meet on one steady clock, through which a moment is turned into a frame. The
// recording runs on through a whole test, so a test with several tones marks where each search
// begins.
constexpr float kSilence = 0.01f;
// Onsets are sought at this higher level and endings at the lower one, so faint noise does not
// start a tone and a quiet remainder still counts as sound.
constexpr float kSound = 0.05f;

class Playback : public PlayerFixture {
protected:
    // PipeWire's null sink, driven by a timer without real-time scheduling, now and then
    // drops a quantum on a busy machine, for paplay as for the tuner: sample for sample
    // comparisons only hold on PulseAudio.
    bool SkipExactComparison() { return Server.Server() == PrivateSoundServer::Kind::PipeWire; }

    // Frames of the recording at 48 kHz in ms.
    static double Ms(std::int64_t frames) { return static_cast<double>(frames) / 48.0; }

    // Waits until the playing tone's Position has reached ms (true), or a few seconds pass.
    bool PlayedFor(std::int32_t ms) {
        // A Position that stands still then fails the test instead of hanging it. The deadline is
        // looked at only after a reading below ms, so a thread that wakes late still succeeds if
        // the tone got there.
        const auto deadline = Clock::now() + 5s;
        while (Player->Position() < ms) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // The ms since a moment, for bounds that hold however late the test's thread wakes.
    static std::int32_t MsSince(Clock::time_point since) {
        return static_cast<std::int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
    }

    // The recording from frame `from` on holds the file's samples, every one, then silence.
    void ExpectHeardExactly(const std::vector<float>& expected, std::int64_t from) {
        const std::vector<float> heard = Recorder->Samples();
        const std::int64_t onset = Recorder->FirstSound(from, kSound);
        // A fatal assertion leaves only this method, not the test that called it, so callers make
        // this their last step.
        ASSERT_GE(onset, 0) << "nothing was heard";
        // Keeps heard[h] below within the recording, as h stays under onset + expected.size().
        // Callers must therefore wait for the recorder before coming here.
        ASSERT_GE(heard.size(), static_cast<std::size_t>(onset) + expected.size());
        // The monitor may miss the first moment of a new stream: the sink rewinds to mix it
        // in, but cannot take back what it already handed to the monitor. So line the
        // recording up with the file within the first 10 ms, then demand every sample.
        const auto errorAt = [&](std::size_t skip, std::size_t count) {
            // The largest difference between the recording from its onset and the file from skip
            // on. It stops at the file's end, so a count of expected.size() compares everything
            // that is left after skip.
            float worst = 0;
            for (std::size_t i = 0; i < count && skip + i < expected.size(); ++i) {
                const auto h = static_cast<std::size_t>(onset) + i;
                worst = std::max(worst, std::fabs(heard[h] - expected[skip + i]));
            }
            return worst;
        };
        std::size_t skip = 0;
        // If the monitor missed 96 frames, the recording's onset matches the file's sample 96 and
        // the search stops at skip 96, or 2 ms. Opening samples too quiet to count as the onset
        // are skipped in the same way. When nothing fits, skip ends at 480 and the assertion below
        // fails.
        while (skip < 480 && errorAt(skip, 480) > 1e-3f) {
            ++skip;
        }
        ASSERT_LT(skip, 480u) << "the heard tone does not line up with the file";
        EXPECT_LT(Ms(static_cast<std::int64_t>(skip)), 5) << "the start was cut short";
        EXPECT_LT(errorAt(skip, expected.size()), 1e-3f)
            << "the heard samples differ from the file's";
        // Both ends are counted, hence the + 1: with onset 1000, skip 96 and 48000 samples, the
        // last sound must be at 48903, giving 47904. This needs a file whose last sample is louder
        // than kSilence.
        const std::int64_t last = Recorder->LastSound(kSilence);
        EXPECT_EQ(last - onset + 1, static_cast<std::int64_t>(expected.size() - skip))
            << "the tone did not play to its last sample, or sounded on";
    }
};

// Stops the whole test process for a while, as a machine too busy to run it would.
void StallThisProcess(std::chrono::milliseconds pause) {
    // Taken before the fork, since in the child getpid would give the child's own id.
    const pid_t parent = ::getpid();
    // The nanoseconds must stay below one second, so pause has to be under 1000 ms; 150 ms gives
    // 150'000'000.
    const timespec wait{0, static_cast<long>(pause.count()) * 1'000'000};
    // A stopped process cannot wake itself, so a child does both the stopping and the waking. It
    // leaves by _exit, which runs none of the exit handlers and flushes none of the buffers it
    // shares with the test.
    const pid_t child = ::fork();
    if (child == 0) {
        ::kill(parent, SIGSTOP);
        ::nanosleep(&wait, nullptr);
        ::kill(parent, SIGCONT);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
}

TEST_F(Playback, TheSinkHearsExactlyTheFileSamples) {
    if (SkipExactComparison()) {
        GTEST_SKIP() << "PipeWire's null sink may drop a quantum under load";
    }
    const QString file = MakeTone("tone.wav", {.Seconds = 1.0});
    const std::vector<float> expected = ReadFirstChannel(file.toStdString());
    StartRecording();
    const std::int64_t before = Recorder->Frames();
    Open(file);
    Player->Play();
    ASSERT_TRUE(PlayToEnd());
    // The 200 ms beyond the end let a tone that sounds on show up as a later last sound.
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 200ms));

    ExpectHeardExactly(expected, before);
}

TEST_F(Playback, AClientThatFallsBehindLeavesNoHoleInTheTone) {
    if (SkipExactComparison()) {
        GTEST_SKIP() << "PipeWire's null sink may drop a quantum under load";
    }
    const QString file = MakeTone("tone.wav", {.Seconds = 1.5});
    const std::vector<float> expected = ReadFirstChannel(file.toStdString());
    StartRecording();
    const std::int64_t before = Recorder->Frames();
    Open(file);
    Player->Play();
    ASSERT_TRUE(PlayedFor(400));
    // Only this process stops; the server plays on from what it was given beforehand. Starting at
    // 400 ms puts the stall well inside the 1500 ms tone, where a gap would show as samples that
    // differ from the file's.
    StallThisProcess(150ms);
    ASSERT_TRUE(PlayToEnd());
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 200ms));
    ExpectHeardExactly(expected, before);
}

TEST_F(Playback, PositionFollowsTheHeardAudioAndEndsExactlyAtLength) {
    const QString file = MakeTone("tone.wav", {.Seconds = 1.5});
    StartRecording();
    const std::int64_t before = Recorder->Frames();
    Open(file);
    ASSERT_EQ(Player->Length(), 1500);
    EXPECT_EQ(Player->Position(), 0);
    Player->Play();
    std::vector<Reading> readings;
    ASSERT_TRUE(PlayToEnd(&readings));
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 100ms));
    const std::int64_t onset = Recorder->FirstSound(before, kSound);
    ASSERT_GE(onset, 0);

    std::int32_t previous = 0;
    double worst = 0;
    for (const Reading& reading : readings) {
        EXPECT_GE(reading.Position, previous) << "Position went back";
        EXPECT_LE(reading.Position, 1500);
        previous = reading.Position;
        // The reading's moment becomes a frame of the recording: frame 60000 with the onset at
        // 12000 means 1000 ms heard, so a Position of 960 strays by 40.
        const double heardMs = Ms(Recorder->FrameAt(reading.Time) - onset);
        // Before the onset and after the end Position stands still while the time runs on, so
        // those readings say nothing about straying. The reading at Length is judged separately
        // below.
        if (heardMs > 0 && heardMs < 1500 && reading.Position < 1500) {
            worst = std::max(worst, std::fabs(reading.Position - heardMs));
        }
    }
    EXPECT_LT(worst, 80) << "Position strays from what is heard by " << worst << " ms";
    // The end is reported once the last sample has been heard, not while it is still due.
    const double heardAtEnd = Ms(Recorder->FrameAt(readings.back().Time) - onset);
    EXPECT_GT(heardAtEnd, 1500 - 40)
        << "Position reached Length " << 1500 - heardAtEnd << " ms before the end was heard";
    EXPECT_LT(heardAtEnd, 1500 + 300) << "the end was reported late";
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 100ms));
    // Position must stay at Length after the end, not run on with the clock.
    EXPECT_EQ(Player->Position(), 1500);
}

// Each way to end a playing tone: the sink falls silent at once.
enum class Ending { Stop, Close, Destroy };
struct EndingCase {
    const char* Name;
    Ending How;
};
void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.Name;
}
class EndingATone : public Playback, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingATone, SilencesTheSink) {
    StartRecording();
    Open(MakeTone("tone.wav", {.Seconds = 3.0}));
    Player->Play();
    ASSERT_TRUE(PlayedFor(400));
    // Taken before the call, so the time the ending itself needs counts against the 200 ms allowed
    // for falling silent.
    const auto ended = Clock::now();
    switch (GetParam().How) {
        case Ending::Stop:
            Player->Stop();
            EXPECT_TRUE(Player->DeviceOpen());
            break;
        case Ending::Close:
            Player->Close();
            EXPECT_FALSE(Player->DeviceOpen());
            break;
        case Ending::Destroy:
            // Player is null from here on; what follows may use only the recorder.
            Player.reset();
            break;
    }
    ASSERT_TRUE(Recorder->WaitUntilRecorded(ended + 400ms));
    // Without this, a tone that never sounded would pass the check for silence.
    EXPECT_GT(Recorder->Peak(ended - 300ms, ended), 0.3f) << "the tone was not heard";
    EXPECT_LT(Recorder->Peak(ended + 200ms, ended + 400ms), kSilence) << "still sounding";
}

INSTANTIATE_TEST_SUITE_P(Ways, EndingATone,
                         ::testing::Values(EndingCase{"Stop", Ending::Stop},
                                           EndingCase{"Close", Ending::Close},
                                           EndingCase{"Destroy", Ending::Destroy}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(Playback, PlayResumesWhereItStopped) {
    StartRecording();
    Open(MakeTone("tone.wav", {.Seconds = 3.0}));
    Player->Play();
    ASSERT_TRUE(PlayedFor(400));
    Player->Stop();
    const std::int32_t atStop = Player->Position();
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 400ms));
    // Allows 100 ms for the position to settle after Stop; a clock that ran on would have gained
    // about 400.
    EXPECT_LE(Player->Position() - atStop, 100) << "Position runs on while stopped";

    const auto resumed = Clock::now();
    Player->Play();
    ASSERT_TRUE(Recorder->WaitUntilRecorded(resumed + 400ms));
    const std::int32_t position = Player->Position();
    // Read after Position, so a delay between the two only widens the upper bound. If the tone
    // stopped at 420 and 400 ms have passed, Position must lie between 620 and 920.
    const std::int32_t since = MsSince(resumed);
    EXPECT_GT(Recorder->Peak(resumed + 100ms, resumed + 400ms), 0.3f) << "Play did not resume";
    EXPECT_GT(position, atStop + 200) << "Play did not resume where it stopped";
    EXPECT_LT(position, atStop + since + 100) << "Play did not resume where it stopped";
}

TEST_F(Playback, OpenStopsTheOldToneAndWaitsPausedAtTheStart) {
    const QString first = MakeTone("first.wav", {.Seconds = 3.0});
    const QString second = MakeTone("second.wav", {.Seconds = 0.5});
    StartRecording();
    Open(first);
    Player->Play();
    ASSERT_TRUE(PlayedFor(400));
    const auto opened = Clock::now();
    Open(second);
    EXPECT_EQ(Player->Length(), 500);
    ASSERT_TRUE(Recorder->WaitUntilRecorded(opened + 400ms));
    EXPECT_LT(Recorder->Peak(opened + 200ms, opened + 400ms), kSilence) << "the old tone plays on";
    // 400 ms have passed since Open, so a tone that had started by itself would show here.
    EXPECT_EQ(Player->Position(), 0) << "the new tone did not wait at its start";

    // The old tone is in the same recording, so the search for the new one starts at this frame.
    const std::int64_t before = Recorder->FrameAt(Clock::now());
    Player->Play();
    ASSERT_TRUE(PlayToEnd());
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 100ms));
    const std::int64_t onset = Recorder->FirstSound(before, kSound);
    ASSERT_GE(onset, 0);
    EXPECT_NEAR(Ms(Recorder->LastSound(kSilence) - onset), 500, 50);
}

TEST_F(Playback, PlayAtTheEndRewindsAndPlaysTheToneAgain) {
    const QString file = MakeTone("tone.wav", {.Seconds = 0.4});
    StartRecording();
    Open(file);
    Player->Play();
    ASSERT_TRUE(PlayToEnd());
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 100ms));
    const std::int64_t firstEnd = Recorder->LastSound(kSilence);

    Player->Play();
    // The rewind must show as soon as Play returns: PlayToEnd stops at the first Position equal to
    // Length, and would otherwise take the first playing's end for the second's.
    EXPECT_LT(Player->Position(), 400);
    ASSERT_TRUE(PlayToEnd());
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 100ms));
    // Begins 10 ms past the first tone's last sound, so that its tail is not taken for the second
    // tone.
    const std::int64_t again = Recorder->FirstSound(firstEnd + 480, kSound);
    ASSERT_GE(again, 0) << "the tone was not heard a second time";
    EXPECT_NEAR(Ms(Recorder->LastSound(kSilence) - again), 400, 50);
}

TEST_F(Playback, ABareNameIsOpenedFromTheCurrentFolder) {
    MakeTone("3rd.wav", {.Seconds = 0.25});
    const auto previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before anything is
    // checked. RaisedText catches the player's and the device's errors, so a failed Open still
    // reaches that line.
    std::filesystem::current_path(Folder);
    Player->SetFileName(QStringLiteral("3rd.wav"));
    const QString raised = RaisedText([&] { Player->Open(); });
    std::filesystem::current_path(previous);
    EXPECT_EQ(raised, QStringLiteral("(nothing raised)"));
    EXPECT_EQ(Player->Length(), 250);
    EXPECT_EQ(Player->FileName(), QStringLiteral("3rd.wav"));
}

// What the desktop's sound settings list for the playing tone, as the server has it.
TEST_F(Playback, TheStreamCarriesTheProgramsNameIconIdAndRole) {
    Open(MakeTone("tone.wav", {.Seconds = 3}));
    Player->Play();
    std::string listing;
    // The server lists a stream only while it exists, so the listing is read before Close. If the
    // command cannot be started, listing stays empty and each property is reported as not found.
    if (FILE* pipe = ::popen((Server.Pactl() + "list sink-inputs").c_str(), "r")) {
        char buffer[4096];
        // fread returns 0 at the end of the output. The buffer has no terminating zero, so the
        // count read is passed on.
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
            listing.append(buffer, got);
        }
        ::pclose(pipe);
    }
    Player->Close();
    const std::string id = ProgramInfo::Id;
    for (const std::string& property :
         {"application.name = \"" + std::string(ProgramInfo::Title) + "\"",
          "application.id = \"" + id + "\"", "application.icon_name = \"" + id + "\"",
          std::string("media.role = \"production\"")}) {
        EXPECT_NE(listing.find(property), std::string::npos) << property << " not in\n" << listing;
    }
}

TEST_F(Playback, AToneShorterThanTheBufferWaitsForPlay) {
    const QString file = MakeTone("short.wav", {.Seconds = 0.02});
    StartRecording();
    Open(file);
    // 300 ms is fifteen times the tone's 20 ms, long enough for one that started without Play to
    // have run to its end.
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 300ms));
    EXPECT_EQ(Player->Position(), 0) << "the tone counts as played before Play";
    const std::int64_t before = Recorder->FrameAt(Clock::now());
    Player->Play();
    ASSERT_TRUE(PlayToEnd());
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 100ms));
    const std::int64_t onset = Recorder->FirstSound(before, kSound);
    ASSERT_GE(onset, 0) << "nothing was heard";
    EXPECT_NEAR(Ms(Recorder->LastSound(kSilence) - onset), 20, 5);
}

}  // namespace
