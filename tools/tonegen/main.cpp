/*
 * Turns the command line into one WriteToneSet call and its outcome into an exit status: 0 for
 * success or help, 1 when the files could not be written, 2 when the arguments were refused.
 */
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ToneSet.h"
#include "tools/tonegen/Options.h"

int main(int argc, char** argv) {
    // System error texts in the user's language; numbers stay in the C locale.
    std::setlocale(LC_MESSAGES, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = ParseOptions(args);
    if (const auto* error = std::get_if<OptionError>(&parsed)) {
        std::fprintf(stderr, "%s: %s\nСправка: %s --help\n", kToolName, error->Message.c_str(),
                     kToolName);
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.Help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }

    // Filled by position, so the order must follow ToneSet's fields; swapping SampleRate and Bits,
    // both int, would still compile.
    const ToneSet set{options.Notes,         options.A4Hz,       options.TuningLabel,
                      options.LengthSeconds, options.SampleRate, options.Bits};
    const std::string error = WriteToneSet(options.OutputDir, set, options.Force);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", kToolName, error.c_str());
        return 1;
    }
    return 0;
}
