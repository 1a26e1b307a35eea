#include "tests/e2e/rig/TunerStage.h"
#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char* const kInstallDir = "C:\\Program Files\\guitar-tuner";
const char* const kProgram = "C:\\Program Files\\guitar-tuner\\bin\\guitar-tuner.exe";

// One Wine prefix for the suite: Windows as a user has it, with the tuner installed by its
// installer. Each test starts the installed program on a stage of its own.
class InstalledUnderWine : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        const char* installer = std::getenv("TUNER_WINDOWS_INSTALLER");
        if (installer == nullptr || *installer == '\0') {
            return;
        }
        char folder[] = "/tmp/tuner-wine-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            Problem = "no scratch folder";
            return;
        }
        Root = folder;
        Prefix = Root + "/prefix";
        if (Wine({"/usr/bin/wineboot", "--init"}, 180s) != 0) {
            Problem = "the Wine prefix could not be made (see " + Root + "/wine.log)";
        } else if (Wine({"/usr/bin/wine", installer, "/S"}, 180s) != 0) {
            Problem = "the installer failed (see " + Root + "/wine.log)";
        }
    }

    static void TearDownTestSuite() {
        if (!Prefix.empty()) {
            Wine({"/usr/bin/wineserver", "--kill"}, 30s);
        }
        if (!Root.empty() && Problem.empty() && std::getenv("TUNER_E2E_KEEP") == nullptr) {
            std::error_code ignored;
            fs::remove_all(Root, ignored);
        }
    }

protected:
    void SetUp() override {
        if (Root.empty() && Problem.empty()) {
            GTEST_SKIP() << "TUNER_WINDOWS_INSTALLER names no installer";
        }
        ASSERT_EQ(Problem, "");
    }

    // A Russian Windows, as the program's users have, or the one TUNER_WINE_LANG names
    // (en_US.UTF-8). Wine takes it from the C library's locale, built for the run into the
    // Windows build's folder (tools/build-windows.sh) as Debian has none but C.
    static std::string Lang() {
        const char* lang = std::getenv("TUNER_WINE_LANG");
        return lang != nullptr && *lang != '\0' ? lang : "ru_RU.UTF-8";
    }
    static bool English() { return Lang().starts_with("en"); }
    static std::string Locales() {
        if (const char* path = std::getenv("TUNER_WINE_LOCPATH"); path != nullptr && *path) {
            return path;
        }
        return fs::path(std::getenv("TUNER_WINDOWS_INSTALLER")).parent_path() / "locale";
    }
    // The window's title in the run's language.
    static std::string Titled() { return English() ? "Guitar Tuner" : Title; }

    static std::vector<std::string> WineEnv() {
        return {"WINEPREFIX=" + Prefix,
                "WINEDEBUG=-all",
                "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
                "LOCPATH=" + Locales(),
                "LANG=" + Lang(),
                "LC_ALL=" + Lang()};
    }

    // Runs a Wine tool or program to its end, and waits until the prefix is quiet again (an
    // installer or uninstaller hands its work to a copy of itself); its exit code.
    static int Wine(const std::vector<std::string>& command, std::chrono::milliseconds timeout) {
        ChildProcess::Options options;
        options.Env = WineEnv();
        options.Env.push_back("DISPLAY=");
        options.Log = Root + "/wine.log";
        ChildProcess run(command, options);
        const std::optional<int> code = run.Wait(timeout);
        ChildProcess quiet({"/usr/bin/wineserver", "--wait"}, options);
        quiet.Wait(60s);
        return code.value_or(-1);
    }

    static std::string Unix(const std::string& windowsPath) {
        std::string path = Prefix + "/drive_c" + windowsPath.substr(2);
        for (char& c : path) {
            c = c == '\\' ? '/' : c;
        }
        return path;
    }
    static std::string InstalledTones() { return Unix(kInstallDir) + "/share/guitar-tuner/tones"; }
    // One entry, named in the installer's language, straight in the Start menu's programs.
    static std::string Shortcut(const std::string& programs =
                                    "/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/") {
        return Prefix + programs + Titled() + ".lnk";
    }

    // A registry value as `reg query` prints it ("    NAME    REG_DWORD    0x1"), "" when
    // there is none.
    static std::string RegistryValue(const std::string& key, const std::string& name) {
        const std::string log = Root + "/reg.log";
        std::error_code ignored;
        fs::remove(log, ignored);
        ChildProcess::Options options;
        options.Env = WineEnv();
        options.Log = log;
        ChildProcess query({"/usr/bin/wine", "reg", "query", key, "/v", name}, options);
        if (query.Wait(60s).value_or(-1) != 0) {
            return "";
        }
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (const auto at = line.find("    " + name + "    "); at != std::string::npos) {
                line = line.substr(at + 4 + name.size() + 4);
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                    line.pop_back();
                }
                return line;
            }
        }
        return "";
    }
    static bool KeyExists(const std::string& key) {
        ChildProcess::Options options;
        options.Env = WineEnv();
        options.Log = Root + "/reg.log";
        ChildProcess query({"/usr/bin/wine", "reg", "query", key}, options);
        return query.Wait(60s).value_or(-1) == 0;
    }

    // The installed program, started in folder as its Start-menu entry starts it.
    static bool Start(TunerStage& stage, const std::string& folder) {
        std::vector<std::string> env = WineEnv();
        // Wine's own X driver draws the window; Qt's xcb setting means nothing there.
        return stage.StartProgram({"/usr/bin/wine", kProgram}, folder, env, Titled());
    }

    static TunerStage::Options Unstarted(double toneSeconds = 1.5) {
        TunerStage::Options options = TunerStage::Options::Tones(toneSeconds);
        options.Start = false;
        return options;
    }

    int Boxes(TunerStage& stage) {
        int count = 0;
        for (WindowId window : stage.Desktop().WindowsTitled(Titled())) {
            count += window != stage.MainWindow() ? 1 : 0;
        }
        return count;
    }

    static std::string Root;
    static std::string Prefix;
    static std::string Problem;
};

