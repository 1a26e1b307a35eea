#include "tests/desktop/Run.h"

#include <gtest/gtest.h>

namespace {

// No display of any kind, and no platform asked for: what a terminal without a desktop has.
QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"}) {
        env.remove(QString::fromLatin1(name));
    }
    return env;
}

struct InfoCase {
    const char* Argument;
    const char* Expected;  // the output begins so
};

void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.Argument;
}

class InfoOption : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoOption, PrintsAndExitsWithoutADisplay) {
    const RunResult run = RunProgram(QStringLiteral(PROGRAM_FILE),
                                     {QString::fromLatin1(GetParam().Argument)}, WithoutDisplay());
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(run.Output.startsWith(QString::fromUtf8(GetParam().Expected)))
        << run.Output.toStdString();
    EXPECT_TRUE(run.Output.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Options, InfoOption,
                         ::testing::Values(InfoCase{"--version",
                                                    TUNER_EXECUTABLE " " TUNER_VERSION "\n"},
                                           InfoCase{"--help", "Использование: " TUNER_EXECUTABLE},
                                           InfoCase{"-h", "Использование: " TUNER_EXECUTABLE}),
                         [](const auto& row) {
                             return row.param.Argument[1] == 'h'
                                        ? std::string("Short")
                                        : std::string(row.param.Argument + 2);
                         });

TEST(InfoOption, HelpNamesBothOptionsAndTheToneFiles) {
    const RunResult run =
        RunProgram(QStringLiteral(PROGRAM_FILE), {QStringLiteral("--help")}, WithoutDisplay());
    EXPECT_TRUE(run.Output.contains(QStringLiteral("--version")));
    EXPECT_TRUE(run.Output.contains(QStringLiteral("1st.wav")));
    EXPECT_LE(run.Output.count(QLatin1Char('\n')), 15) << "a short text";
}

// Any other argument goes on to start the window, which without a display cannot open:
// the program gets as far as asking Qt for one.
TEST(OtherArguments, StillStartTheWindow) {
    for (const char* arg : {"--bogus", "1st.wav", "-style=fusion"}) {
        const RunResult run =
            RunProgram(QStringLiteral(PROGRAM_FILE), {QString::fromLatin1(arg)}, WithoutDisplay());
        EXPECT_NE(run.ExitCode, 0) << arg;
        EXPECT_TRUE(run.Errors.contains(QStringLiteral("display")) ||
                    run.Errors.contains(QStringLiteral("platform plugin")))
            << arg << ": " << run.Errors.toStdString();
        EXPECT_FALSE(run.Output.contains(QStringLiteral("Использование"))) << arg;
    }
}

// Qt's own options keep working: -platform is Qt's to read, over the environment's choice
// of a platform that would work; a name Qt does not know, Qt refuses by name.
TEST(OtherArguments, QtPlatformOptionReachesQt) {
    QProcessEnvironment env = WithoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const RunResult run =
        RunProgram(QStringLiteral(PROGRAM_FILE),
                   {QStringLiteral("-platform"), QStringLiteral("no-such-platform")}, env);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Errors.contains(QStringLiteral("no-such-platform")))
        << run.Errors.toStdString();
}

}  // namespace
