// The real device when the sound server is missing, dies, or stops answering.
#include "audio/PulseSoundDevice.h"
#include "tests/player/PlayerFixture.h"
#include "ui/texts/DeviceErrors.h"

#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Nothing may block the user interface for more than 2 s; the margin is for a loaded
// machine.
constexpr auto kMostBlocking = 3500ms;

template <class Call>
std::chrono::milliseconds Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

class WithoutServer : public PlayerFixture {
protected:
    WithoutServer() : PlayerFixture(false) {}
};

TEST_F(WithoutServer, OpenSaysTheServerIsNotRunningThenConnectsOnceItIs) {
    const QString file = MakeTone("1st.wav", {.Seconds = 0.3});
    Player->SetFileName(file);
    EXPECT_EQ(RaisedText([&] { Player->Open(); }), DeviceErrors::NoServer(file));
    EXPECT_FALSE(Player->DeviceOpen());

    ASSERT_TRUE(Server.Start());
    EXPECT_EQ(RaisedText([&] { Player->Open(); }), QStringLiteral("(nothing raised)"));
    EXPECT_EQ(Player->Length(), 300);
    Player->Play();
    EXPECT_TRUE(PlayToEnd());
}

class ServerFailure : public PlayerFixture {};

TEST_F(ServerFailure, AServerKilledDuringAToneEndsTheToneAndTheNextOpenReconnects) {
    const QString file = MakeTone("1st.wav", {.Seconds = 4});
    Open(file);
    Player->Play();
    std::this_thread::sleep_for(300ms);
    Server.Kill();
    const auto killed = Clock::now();
    std::vector<Reading> readings;
    ASSERT_TRUE(PlayToEnd(&readings, 3s)) << "Position never reached Length";
    EXPECT_LT(readings.back().Time - killed, 1s) << "the end was noticed late";
    EXPECT_EQ(Player->Position(), Player->Length());
    Player->Close();
    EXPECT_FALSE(Player->DeviceOpen());

    EXPECT_EQ(RaisedText([&] { Player->Open(); }), DeviceErrors::NoServer(file));
    ASSERT_TRUE(Server.Start());
    StartRecording();
    const std::int64_t before = Recorder->Frames();
    EXPECT_EQ(RaisedText([&] { Player->Open(); }), QStringLiteral("(nothing raised)"));
    Player->Play();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now()));
    EXPECT_GE(Recorder->FirstSound(before, 0.05f), 0) << "nothing heard after reconnecting";
}

// The output device goes away under the tone, as when headphones are unplugged.
TEST_F(ServerFailure, AStreamTheServerDropsCountsAsPlayedOut) {
    const QString file = MakeTone("1st.wav", {.Seconds = 4});
    Open(file);
    Player->Play();
    std::this_thread::sleep_for(300ms);
    const std::string pactl = "pactl -s " + Server.Address() + " ";
    ASSERT_EQ(std::system((pactl + "unload-module module-null-sink").c_str()), 0);
    std::vector<Reading> readings;
    ASSERT_TRUE(PlayToEnd(&readings, 3s)) << "Position never reached Length";
    Player->Close();

    EXPECT_EQ(RaisedText([&] { Player->Open(); }), DeviceErrors::NoOutput(file));
    ASSERT_EQ(std::system((pactl + "load-module module-null-sink sink_name=" +
                           PrivateSoundServer::SinkName + " >/dev/null")
                              .c_str()),
              0);
    // PipeWire's session manager takes a moment to set up a device that has just come.
    QString raised;
    const auto deadline = Clock::now() + 3s;
    do {
        raised = RaisedText([&] { Player->Open(); });
    } while (raised != QStringLiteral("(nothing raised)") && Clock::now() < deadline &&
             (std::this_thread::sleep_for(50ms), true));
    EXPECT_EQ(raised, QStringLiteral("(nothing raised)"));
    EXPECT_EQ(Player->Position(), 0);
}

struct FrozenCase {
    const char* Case;
    // Whether the player has connected before the server freezes.
    bool ConnectedBefore;
};