std::string InstalledUnderWine::Root;
std::string InstalledUnderWine::Prefix;
std::string InstalledUnderWine::Problem;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// UTF-16LE, as Windows keeps its strings in shortcuts and version resources.
std::string Utf16(const std::string& ascii) {
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// The ASCII value of a version resource string: the key in UTF-16LE, its terminator and
// padding, then the value up to its terminator.
std::string VersionValue(const std::string& image, const std::string& key) {
    std::size_t at = image.find(Utf16(key) + std::string(2, '\0'));
    if (at == std::string::npos) {
        return "(no " + key + ")";
    }
    at += 2 * key.size() + 2;
    while (at + 1 < image.size() && image[at] == '\0' && image[at + 1] == '\0') {
        at += 2;
    }
    std::string value;
    for (; at + 1 < image.size() && (image[at] != '\0' || image[at + 1] != '\0'); at += 2) {
        value += image[at];
    }
    return value;
}

// Wine gives the Windows the run asked for: a locale the C library lacks would quietly be
// English.
TEST_F(InstalledUnderWine, RunsInTheLocaleAskedFor) {
    const std::string log = Root + "/locale.log";
    ChildProcess::Options options;
    options.Env = WineEnv();
    options.Log = log;
    ChildProcess query(
        {"/usr/bin/wine", "reg", "query", "HKCU\\Control Panel\\International", "/v", "LocaleName"},
        options);
    ASSERT_EQ(query.Wait(60s).value_or(-1), 0);
    EXPECT_NE(Contents(log).find(English() ? "en-US" : "ru-RU"), std::string::npos)
        << Contents(log);
}

TEST_F(InstalledUnderWine, PutsTheProgramsTonesAndAStartMenuEntryInPlace) {
    const std::string bin = Unix(kInstallDir) + "/bin/";
    for (const char* file :
         {"guitar-tuner.exe", "guitar-tuner-tones.exe", "guitar-tuner-probe.exe", "Qt6Core.dll",
          "Qt6Gui.dll", "Qt6Widgets.dll", "platforms/qwindows.dll", "translations/qtbase_ru.qm"}) {
        EXPECT_TRUE(fs::is_regular_file(bin + file)) << file;
    }
    for (const char* tone : {"1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"}) {
        EXPECT_GT(fs::file_size(InstalledTones() + "/" + tone), 44u) << tone;
    }
    EXPECT_TRUE(fs::is_regular_file(Unix(kInstallDir) + "/Uninstall.exe"));
    // The licences: the program's, and those of what it ships with.
    for (const char* file :
         {"COPYING.txt", "THIRD-PARTY-NOTICES.txt", "licenses/LGPL-3.txt", "licenses/LGPL-2.1.txt",
          "licenses/GPL-2.txt", "licenses/MinGW-w64-GCC.txt"}) {
        EXPECT_GT(fs::file_size(Unix(kInstallDir) + "/" + file), 1000u) << file;
    }
    EXPECT_NE(Contents(Unix(kInstallDir) + "/COPYING.txt").find("GNU GENERAL PUBLIC LICENSE"),
              std::string::npos);
    // The portable zip's own files stay out of an installed copy: its settings folder would
    // move the settings out of the registry.
    EXPECT_FALSE(fs::exists(Unix(kInstallDir) + "/settings"));
    EXPECT_FALSE(fs::exists(Unix(kInstallDir) + "/README.txt"));

    // The entry starts the program in its tones folder, with the program's icon; there is no
    // other (Programs and Features uninstalls).
    const std::string shortcut = Contents(Shortcut());
    ASSERT_FALSE(shortcut.empty()) << "no Start-menu entry " << Shortcut();
    EXPECT_FALSE(fs::exists(fs::path(Shortcut()).parent_path() / "Uninstall.lnk"));
    EXPECT_NE(shortcut.find(kProgram), std::string::npos);
    EXPECT_NE(shortcut.find(Utf16("C:\\Program Files\\guitar-tuner\\share\\guitar-tuner\\tones")),
              std::string::npos);
    EXPECT_NE(shortcut.find(Utf16("guitar-tuner.ico")), std::string::npos);

    // The version resource: 1.0.0.0, Russian in code page 1251.
    const std::string program = Contents(bin + "guitar-tuner.exe");
    EXPECT_NE(program.find(Utf16("041904E3")), std::string::npos);
    EXPECT_EQ(VersionValue(program, "FileVersion"), "1.0.0.0");
    EXPECT_EQ(VersionValue(program, "ProductVersion"), "1.0.0.0");
    EXPECT_EQ(VersionValue(program, "OriginalFilename"), "guitar-tuner.exe");

    // The installer has one too.
    const std::string installer = Contents(std::getenv("TUNER_WINDOWS_INSTALLER"));
    EXPECT_EQ(VersionValue(installer, "ProductVersion"), "1.0.0.0");
    EXPECT_EQ(VersionValue(installer, "FileVersion"), "1.0.0.0");
}

// What is shipped carries no debug information: the DLLs had most of the size.
TEST_F(InstalledUnderWine, ShipsNoDebugInformation) {
    const std::string bin = Unix(kInstallDir) + "/bin/";
    for (const char* file : {"guitar-tuner.exe", "Qt6Core.dll", "Qt6Widgets.dll", "libstdc++-6.dll",
                             "libgcc_s_seh-1.dll", "platforms/qwindows.dll"}) {
        EXPECT_EQ(Contents(bin + file).find(".debug_info"), std::string::npos) << file;
    }
    EXPECT_LT(fs::file_size(bin + "libstdc++-6.dll"), 4u << 20);
}

// Programs and Features shows where it is, how large, and offers neither change nor repair.
TEST_F(InstalledUnderWine, ProgramsAndFeaturesHasItsEntry) {
    const std::string key =
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\guitar-tuner";
    EXPECT_EQ(RegistryValue(key, "InstallLocation"), "REG_SZ    " + std::string(kInstallDir));
    EXPECT_EQ(RegistryValue(key, "NoModify"), "REG_DWORD    0x1");
    EXPECT_EQ(RegistryValue(key, "NoRepair"), "REG_DWORD    0x1");
    // reg prints in the OEM code page: the Russian name is compared as it reads in English.
    const std::string name = RegistryValue(key, "DisplayName");
    EXPECT_TRUE(English() ? name == "REG_SZ    " + Titled() : name.size() > 10) << name;
    const std::string size = RegistryValue(key, "EstimatedSize");
    ASSERT_TRUE(size.starts_with("REG_DWORD    0x")) << size;
    const long kib = std::stol(size.substr(size.find("0x")), nullptr, 16);
    EXPECT_GT(kib, 10 * 1024);
    EXPECT_LT(kib, 60 * 1024);
}

// Started as its entry starts it: string 1 is heard at its pitch from the installed tones,
// its line red and the gauge filling in lime while it sounds.
TEST_F(InstalledUnderWine, StringOneIsHeardWithItsLineRedAndTheGaugeFilling) {
    TunerStage stage(Unstarted());
    ASSERT_EQ(stage.Problem(), "");
    ASSERT_TRUE(Start(stage, InstalledTones())) << stage.Problem();

    const auto clicked = stage.PressString(1);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return stage.RedLines() == std::vector<int>{1}; }, 10s))
        << "its line never turned red alone";
    EXPECT_TRUE(stage.OtherLinesWhite(1));
    std::vector<int> percents;
    bool allLime = true;
    ASSERT_TRUE(TunerStage::WaitUntil(
        [&] {
            const auto gauge = stage.Gauge();
            if (gauge.Percent > 0) {
                allLime = allLime && gauge.Fill.Near(Colour::Lime);
                percents.push_back(gauge.Percent);
            }
            return stage.LineColour(1).Near(Colour::White);
        },
        15s, 20ms))
        << "the line stayed red";
    EXPECT_TRUE(allLime);
    ASSERT_GE(percents.size(), 5u);
    EXPECT_GE(percents.back(), 80);
    EXPECT_EQ(stage.StringHeardSince(clicked), 1);
}

