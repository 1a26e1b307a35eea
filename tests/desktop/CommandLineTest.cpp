/*
 * Runs the built program as a child process and checks its exit code and what it wrote to each
 * stream. The environment starts from WithoutDisplay, and a test then sets the locale or platform
 * variables it is about before handing it to RunProgram. Three outcomes are told apart: 0 for the
 * help and the version, 2 for a refused option, 1 when the window has no display to open on. Most
 * cases are rows of a table, each run as a test of its own, with the texts expected in Russian or
 * English as the row's locale asks.
 */
#include "tests/desktop/Run.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace {

// No display of any kind, and no platform asked for: what a terminal without a desktop has.
// The runtime folder is an empty one, as a desktop's holds its Wayland socket.
QProcessEnvironment WithoutDisplay() {
    // Static, so the folder lasts until the test program ends. A local one would be deleted on
    // return, before the child process was even started with its path.
    static const QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LANG is not among these and comes through from the caller's environment, so a test that
    // depends on the language has to set or remove it itself.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                             "XAUTHORITY", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
        env.remove(QString::fromLatin1(name));
    }
    // With WAYLAND_DISPLAY unset, libwayland still tries the socket wayland-0 in this folder, so
    // removing the variables alone could leave a running desktop within reach.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
}

struct InfoCase {
    const char* Argument;
    const char* Expected;  // the output begins so
};

// googletest finds this by argument-dependent lookup and names the row in its messages with it,
// instead of dumping the struct's bytes.
void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.Argument;
}

class InfoOption : public ::testing::TestWithParam<InfoCase> {};

// Exit code 0 here means the option was answered before any window was tried, since in this
// environment opening one fails.
TEST_P(InfoOption, PrintsAndExitsWithoutADisplay) {
    const RunResult run = RunProgram(QStringLiteral(PROGRAM_FILE),
                                     {QString::fromLatin1(GetParam().Argument)}, WithoutDisplay());
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    // Only the beginning is compared. The --version row's text ends in a newline, so it fixes the
    // whole first line; the help rows fix just the start of theirs.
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
                             // A test name may hold only letters, digits and underscores, so the
                             // dashes are cut off: "--version" + 2 gives "version". The same cut
                             // would leave "-h" empty, so that row, the one with 'h' at index 1,
                             // is called "Short".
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

// The help in the language the window would speak: the first of the user's languages the
// program has (LANGUAGE first, as Qt reads it), English for another language, Russian for
// the C locale.
struct HelpLanguageCase {
    const char* Name;
    // Set in a cleared environment: what is listed here is all the program is told about the
    // language.
    std::vector<std::pair<const char*, const char*>> Env;
    // False stands for Russian, the only other language the test expects.
    bool English;
};

void PrintTo(const HelpLanguageCase& c, std::ostream* out) {
    *out << c.Name;
}

class HelpLanguage : public ::testing::TestWithParam<HelpLanguageCase> {};

TEST_P(HelpLanguage, IsTheLocalesLanguage) {
    QProcessEnvironment env = WithoutDisplay();
    // WithoutDisplay has already removed three of these; LANG is the one it leaves. If it stayed,
    // a row that sets only LANGUAGE or LC_ALL would be mixed with the language of whoever runs the
    // tests.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        env.remove(QString::fromLatin1(name));
    }
    for (const auto& [name, value] : GetParam().Env) {
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    const RunResult run = RunProgram(QStringLiteral(PROGRAM_FILE), {QStringLiteral("--help")}, env);
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    // The two ranges take in the Russian letters except Ё and ё, which lie outside them in
    // Unicode. A single match in the English help means that some line was left untranslated.
    const bool cyrillic = run.Output.contains(QRegularExpression(QStringLiteral("[А-Яа-я]")));
    if (GetParam().English) {
        EXPECT_TRUE(
            run.Output.startsWith(QStringLiteral("Usage: " TUNER_EXECUTABLE " [Qt options]\n")))
            << run.Output.toStdString();
        EXPECT_FALSE(cyrillic) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("man " TUNER_EXECUTABLE "\n")));
    } else {
        EXPECT_TRUE(run.Output.startsWith(QStringLiteral("Использование: " TUNER_EXECUTABLE)))
            << run.Output.toStdString();
    }
    // Option names are not translated, so this holds for both languages.
    EXPECT_TRUE(run.Output.contains(QStringLiteral("--help, -h")));
}

