#include "ui/CommandLine.h"

#include "core/ProgramInfo.h"
#include "ui/texts/Translations.h"

#include <QLocale>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// %1 is the program's name. Answered before the application object exists, so the text is
// translated straight from the built-in translation.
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

std::string HelpText() {
    return Translations::Translate(QLocale::system(), "CommandLine", kHelp)
        .arg(QString::fromUtf8(ProgramInfo::Executable))
        .toStdString();
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The language of messages as the C library and Qt pick it: LANGUAGE's first entry unless
// the locale is C, else the first of LC_ALL, LC_MESSAGES, LANG that is set.
bool RussianLocale() {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (locale = Env(name); !locale.empty()) {
            break;
        }
    }
    if (const std::string language = Env("LANGUAGE");
        !language.empty() && !locale.empty() && locale != "C" && locale != "POSIX") {
        locale = language;
    }
    return locale.starts_with("ru");
}

// Why a platform of the list cannot start; empty when it may.
std::string PlatformMissing(std::string_view platform, bool russian) {
    const std::string_view name = platform.substr(0, platform.find(':'));  // "xcb:opts"
    if (name == "xcb") {
        if (!Env("DISPLAY").empty()) {
            return {};
        }
        return russian ? "не задана переменная DISPLAY (X11)" : "DISPLAY is not set (X11)";
    }
    if (name.starts_with("wayland")) {
        if (!Env("WAYLAND_SOCKET").empty()) {
            return {};
        }
        // libwayland's own rule: WAYLAND_DISPLAY, by default wayland-0, in XDG_RUNTIME_DIR
        // unless it is a path.
        const std::string display = Env("WAYLAND_DISPLAY");
        std::filesystem::path socket = display.empty() ? "wayland-0" : display;
        if (socket.is_relative()) {
            const std::string runtime = Env("XDG_RUNTIME_DIR");
            if (runtime.empty() && display.empty()) {
                return russian ? "не задана переменная WAYLAND_DISPLAY (Wayland)"
                               : "WAYLAND_DISPLAY is not set (Wayland)";
            }
            socket = std::filesystem::path(runtime) / socket;
        }
        std::error_code error;
        if (std::filesystem::exists(socket, error)) {
            return {};
        }
        if (display.empty()) {
            return russian ? "не задана переменная WAYLAND_DISPLAY (Wayland)"
                           : "WAYLAND_DISPLAY is not set (Wayland)";
        }
        return (russian ? "нет сокета Wayland " : "no Wayland socket ") + socket.string();
    }
    return {};
}

}  // namespace

std::optional<std::string> NoDisplay(int argc, const char* const* argv) {
    std::string platforms = Env("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform") {
            platforms = argv[i + 1];
        }
    }
    if (platforms.empty()) {
        platforms = "xcb;wayland";
    }
    const bool russian = RussianLocale();
    std::vector<std::string> reasons;
    std::string_view rest = platforms;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view platform = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (platform.empty()) {
            continue;
        }
        std::string reason = PlatformMissing(platform, russian);
        if (reason.empty()) {
            return std::nullopt;
        }
        reasons.push_back(std::move(reason));
    }
    if (reasons.empty()) {
        return std::nullopt;
    }
    std::string line =
        std::string(ProgramInfo::Executable) + (russian ? ": нет дисплея, на котором открыть окно: "
                                                        : ": no display to open the window on: ");
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        line += (i ? (russian ? " и " : " and ") : "") + reasons[i];
    }
    return line + ".\n";
}

std::optional<std::string> InfoRequested(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return HelpText();
        }
        if (arg == "--version") {
            return std::string(ProgramInfo::Executable) + " " + ProgramInfo::Version + "\n";
        }
    }
    return std::nullopt;
}