TEST_F(InstalledUnderWine, TheRunPlaysStringsSixToOne) {
    TunerStage stage(Unstarted());
    ASSERT_EQ(stage.Problem(), "");
    ASSERT_TRUE(Start(stage, stage.Folder())) << stage.Problem();

    const auto clicked = stage.ClickCentre(Layout::RunButton);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return stage.HeardSince(clicked).size() >= 6; }, 20s))
        << stage.Describe(stage.HeardSince(clicked));
    ASSERT_TRUE(stage.Recorder().WaitUntilRecorded(Clock::now() + 2s, 5s));
    const auto heard = stage.HeardSince(clicked);
    ASSERT_EQ(heard.size(), 6u) << stage.Describe(heard);
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(stage.StringOf(heard[i]), static_cast<int>(6 - i)) << stage.Describe(heard);
    }
}

// With the repeat box ticked the tone comes again after the pause of about 2.5 s.
TEST_F(InstalledUnderWine, TheRepeatPlaysTheToneAgainAfterItsPause) {
    TunerStage stage(Unstarted());
    ASSERT_EQ(stage.Problem(), "");
    ASSERT_TRUE(Start(stage, stage.Folder())) << stage.Problem();

    stage.ClickCentre(Layout::RepeatBox);
    const auto clicked = stage.PressString(3);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return stage.HeardSince(clicked).size() >= 2; }, 20s))
        << stage.Describe(stage.HeardSince(clicked));
    stage.ClickCentre(Layout::RepeatBox);
    ASSERT_TRUE(stage.Recorder().WaitUntilRecorded(Clock::now() + 2s, 5s));
    const auto heard = stage.HeardSince(clicked);
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(stage.StringOf(heard[0]), 3) << stage.Describe(heard);
    EXPECT_EQ(stage.StringOf(heard[1]), 3) << stage.Describe(heard);
    const double pause = stage.Seconds(heard[1].Start - heard[0].End);
    EXPECT_GT(pause, 2.3) << stage.Describe(heard);
    EXPECT_LT(pause, 3.5) << stage.Describe(heard);
}

