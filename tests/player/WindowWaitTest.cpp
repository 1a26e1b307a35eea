// The window over the real sound device: a string press returns at once whatever the file
// or the server does, and the tone or the one error box follows when it is known; a tone
// the server loses while it plays says so.
#include "audio/PulseSoundDevice.h"
#include "tests/audio/FileSeams.h"
#include "tests/player/ToneFile.h"
#include "tests/support/sound/PrivateSoundServer.h"
#include "ui/TForm1.h"
#include "ui/components/TApplication.h"
#include "ui/texts/DeviceErrors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>

namespace {

using namespace std::chrono_literals;

class WindowOverTheServer : public ::testing::Test {
protected:
    WindowOverTheServer() {
        Folder = Server.Folder() + "/tones";
        std::filesystem::create_directories(Folder);
        for (const char* name : {"1st.wav", "2nd.wav"}) {
            // Longer than the server's queue, so that a frozen server leaves it unwritten.
            EXPECT_TRUE(WriteTone(Folder + "/" + name, {.Seconds = 4.0}));
        }
        FormerFolder = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(Folder));
        Form = std::make_unique<TForm1>(
            MakePulseSoundDevice(QString::fromStdString(Server.Address())));
        Application->SetErrorBox([this](const QString&, const QString& text) { Errors << text; });
    }
    ~WindowOverTheServer() override {
        FileSeams::ReleaseReads();
        Server.Thaw();
        Form.reset();
        Application->SetErrorBox({});
        QDir::setCurrent(FormerFolder);
    }

    // Runs the event loop until done holds; false after timeout.
    static bool LoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > timeout.count()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    int RedLine() const {
        for (int k = 1; k <= 6; ++k) {
            if (Form->Line(k).Brush().Color() == clRed) {
                return k;
            }
        }
        return 0;
    }
    // Right after the press: the steps up to the open are done, and nothing else yet.
    void ExpectPressReturnedBeforeTheOpen() {
        EXPECT_TRUE(Form->MediaPlayer1->Opening());
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join(" | ").toStdString();
        EXPECT_EQ(Form->Tuner->Playing, 1);
        EXPECT_EQ(RedLine(), 0);
    }

    PrivateSoundServer Server;
    std::string Folder;
    QString FormerFolder;
    std::unique_ptr<TForm1> Form;
    QStringList Errors;
};

TEST_F(WindowOverTheServer, APressOnAStalledFileReturnsAndTheToneStartsOnceItReads) {
    FileSeams::StallReads();
    Application->Dispatch(Form->Button1->OnClick);
    // The press is back while the file's read still hangs: a press that waited for the
    // file would have given up on it, with an error box, before it came back.
    ASSERT_TRUE(FileSeams::WaitUntilAReadStalls(5s));
    ExpectPressReturnedBeforeTheOpen();
    FileSeams::ReleaseReads();
    ASSERT_TRUE(LoopUntil([&] { return !Form->MediaPlayer1->Opening(); }, 5s));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(" | ").toStdString();
    EXPECT_EQ(RedLine(), 6);
    EXPECT_TRUE(LoopUntil([&] { return Form->Gauge1->Progress() > 0; }, 5s))
        << "the gauge does not follow the tone";
}

TEST_F(WindowOverTheServer, APressWhileTheLastFileHangsPlaysAsIfTheLastPressHadNotBeen) {
    FileSeams::StallReads();
    Application->Dispatch(Form->Button1->OnClick);
    ASSERT_TRUE(FileSeams::WaitUntilAReadStalls(5s));
    // The first string's read stays stuck in the kernel for the rest of the test.
    FileSeams::LetNewReadsPass();
    QElapsedTimer sinceThePress;
    sinceThePress.start();
    Application->Dispatch(Form->Button2->OnClick);
    ASSERT_TRUE(LoopUntil([&] { return RedLine() == 5; }, 5s)) << "no second tone";
    // An open that waited out the stuck one's bound (1.2 s from its press) would start
    // after it; one that starts at once is a matter of milliseconds.
    EXPECT_LT(sinceThePress.elapsed(), 600) << "the second press waited for the first";
    EXPECT_TRUE(LoopUntil([&] { return Form->Gauge1->Progress() > 0; }, 5s));
    LoopUntil([] { return false; }, 1500ms);  // past the stuck open's bound
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(" | ").toStdString();
    EXPECT_EQ(RedLine(), 5);
}

