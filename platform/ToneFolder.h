#pragma once

#include "core/ToneWriteError.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <ctime>

#include <string>
#include <utility>
#include <variant>
#include <vector>

// What stands at a name in the folder, seen without following a symbolic link and without
// opening anything that is not a regular file.
struct Occupant {
    enum class Kind {
        Absent,
        OwnTone,     // a regular file that this tool wrote
        Foreign,     // a regular file that it did not write
        Unreadable,  // a regular file that cannot be read to tell (Error says why)
        Symlink,     // LinkTarget; Dangling when it leads nowhere, Error when it cannot be followed
        Directory,
        Fifo,
        Socket,
        Device,
        Other,
        Error,  // the name itself cannot be looked at (Error says why)
    };
    Kind Is = Kind::Absent;
    // The file's identity: device and inode (on Windows the volume's serial number and the
    // file's index on it), which the file keeps when renamed.
    std::uint64_t Dev = 0;
    std::uint64_t Inode = 0;
    std::uint32_t Mode = 0;  // POSIX only, as are the owner and group
    std::uint32_t Owner = 0;
    std::uint32_t Group = 0;
    timespec Changed{};  // ctime: any write or chmod in place changes it
    std::string LinkTarget;
    bool Dangling = false;
    int Error = 0;

    // The same file is still at the name (or the name is still free).
    bool SameAs(const Occupant& other) const;
};

// A temporary file being written beside its final name, under a name that only this tool
// makes: ".<name>.tonegen-XXXXXX".
struct Temporary {
    std::string Name;
    UniqueFd File;
};

// A folder that tones are written into. It is held by a descriptor, so every name is resolved
// in the folder that was checked, and it is share-locked (flock) while this tool writes in it:
// a run that gets the lock exclusively knows that no other run is writing there, and only such
// a run removes temporary files left by one that was killed. Each ToneFolder is independent,
// so two threads may each write into a folder of their own (or the same one) at once.
class ToneFolder {
public:
    // The folder, locked and cleared of stale temporary files for these names, or why not.
    static std::variant<ToneFolder, ToneWriteError> Open(const std::string& path,
                                                         const std::vector<std::string>& names);
    // Why a folder of the program's own could not be opened.
    struct Refusal {
        enum class Kind { Link, NotAFolder, Unavailable, Locked };
        Kind Is = Kind::Unavailable;
        std::string Path;  // where on the way it was refused
        int Errno = 0;     // why, for Unavailable
    };
    // The same for a folder of the program's own below base, given folder by folder in below
    // (base/below[0]/below[1]/...): each is opened without following a symbolic link, and made
    // when it is missing, so that nothing placed below base can send the writes elsewhere.
    static std::variant<ToneFolder, Refusal> OpenBelow(const std::string& base,
                                                       const std::vector<std::string>& below,
                                                       const std::vector<std::string>& names);

    const std::string& Path() const { return FPath; }
    // The path of name in the folder, as the user would write it.
    std::string PathOf(const std::string& name) const;

    Occupant Inspect(const std::string& name) const;

    // A new empty temporary file for name, or why not.
    std::variant<Temporary, ToneWriteError> CreateTemporary(const std::string& name) const;
    void Remove(const Temporary& temp) const;

    // Moves temp to name if name still holds what expected describes: a free name is taken
    // only if it is still free at the moment of the rename, and a file is replaced only if it
    // is the very file that was checked, unchanged. Returns no fault or why not; temp is left to
    // the caller when it could not be moved (its Name is cleared in the one case where it then
    // holds the other file and must be kept). renameat2 does it atomically (RENAME_NOREPLACE,
    // RENAME_EXCHANGE); where a file system lacks those (NFS, some FUSE), a hard link refuses
    // a taken name just as atomically, and where it lacks links too (FAT), or lacks the
    // exchange, a last look comes just before a plain rename.
    ToneWriteError Commit(Temporary& temp, const std::string& name, const Occupant& expected) const;

    // Flushes the folder's entries to disk, so the renames survive a power cut.
    void Sync() const;

private:
    ToneFolder(std::string path, UniqueFd fd) : FPath(std::move(path)), FFd(std::move(fd)) {}
    static std::variant<ToneFolder, ToneWriteError> Lock(ToneFolder folder,
                                                         const std::vector<std::string>& names);
    void RemoveStaleTemporaries(const std::vector<std::string>& names) const;

    std::string FPath;
    UniqueFd FFd;
};

// Written into every file's software string; a file that carries it may be replaced freely.
extern const char* const kSoftwareMark;
