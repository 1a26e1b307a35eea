// Listening in the window, from outside: the program on a screen and a sound server of its
// own, whose recording source plays prepared string tones (a null sink's monitor fed with
// paplay). Listening is turned on through the menu; the meter is read as a screen reader
// reads it (at-spi over a private session bus) and by its pixels.

#include "tests/e2e/rig/AtSpi.h"
#include "tests/e2e/rig/TunerStage.h"
#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Layout::MeterBarLeft;
using Layout::MeterBarWidth;
using Layout::MeterHeight;
const std::string SourceSink = "strings";
const std::string MeterName = "Отклонение от струны";
const std::array<const char*, 6> ToneFiles = {"1st.wav", "2nd.wav", "3rd.wav",
                                              "4th.wav", "5th.wav", "6th.wav"};

int NeedleX(double cents) {
    const double share = (std::clamp(cents, -50.0, 50.0) + 50.0) / 100.0;
    return MeterBarLeft + static_cast<int>(std::lround(share * (MeterBarWidth - 1)));
}

class Listen : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_EQ(Stage.Problem(), "");
        ASSERT_TRUE(Pactl("load-module module-null-sink sink_name=" + SourceSink +
                          " rate=48000 format=float32le channels=1"));
        ASSERT_TRUE(SetDefaultSource(SourceSink + ".monitor"));
        ASSERT_EQ(Spi.Problem(), "");
    }

    bool Pactl(const std::string& args, std::string* out = nullptr) {
        return Stage.Sound().RunPactl(args, out);
    }

    // Sets the default and gives the server its while to report it, going on either way:
    // what the meter then hears tells whether it took.
    bool SetDefaultSource(const std::string& name) {
        if (!Pactl("set-default-source " + name)) {
            return false;
        }
        Stage.Sound().WaitForDefaultSource(name);
        return true;
    }

    void StartProgram(std::vector<std::string> env = {}) {
        const std::vector<std::string> bus = Spi.Env();
        env.insert(env.end(), bus.begin(), bus.end());
        ASSERT_TRUE(Stage.StartProgram({TUNER_PATH}, Stage.Folder(), env));
        ASSERT_TRUE(TunerStage::WaitUntil([&] { return Spi.FindApplication(); }, 15s))
            << "the program never appeared on the accessibility bus";
    }

    struct MeterReading {
        std::string Description;
        double Cents = std::nan("");
    };
    MeterReading ReadMeter() {
        if (MeterPath.empty()) {
            MeterPath = Spi.FindNode("slider", MeterName);
        }
        if (MeterPath.empty()) {
            return {};
        }
        MeterReading reading;
        reading.Description = Spi.Property(MeterPath, "org.a11y.atspi.Accessible", "Description");
        reading.Cents = Spi.Number(MeterPath, "org.a11y.atspi.Value", "CurrentValue");
        return reading;
    }
    // Polls the meter until its description contains text; the last reading.
    MeterReading WaitForMeter(const std::string& text, std::chrono::milliseconds timeout) {
        MeterReading last;
        TunerStage::WaitUntil(
            [&] {
                last = ReadMeter();
                return last.Description.find(text) != std::string::npos;
            },
            timeout, 50ms);
        return last;
    }

    int ClientHeight() { return Stage.Client().H; }

    // Through the menu, as a keyboard user: Shift+F10, then up from the bottom past
    // "Стандартный строй" and the sources submenu to "Слушать".
    void ToggleThroughMenu() {
        Stage.Key("F10", {"Shift_L"});
        std::this_thread::sleep_for(400ms);
        for (int i = 0; i < 3; ++i) {
            Stage.Key("Up");
            std::this_thread::sleep_for(50ms);
        }
        Stage.Key("Return");
    }
    void TurnOn() {
        ToggleThroughMenu();
        ASSERT_TRUE(TunerStage::WaitUntil(
            [&] { return ClientHeight() == Layout::Height + MeterHeight; }, 10s))
            << "the window did not grow by the meter: " << ClientHeight();
    }

    // Plays a file into the source's sink; the process ends with the file.
    std::unique_ptr<ChildProcess> PlayIntoSource(const std::string& file) {
        return Stage.Play(file, SourceSink);
    }

    // Six tones of tonegen's with A4 detuned by cents, in a folder of their own.
    std::string Tones(double cents, const std::string& name) {
        const std::string folder = Stage.Folder() + "/" + name;
        EXPECT_TRUE(TunerStage::WriteDetunedTones(folder, cents, 4));
        return folder;
    }

    int Boxes() {
        int count = 0;
        for (WindowId window : Stage.Desktop().WindowsTitled(Title)) {
            count += window != Stage.MainWindow() ? 1 : 0;
        }
        return count;
    }

    // The needle's column in the window, -1 while none shows.
    int NeedleColumn() {
        const double column = Stage.NeedleColumn();
        return std::isnan(column) ? -1 : MeterBarLeft + static_cast<int>(column);
    }
    bool BarGreen() {
        return Stage.At(MeterBarLeft + 2, Layout::MeterBarTopRow).Near(Colour::Lime, 30);
    }

    TunerStage Stage{[] {
        TunerStage::Options options;
        options.Start = false;
        options.ToneSeconds = 4;
        return options;
    }()};
    AtSpi Spi{Stage};
    std::string MeterPath;
};

