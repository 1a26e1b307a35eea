#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/Pitch.h"
#include "core/Tunings.h"

struct Options {
    std::string OutputDir = ".";
    double A4Hz = 440.0;
    Pitch::Tuning Notes{};    // string 6 first
    std::string TuningLabel;  // how the notes were chosen, for the file titles
    double LengthSeconds = 4.0;
    int SampleRate = 48000;
    int Bits = 16;
    bool Force = false;
    bool Help = false;
};

// The name the tool is installed under, for its messages.
extern const char* const kToolName;

// The reason a command line was refused, naming the option, in the language of the
// translation installed (Russian without one).
struct OptionError {
    std::string Message;
};

// Parses the arguments after the program name.
std::variant<Options, OptionError> ParseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string HelpText();
