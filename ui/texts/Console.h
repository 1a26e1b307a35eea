#pragma once

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

// The command lines' way in and out, the same on every system: arguments as UTF-8, texts
// written so that the user's terminal shows them.
namespace Console {

// The arguments after the program's name, as UTF-8. On Windows they are taken from the
// UTF-16 command line: argv there is in the ANSI code page, which holds few of the letters a
// user's folder may have (and none outside the user's own script).
std::vector<std::string> Arguments(int argc, char** argv);

// Writes text to stdout or stderr. A Windows console gets it as UTF-16 (its code page is
// neither UTF-8 nor the ANSI one); a file, a pipe or a Linux terminal gets UTF-8. False when
// it could not be written.
bool Write(std::FILE* stream, const QString& text);

// What a program with a window says before its window opens (the help, a refused option):
// on Linux written to the stream; on Windows, where such a program has no console, written
// to the stream when it leads to a file or a pipe, else shown in a message box titled
// `title`. False when it could not be told.
bool Tell(std::FILE* stream, const QString& text, const QString& title);

}  // namespace Console
