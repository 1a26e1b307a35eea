#pragma once

#include <string>
#include <utility>

// Why the tone writer refused or failed, as a code: the window and the tone tool word it for
// the user (ui/texts/ToneErrors), so core/ carries no text of its own.
enum class ToneFault {
    None,
    NotAFolder,         // Path is not a folder
    FolderUnavailable,  // the folder cannot be opened: Errno
    FolderLocked,       // another program keeps the folder locked
    NoTemporary,        // no temporary file could be made: Errno, 0 when every name was taken
    // What stands at a name and is not replaced without force.
    Foreign,     // a file this tool did not write
    Unreadable,  // a file that cannot be read to tell who wrote it: Errno
    Symlink,     // LinkTarget; Dangling, or Errno when it cannot be followed
    // What stands at a name and is never replaced.
    Folder,
    Fifo,
    Socket,
    Device,
    Other,
    CannotLook,           // the name itself cannot be looked at: Errno
    WriteFailed,          // Errno, or when 0 the wave encoder's own words in Library
    ChangedWhileWriting,  // something at one of the names changed while the tones were made
    Appeared,             // a file took the free name before the rename
    Replaced,             // the checked file was changed or replaced before the rename
    RenameFailed,         // Errno
    KeptAside,            // the other file could not be put back (Errno) and lies at KeptAt
};

struct ToneWriteError {
    ToneFault Fault = ToneFault::None;
    std::string Path;  // the file or folder, as the user would write it
    int Errno = 0;
    std::string Library;
    std::string LinkTarget;
    bool Dangling = false;
    std::string KeptAt;

    bool Failed() const noexcept { return Fault != ToneFault::None; }

    static ToneWriteError Of(ToneFault fault, std::string path, int error = 0) {
        ToneWriteError e;
        e.Fault = fault;
        e.Path = std::move(path);
        e.Errno = error;
        return e;
    }
};
