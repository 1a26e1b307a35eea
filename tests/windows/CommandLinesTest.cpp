#include "tests/desktop/Run.h"
#include "tests/windows/TempFolder.h"
#include "ui/CommandLine.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The language of the run (wine-run.sh's LANG).
bool Russian() {
    const char* lang = std::getenv("LANG");
    return lang != nullptr && std::string_view(lang).starts_with("ru");
}

// A program of the build, found from this test's own folder.
QString Built(const char* fromTests) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return QDir::toNativeSeparators(
        QDir::cleanPath(QFileInfo(QString::fromWCharArray(self)).path() + QLatin1Char('/') +
                        QString::fromUtf8(fromTests)));
}

RunResult RunTool(const QStringList& args) {
    return RunProgram(Built(TONE_TOOL_FROM_TESTS), args);
}

RunResult RunTuner(const QStringList& args) {
    return RunProgram(Built(TUNER_FROM_TESTS), args);
}

// Folders as Russian users have them: the letters are outside the ANSI code page of any
// other language, and in Russian Windows' own (1251) a different byte from UTF-8's.
TEST(WindowsToneTool, WritesIntoAFolderWithCyrillicLetters) {
    TempFolder temp;
    const QString folder = temp.Path(QStringLiteral("Мои звуки\\Новая папка"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const RunResult run = RunTool(
        {QStringLiteral("--output"), folder, QStringLiteral("--length"), QStringLiteral("0.5")});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_EQ(run.Errors, QString());
    for (const char* tone : {"1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"}) {
        EXPECT_GT(QFileInfo(folder + QLatin1Char('\\') + QLatin1String(tone)).size(), 44) << tone;
    }
}

// A refusal names the folder as the user wrote it, in UTF-8 when the output is a pipe, and
// a refused option value too.
TEST(WindowsToneTool, NamesACyrillicFolderItCannotUse) {
    TempFolder temp;
    const QString missing = temp.Path(QStringLiteral("Нет такой папки"));
    const RunResult run = RunTool({QStringLiteral("--output"), missing});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Errors.contains(missing)) << run.Errors.toStdString();
    EXPECT_EQ(run.Errors.count(QLatin1Char('\n')), 1) << run.Errors.toStdString();

    const RunResult refused = RunTool({QStringLiteral("--tuning"), QStringLiteral("Ре-строй")});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_TRUE(refused.Errors.contains(QStringLiteral("«Ре-строй»")) ||
                refused.Errors.contains(QStringLiteral("“Ре-строй”")))
        << refused.Errors.toStdString();
}

TEST(WindowsToneTool, HelpIsUtf8WhenRedirected) {
    const RunResult run = RunTool({QStringLiteral("--help")});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Output.contains(QStringLiteral("записывает шесть эталонных звуков")))
        << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains(QChar(0xFFFD)));
}

// The window's program has no console: what it answers before its window goes to a pipe
// when it has one (and to a message box when not), worded for Windows.
TEST(WindowsTuner, HelpIsWordedForWindows) {
    const RunResult run = RunTuner({QStringLiteral("--help")});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    EXPECT_TRUE(run.Output.startsWith(Russian() ? QStringLiteral("Использование: guitar-tuner.exe")
                                                : QStringLiteral("Usage: guitar-tuner.exe")))
        << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("guitar-tuner-tones.exe --help")));
    for (const char* word : {"Wayland", "wayland", "man ", "(1)"}) {
        EXPECT_FALSE(run.Output.contains(QString::fromLatin1(word)))
            << word << " in " << run.Output.toStdString();
    }
}

// One line, ended as Windows' text is.
TEST(WindowsTuner, AnUnknownOptionIsRefusedByName) {
    const RunResult run = RunTuner({QStringLiteral("--громче")});
    EXPECT_EQ(run.ExitCode, 2) << run.Errors.toStdString();
    EXPECT_EQ(run.Errors,
              Russian() ? QStringLiteral("guitar-tuner: неизвестный параметр «--громче»; справка: "
                                         "guitar-tuner --help\r\n")
                        : QStringLiteral("guitar-tuner: unknown option “--громче”; help: "
                                         "guitar-tuner --help\r\n"));
}

// Windows' own platform needs no DISPLAY: one that Wine happens to pass on is no reason.
TEST(WindowsTuner, NoDisplayIsNeverMissing) {
    ASSERT_EQ(::_putenv("DISPLAY="), 0);
    ASSERT_EQ(::_putenv("WAYLAND_DISPLAY="), 0);
    ASSERT_EQ(::_putenv("QT_QPA_PLATFORM="), 0);
    const std::optional<QString> problem = NoDisplay({});
    EXPECT_FALSE(problem.has_value()) << problem.value_or(QString()).toStdString();
}

}  // namespace