// A failing disk or share: the file's reads fail with EIO a little into the tone.
TEST_F(WindowOverTheServer, AReadThatFailsPartwayIsSaidOnceAsAReadError) {
    Application->Dispatch(Form->Button1->OnClick);
    ASSERT_TRUE(LoopUntil([&] { return Form->Gauge1->Progress() >= 5; }, 5s)) << "no tone";
    FileSeams::FailReadsWith(EIO);
    ASSERT_TRUE(LoopUntil([&] { return !Errors.isEmpty(); }, 10s)) << "silence, no word";
    FileSeams::FailReadsWith(0);
    EXPECT_EQ(Errors[0], TApplication::ErrorBoxText(DeviceErrors::ReadFailed("1st.wav", EIO)));
    LoopUntil([] { return false; }, 500ms);
    EXPECT_EQ(Errors.size(), 1) << Errors.join(" | ").toStdString();
    EXPECT_EQ(Form->Tuner->Playing, 0);
}

TEST_F(WindowOverTheServer, APressOnAFrozenServerReturnsAndItsErrorComesOnce) {
    // Connected first, as after an earlier tone.
    Application->Dispatch(Form->Button2->OnClick);
    ASSERT_TRUE(LoopUntil([&] { return RedLine() == 5; }, 5s));
    Server.Freeze();
    Application->Dispatch(Form->Button1->OnClick);
    ExpectPressReturnedBeforeTheOpen();
    ASSERT_TRUE(LoopUntil([&] { return !Errors.isEmpty(); }, 10s)) << "no error box";
    EXPECT_FALSE(Form->MediaPlayer1->DeviceOpen());
    EXPECT_TRUE(LoopUntil([&] { return Form->Tuner->Playing == 0; }, 5s));
    EXPECT_EQ(RedLine(), 0);
    LoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(Errors.size(), 1) << Errors.join(" | ").toStdString();
}

// The server dies, or freezes, a little into the tone.
struct ServerLoss {
    const char* Name;
    std::function<void(PrivateSoundServer&)> Lose;
    std::function<QString(const QString&)> Text;
};
void PrintTo(const ServerLoss& loss, std::ostream* out) {
    *out << loss.Name;
}

class ToneLost : public WindowOverTheServer, public ::testing::WithParamInterface<ServerLoss> {};

TEST_P(ToneLost, MidToneSaysTheToneWasCutOffOnce) {
    Application->Dispatch(Form->Button1->OnClick);
    ASSERT_TRUE(LoopUntil([&] { return Form->Gauge1->Progress() >= 5; }, 5s)) << "no tone";
    GetParam().Lose(Server);
    ASSERT_TRUE(LoopUntil([&] { return !Errors.isEmpty(); }, 5s)) << "no word of the cut";
    EXPECT_EQ(Errors[0], TApplication::ErrorBoxText(GetParam().Text("1st.wav")));
    EXPECT_EQ(Form->Tuner->Playing, 0);
    EXPECT_EQ(RedLine(), 0);
    LoopUntil([] { return false; }, 500ms);
    EXPECT_EQ(Errors.size(), 1) << Errors.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ToneLost,
    ::testing::Values(ServerLoss{"Killed", [](PrivateSoundServer& s) { s.Kill(); },
                                 [](const QString& f) { return DeviceErrors::CutOff(f); }},
                      ServerLoss{"Frozen", [](PrivateSoundServer& s) { s.Freeze(); },
                                 [](const QString& f) { return DeviceErrors::Stalled(f); }}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
