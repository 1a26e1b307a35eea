/*
 * Answers questions about a command line from the arguments, the environment and a fixed option
 * table alone, returning either finished text to show or nothing to let the start go on. Texts
 * pass through one translation helper, because the usual application-wide lookup needs an object
 * that does not exist yet. The order of calls matters: UnknownOption knows only the table of Qt's
 * options, so InfoRequested has to be asked first or --help itself would be refused. NoDisplay
 * works apart from both, weighing the wanted platforms one by one until one may start.
 */
#include "ui/CommandLine.h"

#include "core/ProgramInfo.h"
#include "ui/texts/Translations.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

// Answered before the application object exists, so the texts are translated straight from
// the built-in translation. %1 is the program's name.
#ifdef _WIN32
constexpr char kHelp[] = QT_TRANSLATE_NOOP(
    "CommandLine",
    "Использование: %1.exe [ПАРАМЕТРЫ Qt]\n"
    "Настройщик гитары: шесть кнопок струн играют эталонные звуки 1st.wav … 6th.wav\n"
    "из рабочей папки; из меню «Пуск» программа запускается в папке стандартных звуков.\n"
    "\n"
    "  --help, -h   эта справка\n"
    "  --version    версия\n"
    "Прочие параметры передаются Qt (например, -style fusion).\n"
    "Свои звуки записывает %1-tones.exe (справка: %1-tones.exe --help).\n");
#else
// The two languages stand together in this text, and %1 occurs several times; one arg() call fills
// every occurrence.
constexpr char kHelp[] = QT_TRANSLATE_NOOP(
    "CommandLine",
    "Использование: %1 [ПАРАМЕТРЫ Qt]\n"
    "Настройщик гитары: шесть кнопок струн играют эталонные звуки 1st.wav … 6th.wav\n"
    "из рабочей папки; из меню программа запускается в папке стандартных звуков.\n"
    "Usage: %1 [Qt options] — plays 1st.wav … 6th.wav from the working folder.\n"
    "\n"
    "  --help, -h   эта справка / this help\n"
    "  --version    версия / version\n"
    "Прочие параметры передаются Qt (например, -platform wayland).\n"
    "Свои звуки: guitar-tuner-tones(1); подробнее: man %1\n");
#endif

// The Russian text is itself the lookup key. QT_TRANSLATE_NOOP at the callers only marks the
// literal for extraction, so the context written there must stay "CommandLine" as here, or the
// lookup misses.
QString Tr(const char* text) {
    return Translations::Translate(QLocale::system(), "CommandLine", text);
}

QString Program() {
    return QString::fromUtf8(ProgramInfo::Executable);
}

// Unset and set-but-empty come out the same, so callers need only test empty(). It also avoids
// building a std::string from a null pointer.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Qt's own options (QGuiApplication's, QApplication's, X11's), each with one dash or two,
// and whether it takes the next argument as its value.
struct QtOption {
    // Without dashes; compared whole and case-sensitively with the stripped argument.
    std::string_view Name;
    bool TakesValue;
};
// TakesValue has to match Qt's own parsing. With a wrong false, the value would be checked as an
// option; with a wrong true, the option that follows would be skipped unchecked.
constexpr std::array kQtOptions{
    QtOption{"platform", true},
    QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},
    QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true},
    QtOption{"geometry", true},
    QtOption{"qwindowtitle", true},
    QtOption{"title", true},
    QtOption{"qwindowicon", true},
    QtOption{"icon", true},
    QtOption{"session", true},
    QtOption{"qmljsdebugger", false},
    QtOption{"reverse", false},
    QtOption{"testability", false},
    QtOption{"style", true},
    QtOption{"stylesheet", true},
    QtOption{"widgetcount", false},
    QtOption{"display", true},
    QtOption{"name", true},
    QtOption{"visual", true},
    QtOption{"ncols", true},
    QtOption{"cmap", false},
    QtOption{"im", true},
    QtOption{"nograb", false},
    QtOption{"dograb", false},
    QtOption{"sync", false},
};

