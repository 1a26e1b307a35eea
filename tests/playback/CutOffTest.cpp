// A tone that the sound server loses while it plays (it dies, freezes or drops the stream)
// ends at once with one error box that says so; nothing replays or runs on into more boxes.
#include "tests/playback/TunerFixture.h"

#include <functional>

namespace {

struct CutOffPath {
    const char* Name;
    std::function<void(TunerFixture&)> Start;  // a tone under way, 100 ms into it
    DeviceFault Why;
    const char* Text;
};
void PrintTo(const CutOffPath& path, std::ostream* out) {
    *out << path.Name;
}

#ifdef _WIN32
constexpr const char* Stalled = "Звук «%1» прервался: служба звука Windows перестала отвечать.";
constexpr const char* Ended =
    "Звук «%1» прервался: служба звука Windows прекратила воспроизведение.";
#else
constexpr const char* Stalled = "Звук «%1» прервался: звуковой сервер перестал отвечать.";
constexpr const char* Ended = "Звук «%1» прервался: звуковой сервер прекратил воспроизведение.";
#endif

class CutOff : public TunerFixture, public ::testing::WithParamInterface<CutOffPath> {};

TEST_P(CutOff, IsReportedOnceAndTheTunerGoesQuiet) {
    GetParam().Start(*this);
    ASSERT_EQ(Tuner().Playing, 1);
    const QString file = Device->OpenFile();
    Device->CutOffTone(GetParam().Why);
    Step();
    ASSERT_EQ(Errors.size(), 1) << Errors.join(" | ").toStdString();
    EXPECT_EQ(Errors[0], QString::fromUtf8(GetParam().Text).arg(file));
    EXPECT_EQ(Tuner().Playing, 0);
    EXPECT_EQ(RedLine(), 0);
    EXPECT_EQ(Form->Gauge1->Progress(), 0);
    EXPECT_FALSE(Form->MediaPlayer1->DeviceOpen());
    Device->ClearLog();
    Run(10000);  // no replay after the pause, no next step of the run
    EXPECT_EQ(Errors.size(), 1) << Errors.join(" | ").toStdString();
    EXPECT_TRUE(Device->Calls.isEmpty()) << Device->Calls.join(", ").toStdString();
    EXPECT_EQ(Tuner().RunStep, 0);
    EXPECT_TRUE(StringButtonsEnabled());
    EXPECT_EQ(Form->Button7->Caption(), "Все");

    // A string button plays again, with no further word.
    ClickString(1);
    RunUntilToneEnds();
    EXPECT_EQ(Errors.size(), 1);
}

const CutOffPath CutOffPaths[] = {
    {"StringStalled",
     [](TunerFixture& t) {
         t.ClickString(2);
         t.Run(100);
     },
     DeviceFault::Stalled, Stalled},
    {"StringEnded",
     [](TunerFixture& t) {
         t.ClickString(3);
         t.Run(100);
     },
     DeviceFault::CutOff, Ended},
    {"Repeated",
     [](TunerFixture& t) {
         t.SetRepeat(true);
         t.ClickString(4);
         t.Run(100);
     },
     DeviceFault::CutOff, Ended},
    {"RunStep",
     [](TunerFixture& t) {
         t.SetRepeat(true);
         t.Click(*t.Form->Button7);
         t.Run(10 + 410 + 100);  // into string 5's tone
     },
     DeviceFault::Stalled, Stalled},
};

INSTANTIATE_TEST_SUITE_P(Paths, CutOff, ::testing::ValuesIn(CutOffPaths),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