// LANGUAGE is a list in order of preference, separated by colons. With LANG=en_US.UTF-8 and
// LANGUAGE=ru:en, ru comes first and the help is Russian although the locale is American; with
// LANG=ru_RU.UTF-8 and LANGUAGE=en it is the other way round. BritishByLangAlone shows that LANG
// is enough when nothing outranks it.
INSTANTIATE_TEST_SUITE_P(
    Locales, HelpLanguage,
    ::testing::Values(HelpLanguageCase{"Russian", {{"LC_ALL", "ru_RU.UTF-8"}}, false},
                      HelpLanguageCase{"American", {{"LC_ALL", "en_US.UTF-8"}}, true},
                      HelpLanguageCase{"BritishByLangAlone", {{"LANG", "en_GB.UTF-8"}}, true},
                      HelpLanguageCase{"GermanReadsEnglish", {{"LC_ALL", "de_DE.UTF-8"}}, true},
                      HelpLanguageCase{"CLocale", {{"LC_ALL", "C.UTF-8"}}, false},
                      HelpLanguageCase{"LanguageEnOverRussian",
                                       {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en"}},
                                       true},
                      HelpLanguageCase{"LanguageRuEnOverEnglish",
                                       {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru:en"}},
                                       false}),
    [](const auto& row) { return std::string(row.param.Name); });

// Qt's options and other words go on to start the window, which without a display cannot
// open: the program says so in one line of its own rather than letting Qt abort it.
TEST(OtherArguments, StillStartTheWindow) {
    // Two of the lists hold --bogus where it is not an option: after -qwindowtitle it is that
    // option's value, and after "--" it is a plain word, as "--" ends the options. Read as an
    // option it would be refused with exit code 2.
    for (const QStringList& args :
         {QStringList{QStringLiteral("1st.wav")}, QStringList{QStringLiteral("-style=fusion")},
          QStringList{QStringLiteral("--style"), QStringLiteral("fusion")},
          // A value of Qt's option, though it looks like an option.
          QStringList{QStringLiteral("-qwindowtitle"), QStringLiteral("--bogus")},
          QStringList{QStringLiteral("-reverse"), QStringLiteral("--"),
                      QStringLiteral("--bogus")}}) {
        const RunResult run = RunProgram(QStringLiteral(PROGRAM_FILE), args, WithoutDisplay());
        // One test runs all the lists, so each message has to say which one failed.
        const std::string named = args.join(QLatin1Char(' ')).toStdString();
        // 1 means the command line was accepted and the program got as far as looking for a
        // display; 2 would mean it refused a word.
        EXPECT_EQ(run.ExitCode, 1) << named << ": " << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(QStringLiteral("DISPLAY")))
            << named << ": " << run.Errors.toStdString();
        EXPECT_FALSE(run.Output.contains(QStringLiteral("Использование"))) << named;
    }
}

struct UnknownCase {
    const char* Name;
    const char* Locale;  // LC_ALL
    QStringList Args;
    const char* Line;  // the whole of stderr
};

void PrintTo(const UnknownCase& c, std::ostream* out) {
    *out << c.Name;
}

class UnknownOption : public ::testing::TestWithParam<UnknownCase> {};

// An option that is neither the program's nor Qt's is refused by name, before any display is
// looked for, in the window's language, with exit code 2 as for any refused command line.
TEST_P(UnknownOption, IsRefusedInOneLineWithExitCode2) {
    const UnknownCase& c = GetParam();
    QProcessEnvironment env = WithoutDisplay();
    env.remove(QStringLiteral("LANG"));
    // LC_ALL outranks the other LC_ variables and LANG, and WithoutDisplay has removed LANGUAGE,
    // so the row's locale alone decides the language.
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.Locale));
    const RunResult run = RunProgram(QStringLiteral(PROGRAM_FILE), c.Args, env);
    EXPECT_EQ(run.ExitCode, 2) << run.Errors.toStdString();
    // Compared whole, not by its beginning: one more line on stderr, from Qt or about the missing
    // display, fails the test.
    EXPECT_EQ(run.Errors, QString::fromUtf8(c.Line));
    EXPECT_TRUE(run.Output.isEmpty()) << run.Output.toStdString();
}

