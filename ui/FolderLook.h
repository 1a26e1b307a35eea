#pragma once

#include <QString>

#include <array>
#include <functional>

// What the tone menu needs to know of the folders: which string files the working folder
// holds, whether it holds all six, where the program's installed tones are. Looked at off the
// window's thread (a working folder on a hung network share may take seconds to stat, or
// never answer), once at the start and again after each press and menu opening, so that the
// window's thread only reads the last answer.
struct FolderLook {
    bool Answered = false;          // false until the first look has come back
    std::array<bool, 7> Present{};  // [n]: something stands at string n's name (even a folder)
    bool HasTones = false;          // WorkingFolderHasTones
    QString Installed;              // the installed tones folder, or empty

    // Looks at the folders now, on the caller's thread; installed finds the installed tones.
    static FolderLook Take(const std::function<QString()>& installed);
};

namespace Folders {

// The working folder holds all six files and is not the program's installed folder.
bool WorkingFolderHasTones();
// The standard tones installed with the program, found from where the program itself lies
// (bin/../share/guitar-tuner/tones under its prefix); empty when that folder lacks any of
// the six.
QString InstalledTones();
bool IsInstalledTonesFolder(const QString& folder);

}  // namespace Folders
