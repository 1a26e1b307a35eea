#pragma once

#include <optional>
#include <string>

// The two options the program answers by itself, before any window or display: --help (or
// -h) and --version. Returns the text to print when the arguments ask for one of them;
// nothing for any other command line, which goes to Qt as it is.
std::optional<std::string> InfoRequested(int argc, const char* const* argv);

// Whether the window's platform can start, as far as can be told before Qt is asked: Qt
// aborts the process when the platform it picks cannot open. The platform is the one asked
// for by -platform, else by QT_QPA_PLATFORM (a list of fallbacks separated by ";"), else
// X11 or Wayland. X11 needs DISPLAY, Wayland its socket; any other platform (offscreen,
// vnc ...) is left to Qt. Returns nothing when it can start, else one line that says why
// not, in Russian in a Russian locale and in English otherwise.
std::optional<std::string> NoDisplay(int argc, const char* const* argv);