// The English row shows that a file name before the option is passed over and that the option is
// quoted with its value, "--bogus=1". AfterQtsOwn has -style take "fusion" as its value, so the
// next word is the one refused; its Cyrillic letters must come back unchanged on stderr.
INSTANTIATE_TEST_SUITE_P(
    Options, UnknownOption,
    ::testing::Values(
        UnknownCase{"Russian",
                    "ru_RU.UTF-8",
                    {QStringLiteral("--bogus")},
                    TUNER_EXECUTABLE ": неизвестный параметр «--bogus»; справка: " TUNER_EXECUTABLE
                                     " --help\n"},
        UnknownCase{"CLocaleSpeaksRussian",
                    "C",
                    {QStringLiteral("-x")},
                    TUNER_EXECUTABLE ": неизвестный параметр «-x»; справка: " TUNER_EXECUTABLE
                                     " --help\n"},
        UnknownCase{"English",
                    "en_US.UTF-8",
                    {QStringLiteral("1st.wav"), QStringLiteral("--bogus=1")},
                    TUNER_EXECUTABLE ": unknown option “--bogus=1”; help: " TUNER_EXECUTABLE
                                     " --help\n"},
        UnknownCase{"AfterQtsOwn",
                    "ru_RU.UTF-8",
                    {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--Звук")},
                    TUNER_EXECUTABLE ": неизвестный параметр «--Звук»; справка: " TUNER_EXECUTABLE
                                     " --help\n"}),
    [](const auto& row) { return std::string(row.param.Name); });

struct NoDisplayCase {
    const char* Name;
    // Applied last, so a row can put back a variable that WithoutDisplay removed, such as
    // WAYLAND_DISPLAY.
    std::vector<std::pair<const char*, const char*>> Env;  // set over WithoutDisplay()
    QStringList Args;
    const char* Says;     // the line begins so after "guitar-tuner: "
    const char* Reason;   // and names this cause
    // Null where the row rules nothing out.
    const char* NotSaid;  // nor this one
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) {
    *out << c.Name;
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

// Qt's own way is an English message and an abort (exit 134) whatever the locale.
TEST_P(NoDisplay, OneLineInTheLocalesLanguageAndExitCode1) {
    const NoDisplayCase& c = GetParam();
    QProcessEnvironment env = WithoutDisplay();
    for (const auto& [name, value] : c.Env) {
        env.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    }
    const RunResult run = RunProgram(QStringLiteral(PROGRAM_FILE), c.Args, env);
    EXPECT_EQ(run.ExitCode, 1) << run.Errors.toStdString();
    EXPECT_TRUE(
        run.Errors.startsWith(QStringLiteral(TUNER_EXECUTABLE ": ") + QString::fromUtf8(c.Says)))
        << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.contains(QString::fromUtf8(c.Reason))) << run.Errors.toStdString();
    // Used by the rows that ask for a single platform: with xcb the line must not mention Wayland,
    // and with wayland it must not mention X11. fromUtf8 turns a null pointer into an empty
    // string, which every text contains, so a null has to skip the check.
    if (c.NotSaid) {
        EXPECT_FALSE(run.Errors.contains(QString::fromUtf8(c.NotSaid))) << run.Errors.toStdString();
    }
    // One newline in all, and the next check puts it at the very end, so stderr is exactly one
    // line. Text such as "a\nb" would pass the count but not the ending.
    EXPECT_EQ(run.Errors.count(QLatin1Char('\n')), 1) << run.Errors.toStdString();
    EXPECT_TRUE(run.Errors.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(run.Output.isEmpty()) << run.Output.toStdString();
}

// The two openings the rows share; the cause follows on the same line.
const char* const Russian = "нет дисплея, на котором открыть окно";
const char* const English = "no display to open the window on";

// With no platform asked for, the line names both causes, X11 and Wayland. QT_QPA_PLATFORM narrows
// it: "xcb" leaves only DISPLAY, while the list "wayland;xcb" gives both causes in the list's
// order, Wayland first. RussianMessagesOnly has LC_MESSAGES outrank LANG, as messages are what it
// governs. In PlatformOptionOverTheEnvironment the variable names offscreen, which needs no
// display, so the complaint about DISPLAY can come only from -platform xcb having won.
INSTANTIATE_TEST_SUITE_P(
    Platforms, NoDisplay,
    ::testing::Values(NoDisplayCase{"RussianLocale",
                                    {{"LANG", "ru_RU.UTF-8"}},
                                    {},
                                    Russian,
                                    "не задана переменная DISPLAY",
                                    nullptr},
                      NoDisplayCase{"RussianMessagesOnly",
                                    {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}},
                                    {},
                                    Russian,
                                    "WAYLAND_DISPLAY",
                                    nullptr},
                      NoDisplayCase{"RussianFirstInLanguage",
                                    {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru:en"}},
                                    {},
                                    Russian,
                                    "DISPLAY",
                                    nullptr},
                      NoDisplayCase{
                          "EnglishLocale",
                          {{"LANG", "en_GB.UTF-8"}},
                          {},
                          English,
                          "DISPLAY is not set (X11) and WAYLAND_DISPLAY is not set (Wayland)",
                          nullptr},
                      // The C locale names no language: the window speaks Russian there.
                      NoDisplayCase{"CLocaleIsRussian",
                                    {{"LC_ALL", "C"}},
                                    {},
                                    Russian,
                                    "не задана переменная DISPLAY (X11) и не задана переменная "
                                    "WAYLAND_DISPLAY (Wayland).",
                                    nullptr},
                      NoDisplayCase{"CUtf8IsRussian",
                                    {{"LANG", "C.UTF-8"}, {"QT_QPA_PLATFORM", "xcb"}},
                                    {},
                                    Russian,
                                    "не задана переменная DISPLAY (X11).",
                                    "Wayland"},
                      NoDisplayCase{"X11AskedFor",
                                    {{"LANG", "en_US.UTF-8"}, {"QT_QPA_PLATFORM", "xcb"}},
                                    {},
                                    English,
                                    "DISPLAY is not set (X11).",
                                    "Wayland"},
                      NoDisplayCase{"WaylandSocketMissing",
                                    {{"LANG", "en_US.UTF-8"},
                                     {"QT_QPA_PLATFORM", "wayland"},
                                     {"WAYLAND_DISPLAY", "/nonexistent/wayland-7"}},
                                    {},
                                    English,
                                    "no Wayland socket /nonexistent/wayland-7",
                                    "X11"},
                      NoDisplayCase{"PlatformOptionOverTheEnvironment",
                                    {{"LANG", "en_US.UTF-8"}, {"QT_QPA_PLATFORM", "offscreen"}},
                                    {QStringLiteral("-platform"), QStringLiteral("xcb")},
                                    English,
                                    "DISPLAY is not set (X11)",
                                    nullptr},
                      NoDisplayCase{"EveryFallbackMissing",
                                    {{"LANG", "ru_RU.UTF-8"}, {"QT_QPA_PLATFORM", "wayland;xcb"}},
                                    {},
                                    Russian,
                                    "(Wayland) и не задана переменная DISPLAY (X11)",
                                    nullptr}),
    [](const auto& row) { return std::string(row.param.Name); });

// Qt's own options keep working: -platform is Qt's to read, over the environment's choice
// of a platform that would work; a name Qt does not know, Qt refuses by name.
TEST(OtherArguments, QtPlatformOptionReachesQt) {
    QProcessEnvironment env = WithoutDisplay();
    // Offscreen opens without a display, so if -platform were lost on the way, the program would
    // start normally and never name the unknown platform.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const RunResult run =
        RunProgram(QStringLiteral(PROGRAM_FILE),
                   {QStringLiteral("-platform"), QStringLiteral("no-such-platform")}, env);
    // Qt aborts when it cannot load a platform, and RunResult gives a crash as -1, so no exact
    // code is asked for. The name in stderr is what shows that Qt read the option.
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Errors.contains(QStringLiteral("no-such-platform")))
        << run.Errors.toStdString();
}

}  // namespace
