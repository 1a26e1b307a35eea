#pragma once

#include <optional>
#include <string>

// The two options the program answers by itself, before any window or display: --help (or
// -h) and --version. Returns the text to print when the arguments ask for one of them;
// nothing for any other command line, which goes to Qt as it is.
std::optional<std::string> InfoRequested(int argc, const char* const* argv);