// A tone found neither in the folder nor among the installed ones: one error box, and once
// it is closed the tuner goes on.
TEST_F(InstalledUnderWine, AMissingToneIsReportedInOneBox) {
    const std::string installed = InstalledTones() + "/1st.wav";
    const std::string aside = Root + "/1st.wav";
    fs::rename(installed, aside);
    struct PutBack {
        std::string From, To;
        ~PutBack() {
            std::error_code ignored;
            fs::rename(From, To, ignored);
        }
    } putBack{aside, installed};

    TunerStage::Options options = TunerStage::Options::Without({"1st.wav"});
    options.Start = false;
    TunerStage stage(options);
    ASSERT_EQ(stage.Problem(), "");
    ASSERT_TRUE(Start(stage, stage.Folder())) << stage.Problem();

    stage.PressString(1);
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Boxes(stage) >= 1; }, 15s)) << "no error box";
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Boxes(stage), 1);
    stage.Key("Return");
    ASSERT_TRUE(TunerStage::WaitUntil([&] { return Boxes(stage) == 0; }, 5s)) << "the box stayed";
    const auto pressed = stage.PressString(2);
    EXPECT_EQ(stage.StringHeardSince(pressed), 2);
}

// Installing over an installed copy removes it first, silently as asked, and ends with one.
TEST_F(InstalledUnderWine, InstallingAgainReplacesTheInstalledCopy) {
    ASSERT_EQ(Wine({"/usr/bin/wine", std::getenv("TUNER_WINDOWS_INSTALLER"), "/S"}, 180s), 0);
    EXPECT_TRUE(fs::is_regular_file(Unix(kInstallDir) + "/bin/guitar-tuner.exe"));
    EXPECT_TRUE(fs::is_regular_file(Shortcut()));
}

