/*
 * Builds the text for the command-line options that ask for information and returns nothing for
 * any other arguments. InfoRequested walks the arguments in order and the first match decides the
 * answer, so "--version --help" gives the version alone.
 */
#include "app/CommandLine.h"

#include "components/ProgramInfo.h"

#include <string_view>

namespace {

std::string HelpText() {
    const std::string name = ProgramInfo::Executable;
    return "Использование: " + name +
           " [ПАРАМЕТРЫ Qt]\n"
           "Настройщик гитары: шесть кнопок струн играют эталонные звуки 1st.wav … 6th.wav\n"
           "из рабочей папки; из меню программа запускается в папке стандартных звуков.\n"
           "Usage: " +
           name +
           " [Qt options] — plays 1st.wav … 6th.wav from the working folder.\n"
           "\n"
           "  --help, -h   эта справка / this help\n"
           "  --version    версия / version\n"
           "Прочие параметры передаются Qt (например, -platform wayland).\n"
           "Свои звуки: guitar-tuner-tones(1); подробнее: man " +
           name + "\n";
}

}  // namespace

std::optional<std::string> InfoRequested(int argc, const char* const* argv) {
    // argv[0] is the program's own name, so the search starts at 1; with argc 0 or 1 the loop does
    // not run and the result is nullopt.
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