void PrintTo(const FrozenCase& row, std::ostream* out) {
    *out << row.Case;
}

class FrozenServer : public PlayerFixture, public ::testing::WithParamInterface<FrozenCase> {};

TEST_P(FrozenServer, OpenFailsInTimeSayingTheServerDoesNotAnswer) {
    const QString file = MakeTone("1st.wav", {.Seconds = 0.3});
    Player->SetFileName(file);
    if (GetParam().ConnectedBefore) {
        Player->Open();
        Player->Close();
    }
    Server.Freeze();
    QString raised;
    const auto took = Timed([&] { raised = RaisedText([&] { Player->Open(); }); });
    EXPECT_EQ(raised, DeviceErrors::NotAnswering(file));
    EXPECT_LT(took, kMostBlocking);
    EXPECT_FALSE(Player->DeviceOpen());

    Server.Thaw();
    EXPECT_EQ(RaisedText([&] { Player->Open(); }), QStringLiteral("(nothing raised)"));
    Player->Play();
    EXPECT_TRUE(PlayToEnd());
}

INSTANTIATE_TEST_SUITE_P(Connections, FrozenServer,
                         ::testing::Values(FrozenCase{"FirstConnection", false},
                                           FrozenCase{"ExistingConnection", true}),
                         [](const auto& row) { return std::string(row.param.Case); });

TEST_F(ServerFailure, CallsDuringAToneOnAFrozenServerReturnInTime) {
    const QString file = MakeTone("1st.wav", {.Seconds = 4});
    Open(file);
    Player->Play();
    std::this_thread::sleep_for(200ms);
    Server.Freeze();
    EXPECT_LT(Timed([&] { (void)Player->Position(); }), kMostBlocking);
    EXPECT_LT(Timed([&] { Player->Stop(); }), kMostBlocking);
    EXPECT_LT(Timed([&] { Player->Play(); }), kMostBlocking);
    EXPECT_LT(Timed([&] { Player->Close(); }), kMostBlocking);
    EXPECT_FALSE(Player->DeviceOpen());
    QString raised;
    EXPECT_LT(Timed([&] { raised = RaisedText([&] { Player->Open(); }); }), kMostBlocking);
    EXPECT_EQ(raised, DeviceErrors::NotAnswering(file));
    Server.Thaw();
}

// The device's Open on a device still playing: its deadline counts from the call, the old
// tone's end included, so a server that froze under the tone costs the Open no more than
// one that froze before it.
TEST_F(ServerFailure, AnOpenOverAToneOnAFrozenServerGivesUpInItsOwnTime) {
    // How long Open waits for a server that does not answer (the device's 1.5 s), with a
    // margin for a loaded machine, short of the quarter second that ending the old tone
    // may take.
    constexpr auto kOpenGivesUp = 1650ms;
    const QString file = MakeTone("1st.wav", {.Seconds = 4});
    const auto device = MakePulseSoundDevice(QString::fromStdString(Server.Address()));
    device->Open(file);
    device->Play();
    std::this_thread::sleep_for(200ms);
    Server.Freeze();
    QString raised;
    const auto took = Timed([&] { raised = RaisedText([&] { device->Open(file); }); });
    EXPECT_EQ(raised, DeviceErrors::NotAnswering(file));
    EXPECT_LT(took, kOpenGivesUp);
    Server.Thaw();
}

// A server that stops answering under a tone: the tone ends within a few seconds, as if
// played out, rather than leaving the window waiting for it for ever.
TEST_F(ServerFailure, AToneOnAServerThatStaysFrozenEndsInBoundedTime) {
    const QString file = MakeTone("1st.wav", {.Seconds = 8});
    Open(file);
    Player->Play();
    std::this_thread::sleep_for(300ms);
    Server.Freeze();
    EXPECT_TRUE(PlayToEnd(nullptr, 6s)) << "Position stayed at " << Player->Position();
    Player->Close();
    Server.Thaw();
}

}  // namespace
