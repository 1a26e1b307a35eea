#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

// What the program answers by itself, before any window or display, from the arguments
// after its name (UTF-8, see Console::Arguments). Each text is in the language the window
// would speak (Russian, the C locale's too; English for a user of another language).

// --help (or -h) and --version: the text to show; nothing for any other command line.
std::optional<QString> InfoRequested(const std::vector<std::string>& args);

// An option that is neither the program's nor Qt's: one line naming it. Other words (not
// options, and all after "--") go to Qt as they are.
std::optional<QString> UnknownOption(const std::vector<std::string>& args);

// Whether the window's platform can start, as far as can be told before Qt is asked: Qt
// aborts the process when the platform it picks cannot open. The platform is the one asked
// for by -platform, else by QT_QPA_PLATFORM (a list of fallbacks separated by ";"), else
// X11 or Wayland (on Windows, Windows' own, which always can). X11 needs DISPLAY, Wayland its
// socket; any other platform (offscreen, vnc ...) is left to Qt. Returns nothing when it can
// start, else one line that says why not.
std::optional<QString> NoDisplay(const std::vector<std::string>& args);
