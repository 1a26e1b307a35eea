#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "Options.h"
#include "Pitch.h"
#include "PluckedString.h"
#include "ToneWriter.h"

int main(int argc, char** argv) {
    // System error texts in the user's language; numbers stay in the C locale.
    std::setlocale(LC_MESSAGES, "");
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = ParseOptions(args);
    if (const auto* error = std::get_if<OptionError>(&parsed)) {
        std::fprintf(stderr, "tonegen: %s\nСправка: tonegen --help\n", error->Message.c_str());
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.Help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }

    std::vector<ToneFile> files;
    for (int string = 1; string <= 6; ++string) {
        const int note = options.Notes[static_cast<std::size_t>(6 - string)];
        const double hz = Pitch::Frequency(note, options.A4Hz);
        char title[128];
        std::snprintf(title, sizeof title, "String %d %s %.4f Hz (A4 %.4g Hz, %s)", string,
                      Pitch::NoteName(note).c_str(), hz, options.A4Hz, options.TuningLabel.c_str());
        files.push_back({kToneFileNames[static_cast<std::size_t>(string - 1)], title,
                         Render({hz, options.LengthSeconds, options.SampleRate})});
    }
    const std::string error =
        WriteTones(options.OutputDir, files, options.SampleRate, options.Bits, options.Force);
    if (!error.empty()) {
        std::fprintf(stderr, "tonegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