// Then the uninstaller takes away everything the installer put there.
TEST_F(InstalledUnderWine, UninstallingLeavesNothingBehind) {
    ASSERT_EQ(Wine({"/usr/bin/wine", std::string(kInstallDir) + "\\Uninstall.exe", "/S"}, 180s), 0);
    EXPECT_FALSE(fs::exists(Unix(kInstallDir))) << "left: " << Unix(kInstallDir);
    EXPECT_FALSE(fs::exists(Shortcut())) << "left: " << Shortcut();
    EXPECT_FALSE(
        KeyExists("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\guitar-tuner"))
        << "the uninstall entry stayed in the registry";
    EXPECT_FALSE(KeyExists("HKLM\\Software\\Guitar tuner maintainers"));
}

// A standard user's install: into the user's own programs folder, the entry in the user's
// Start menu and Programs and Features for the user alone; nothing for all users.
TEST_F(InstalledUnderWine, InstallsForTheCurrentUserAlone) {
    ASSERT_EQ(
        Wine({"/usr/bin/wine", std::getenv("TUNER_WINDOWS_INSTALLER"), "/S", "/CurrentUser"}, 180s),
        0);
    std::string home;
    for (const auto& user : fs::directory_iterator(Prefix + "/drive_c/users")) {
        if (fs::exists(user.path() / "AppData/Local/Programs/guitar-tuner")) {
            home = user.path().string();
        }
    }
    ASSERT_NE(home, "") << "not in any user's AppData\\Local\\Programs";
    const std::string folder = home + "/AppData/Local/Programs/guitar-tuner";
    EXPECT_TRUE(fs::is_regular_file(folder + "/bin/guitar-tuner.exe"));
    EXPECT_FALSE(fs::exists(Unix(kInstallDir)));
    const std::string userShortcut =
        home + "/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/" + Titled() + ".lnk";
    EXPECT_TRUE(fs::is_regular_file(userShortcut)) << userShortcut;
    EXPECT_FALSE(fs::exists(Shortcut()));
    const std::string key =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\guitar-tuner";
    const std::string quiet = RegistryValue(key, "QuietUninstallString");
    ASSERT_TRUE(quiet.starts_with("REG_SZ    \"")) << quiet;
    EXPECT_FALSE(
        KeyExists("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\guitar-tuner"));

    // Its own uninstaller, as Programs and Features runs it, takes it away again.
    const std::string command = quiet.substr(quiet.find('"'));
    const std::string uninstaller = command.substr(1, command.find('"', 1) - 1);
    ASSERT_EQ(Wine({"/usr/bin/wine", uninstaller, "/CurrentUser", "/S"}, 180s), 0);
    EXPECT_FALSE(fs::exists(folder)) << "left: " << folder;
    EXPECT_FALSE(fs::exists(userShortcut));
    EXPECT_FALSE(KeyExists(key));
}

// The portable zip says at its top what to start, and holds the folder its settings go to.
TEST_F(InstalledUnderWine, ThePortableZipSaysWhatToStart) {
    std::string zip = std::getenv("TUNER_WINDOWS_INSTALLER");
    zip.replace(zip.size() - 4, 4, ".zip");
    ChildProcess::Options options;
    options.Log = Root + "/zip.log";
    ChildProcess list({"/usr/bin/cmake", "-E", "tar", "tf", zip}, options);
    ASSERT_EQ(list.Wait(60s).value_or(-1), 0);
    const std::string files = Contents(Root + "/zip.log");
    const std::string top = "guitar-tuner-1.0.0.0-windows-x64/";
    for (const std::string& file : {top + "README.txt", top + "settings/README.txt",
                                    top + "bin/guitar-tuner.exe", top + "COPYING.txt"}) {
        EXPECT_NE(files.find(file + "\n"), std::string::npos) << file << " not in\n" << files;
    }
}

}  // namespace