// Why a platform of the list cannot start; empty when it may.
QString PlatformMissing(std::string_view platform) {
    // Without a colon find gives npos, and substr then keeps the whole name.
    const std::string_view name = platform.substr(0, platform.find(':'));  // "xcb:opts"
    if (name == "xcb") {
        if (!Env("DISPLAY").empty()) {
            return {};
        }
        return Tr(QT_TRANSLATE_NOOP("CommandLine", "не задана переменная DISPLAY (X11)"));
    }
    // The prefix test also takes in variants such as "wayland-egl".
    if (name.starts_with("wayland")) {
        // This variable hands over an already open connection, so no socket path has to exist.
        if (!Env("WAYLAND_SOCKET").empty()) {
            return {};
        }
        const QString unset =
            Tr(QT_TRANSLATE_NOOP("CommandLine", "не задана переменная WAYLAND_DISPLAY (Wayland)"));
        // libwayland's own rule: WAYLAND_DISPLAY, by default wayland-0, in XDG_RUNTIME_DIR
        // unless it is a path.
        const std::string display = Env("WAYLAND_DISPLAY");
        // Example: WAYLAND_DISPLAY "wayland-1" with XDG_RUNTIME_DIR "/run/user/1000" gives
        // "/run/user/1000/wayland-1", while an absolute value is used as it stands.
        std::filesystem::path socket = display.empty() ? "wayland-0" : display;
        if (socket.is_relative()) {
            const std::string runtime = Env("XDG_RUNTIME_DIR");
            if (runtime.empty() && display.empty()) {
                return unset;
            }
            socket = std::filesystem::path(runtime) / socket;
        }
        // The error_code overload does not throw; a path that cannot be examined counts as absent.
        std::error_code error;
        if (std::filesystem::exists(socket, error)) {
            return {};
        }
        // A user who never named a socket is told of the unset variable, not of a default path
        // they have not heard of.
        if (display.empty()) {
            return unset;
        }
        return Tr(QT_TRANSLATE_NOOP("CommandLine", "нет сокета Wayland %1"))
            .arg(QString::fromStdString(socket.string()));
    }
    return {};
}

}  // namespace

std::optional<QString> NoDisplay(const std::vector<std::string>& args) {
    std::string platforms = Env("QT_QPA_PLATFORM");
    // The last -platform wins over earlier ones and over the environment. The bound i + 1 leaves
    // out an option at the very end, which has no value to read.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-platform" || args[i] == "--platform") {
            platforms = args[i + 1];
        }
    }
#ifdef _WIN32
    // Windows' own platform has no display to miss, whatever DISPLAY says.
    if (platforms.empty()) {
        return std::nullopt;
    }
#endif
    if (platforms.empty()) {
        platforms = "xcb;wayland";
    }
    QString reasons;
    // A view into platforms, which must therefore stay unchanged during the loop. Example:
    // "wayland;xcb" yields "wayland" with "xcb" left, then "xcb" with nothing left, which ends the
    // loop.
    std::string_view rest = platforms;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view platform = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (platform.empty()) {
            continue;
        }
        const QString reason = PlatformMissing(platform);
        // One usable platform is enough, and the reasons gathered so far are dropped.
        if (reason.isEmpty()) {
            return std::nullopt;
        }
        // The two-argument arg() fills both places in one pass, so a percent sign inside a socket
        // path is not taken for a place marker.
        reasons = reasons.isEmpty()
                      ? reason
                      : Tr(QT_TRANSLATE_NOOP("CommandLine", "%1 и %2")).arg(reasons, reason);
    }
    // Reached when the list held only separators, such as ";": nothing was examined, so nothing is
    // refused.
    if (reasons.isEmpty()) {
        return std::nullopt;
    }
    return Tr(QT_TRANSLATE_NOOP("CommandLine", "%1: нет дисплея, на котором открыть окно: %2."))
               .arg(Program(), reasons) +
           QLatin1Char('\n');
}

// The first match in argument order decides: "--version --help" prints the version.
std::optional<QString> InfoRequested(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return Tr(kHelp).arg(Program());
        }
        if (arg == "--version") {
            return Program() + QLatin1Char(' ') + QString::fromUtf8(ProgramInfo::Version) +
                   QLatin1Char('\n');
        }
    }
    return std::nullopt;
}

std::optional<QString> UnknownOption(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            break;  // words only from here
        }
        // Besides plain words this passes an empty argument and a lone "-"; it also guarantees
        // that arg[0] exists.
        if (arg.size() < 2 || arg[0] != '-') {
            continue;  // a word for Qt
        }
        // Example: "--style=fusion" loses its dashes, is seen to carry a value, and is looked up
        // as "style"; "-style" gives the same name without the value.
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        const bool inlineValue = name.find('=') != std::string_view::npos;
        name = name.substr(0, name.find('='));
        const auto* known = std::find_if(kQtOptions.begin(), kQtOptions.end(),
                                         [&](const QtOption& o) { return o.Name == name; });
        if (known == kQtOptions.end()) {
            return Tr(QT_TRANSLATE_NOOP("CommandLine",
                                        "%1: неизвестный параметр «%2»; справка: %1 --help"))
                       .arg(Program(), QString::fromUtf8(arg.data(), arg.size())) +
                   QLatin1Char('\n');
        }
        if (known->TakesValue && !inlineValue) {
            // With the option last on the line, i merely moves past the end and the loop stops; a
            // missing value is not reported here.
            ++i;  // its value may begin with a dash
        }
    }
    return std::nullopt;
}