struct HeardCase {
    const char* Name;
    int String;
    double Cents;
    const char* Note;
    bool InTune;
};

class ListenHeard : public Listen, public ::testing::WithParamInterface<HeardCase> {};

TEST_P(ListenHeard, MeterShowsTheStringAgainstItsTarget) {
    const HeardCase& c = GetParam();
    StartProgram();
    const std::vector<Rgb> buttonsBefore = Stage.Snapshot(Layout::RunButton);
    TurnOn();
    // Once the menu has gone from the screen.
    EXPECT_TRUE(TunerStage::WaitUntil(
        [&] {
            return TunerStage::Difference(Stage.Snapshot(Layout::RunButton), buttonsBefore) < 0.01;
        },
        3s, 50ms))
        << "the controls moved";
    EXPECT_NE(WaitForMeter("Не слышно", 5s).Description.find("Не слышно"), std::string::npos);

    const std::string folder = Tones(c.Cents, c.Name);
    const auto player = PlayIntoSource(folder + "/" + ToneFiles[static_cast<size_t>(c.String - 1)]);
    const std::string target = std::string(c.Note) + ", ";
    MeterReading reading = WaitForMeter(target, 5s);
    ASSERT_NE(reading.Description.find(target), std::string::npos) << reading.Description;
    // Settled on the string: within 0.5 cent of its detune, or in tune.
    bool inTuneSeen = false;
    bool settled = false;
    TunerStage::WaitUntil(
        [&] {
            reading = ReadMeter();
            inTuneSeen = inTuneSeen || reading.Description.find("в строю") != std::string::npos;
            settled =
                std::abs(reading.Cents - c.Cents) < 0.5 && reading.Description.find(c.Note) == 0;
            return settled && (!c.InTune || inTuneSeen);
        },
        3s, 50ms);
    EXPECT_TRUE(settled) << reading.Description << " " << reading.Cents;
    EXPECT_EQ(inTuneSeen, c.InTune) << reading.Description;
    if (c.InTune) {
        EXPECT_TRUE(BarGreen());
        EXPECT_TRUE(Stage.LineColour(c.String).Near(Colour::Lime, 30));
    } else {
        EXPECT_FALSE(BarGreen());
        EXPECT_NEAR(NeedleColumn(), NeedleX(c.Cents), 3);
        EXPECT_TRUE(Stage.LineColour(c.String).Near(Rgb{255, 255, 0}, 30));
        const std::string direction = c.Cents < 0 ? "ниже" : "выше";
        EXPECT_NE(reading.Description.find(direction), std::string::npos) << reading.Description;
    }
    // The rest of the tone: never in tune when it is not.
    while (player->Running() && !c.InTune) {
        EXPECT_EQ(ReadMeter().Description.find("в строю"), std::string::npos);
    }
    EXPECT_EQ(Boxes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Strings, ListenHeard,
                         ::testing::Values(HeardCase{"E2Flat15", 6, -15.0, "E2", false},
                                           HeardCase{"G3InTune", 3, 0.0, "G3", true},
                                           HeardCase{"E4Sharp3", 1, 3.0, "E4", false},
                                           HeardCase{"A2Flat3", 5, -3.0, "A2", false}),
                         [](const auto& row) { return row.param.Name; });

TEST_F(Listen, TargetFollowsTheStringHeardAndShortcutTurnsItOff) {
    StartProgram();
    TurnOn();
    const std::string folder = Tones(0.0, "standard");
    auto player = PlayIntoSource(folder + "/6th.wav");
    EXPECT_EQ(WaitForMeter("E2, ", 5s).Description.rfind("E2, ", 0), 0u);
    player->Kill();
    player = PlayIntoSource(folder + "/5th.wav");
    const MeterReading reading = WaitForMeter("A2, ", 5s);
    EXPECT_EQ(reading.Description.rfind("A2, ", 0), 0u) << reading.Description;
    EXPECT_TRUE(Stage.LineColour(6).Near(Colour::White, 10));
    // Off again by the shortcut: the window as it was.
    Stage.Key("l", {"Control_L"});
    EXPECT_TRUE(TunerStage::WaitUntil([&] { return ClientHeight() == Layout::Height; }, 5s))
        << ClientHeight();
    EXPECT_TRUE(
        TunerStage::WaitUntil([&] { return Stage.LineColour(5).Near(Colour::White, 10); }, 2s))
        << Stage.LineColour(5).Text();
}

TEST_F(Listen, TheProgramsOwnReferenceNeverCountsAsInTune) {
    // The source hears the speaker: the sink the program plays into.
    ASSERT_TRUE(SetDefaultSource(PrivateSoundServer::SinkName + ".monitor"));
    StartProgram();
    TurnOn();
    const auto pressed = Stage.PressString(6);
    bool referenceSeen = false;
    bool inTuneSeen = false;
    TunerStage::WaitUntil(
        [&] {
            const MeterReading reading = ReadMeter();
            referenceSeen =
                referenceSeen || reading.Description.find("Звучит эталон") != std::string::npos;
            inTuneSeen = inTuneSeen || reading.Description.find("в строю") != std::string::npos;
            return Clock::now() - pressed > 6s;
        },
        8s, 50ms);
    EXPECT_TRUE(referenceSeen);
    EXPECT_FALSE(inTuneSeen);
    EXPECT_TRUE(Stage.HeardSince(pressed).size() >= 1) << "the reference did not sound";
}

struct FailureCase {
    const char* Name;
    std::function<void(Listen&)> Before;  // before listening is turned on
    std::function<void(Listen&)> After;   // once it is on
    const char* Message;
    bool StaysOn;
    // Removing every sink of a private PipeWire server stalls the rig's recording of the
    // stage's monitor; the capture test covers that server without one.
    bool PulseAudioOnly = false;
};

class ListenFails : public Listen, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ListenFails, OneMessageAndTheTunerGoesOn) {
    const FailureCase& c = GetParam();
    if (c.PulseAudioOnly && Stage.Sound().Server() == PrivateSoundServer::Kind::PipeWire) {
        GTEST_SKIP() << "PulseAudio only";
    }
    StartProgram();
    if (c.Before) {
        c.Before(*this);
    }
    ToggleThroughMenu();
    if (c.After) {
        ASSERT_TRUE(TunerStage::WaitUntil(
            [&] { return ClientHeight() == Layout::Height + MeterHeight; }, 10s));
        c.After(*this);
    }
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Boxes() >= 1; }, 10s)) << "no message";
    const std::string label = Spi.FindNode("label", c.Message);
    EXPECT_FALSE(label.empty()) << "no message saying " << c.Message;
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Boxes(), 1);
    Stage.Key("Return");
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Boxes() == 0; }, 5s));
    const int expected = c.StaysOn ? Layout::Height + MeterHeight : Layout::Height;
    EXPECT_TRUE(TunerStage::WaitUntil([&] { return ClientHeight() == expected; }, 5s))
        << ClientHeight();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Boxes(), 0);
    EXPECT_TRUE(Stage.Program().Running());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ListenFails,
    ::testing::Values(
        FailureCase{"NoServer", [](Listen& test) { test.Stage.Sound().Kill(); }, nullptr,
                    "звуковой сервер не запущен", false},
        FailureCase{"ServerGone", nullptr, [](Listen& test) { test.Stage.Sound().Kill(); },
                    "звуковой сервер завершил работу", false},
        FailureCase{"SourceGone",
                    [](Listen& test) {
                        ASSERT_TRUE(test.Pactl(
                            "load-module module-null-sink sink_name=other rate=48000 channels=1"));
                        ASSERT_TRUE(test.SetDefaultSource("other.monitor"));
                    },
                    [](Listen& test) { ASSERT_EQ(test.Stage.Sound().UnloadNullSinks("other"), 1); },
                    "слушаю вход по умолчанию", true},
        FailureCase{"NoInput",
                    [](Listen& test) { ASSERT_GE(test.Stage.Sound().UnloadNullSinks(), 0); },
                    nullptr, "нет ни одного микрофона", false, true}),
    [](const auto& row) { return row.param.Name; });

}  // namespace
