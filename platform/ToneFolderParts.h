#pragma once

#include <string>

// What the tone folder does the same way on every system (ToneFolder.cpp), for the parts
// that differ (ToneFolderLinux.cpp, ToneFolderWindows.cpp).
namespace ToneFolderParts {

// Temporary files are named ".<name>" + this + six random letters.
extern const char kTemporaryInfix[];

// Whether the file on fd carries this tool's mark (sets own); 0 or the errno of a failed read.
int ReadsAsOwnTone(int fd, bool& own);
bool IsTemporaryNameFor(const std::string& entry, const std::string& name);
std::string RandomLetters();

}  // namespace ToneFolderParts
