// The tone folder on Windows: names resolved under the folder's path, the folder locked with
// LockFileEx on a hidden lock file of its own, files moved into place with write-through.
#include "platform/ToneFolder.h"

#include "platform/ToneFolderParts.h"
#include "platform/WindowsErrors.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace ToneFolderParts;
using WindowsErrors::ToErrno;
using WindowsErrors::Wide;

namespace {

constexpr char kLockName[] = ".tonegen.lock";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool TryLock(int fd, DWORD how) {
    OVERLAPPED whole{};
    return ::LockFileEx(HandleOf(fd), how | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole) != 0;
}

void Unlock(int fd) {
    OVERLAPPED whole{};
    ::UnlockFileEx(HandleOf(fd), 0, 1, 0, &whole);
}

// Waits briefly while another run holds the folder exclusively (it is only clearing stale
// files). True once shared-locked, or when there is no lock file to lock.
bool LockShared(int fd) {
    using namespace std::chrono_literals;
    if (fd < 0) {
        return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (TryLock(fd, 0)) {
            return true;
        }
        if (::GetLastError() != ERROR_LOCK_VIOLATION && ::GetLastError() != ERROR_IO_PENDING) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// 100-nanosecond ticks since 1601, as a timespec: only compared, never shown.
timespec TimeOf(const LARGE_INTEGER& ticks) {
    timespec t{};
    t.tv_sec = static_cast<decltype(t.tv_sec)>(ticks.QuadPart / 10'000'000);
    t.tv_nsec = static_cast<long>((ticks.QuadPart % 10'000'000) * 100);
    return t;
}

struct Handle {
    HANDLE H = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE h) : H(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (H != INVALID_HANDLE_VALUE) {
            ::CloseHandle(H);
        }
    }
    bool Valid() const { return H != INVALID_HANDLE_VALUE; }
};

bool Missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::variant<ToneFolder, ToneWriteError> ToneFolder::Open(const std::string& path,
                                                          const std::vector<std::string>& names) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return ToneWriteError::Of(ToneFault::FolderUnavailable, path, ToErrno(::GetLastError()));
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return ToneWriteError::Of(ToneFault::NotAFolder, path);
    }
    return Lock(ToneFolder(path, UniqueFd()), names);
}

// Folder by folder, as on Linux: a link (a junction or a symbolic link) anywhere below base
// is refused, and a missing folder is made. Windows has no descriptor to walk on, so each name
// is looked at by its path just before the next step.
std::variant<ToneFolder, ToneFolder::Refusal> ToneFolder::OpenBelow(
    const std::string& base, const std::vector<std::string>& below,
    const std::vector<std::string>& names) {
    using Kind = Refusal::Kind;
    const auto refused = [](Kind kind, const std::string& path, int error) {
        return Refusal{kind, path, error};
    };
    // The base is the user's to place where they like, links and all.
    std::string path = base;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(Wide(base)), ignored);
    const DWORD baseAttributes = ::GetFileAttributesW(Wide(base).c_str());
    if (baseAttributes == INVALID_FILE_ATTRIBUTES) {
        return refused(Kind::Unavailable, path, ToErrno(::GetLastError()));
    }
    if (!(baseAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return refused(Kind::NotAFolder, path, 0);
    }
    for (const std::string& name : below) {
        path += path.ends_with('\\') || path.ends_with('/') ? name : "\\" + name;
        const std::wstring wide = Wide(path);
        DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES && Missing(::GetLastError()) &&
            (::CreateDirectoryW(wide.c_str(), nullptr) ||
             ::GetLastError() == ERROR_ALREADY_EXISTS)) {
            attributes = ::GetFileAttributesW(wide.c_str());
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return refused(Kind::Unavailable, path, ToErrno(::GetLastError()));
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return refused(Kind::Link, path, 0);
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return refused(Kind::NotAFolder, path, 0);
        }
    }
    auto locked = Lock(ToneFolder(path, UniqueFd()), names);
    if (std::holds_alternative<ToneWriteError>(locked)) {
        return Refusal{Kind::Locked, path, 0};
    }
    return std::move(std::get<ToneFolder>(locked));
}

// A folder one may write in but not create the lock file in keeps names, not locks.
std::variant<ToneFolder, ToneWriteError> ToneFolder::Lock(ToneFolder folder,
                                                          const std::vector<std::string>& names) {
    HANDLE lock = ::CreateFileW(
        Wide(folder.PathOf(kLockName)).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(lock), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(lock);
        }
        folder.FFd = UniqueFd(fd);
    }
    const int fd = folder.FFd.Get();
    if (fd >= 0 && TryLock(fd, LOCKFILE_EXCLUSIVE_LOCK)) {
        folder.RemoveStaleTemporaries(names);
        Unlock(fd);
    }
    if (!LockShared(fd)) {
        return ToneWriteError::Of(ToneFault::FolderLocked, folder.FPath);
    }
    return folder;
}

std::string ToneFolder::PathOf(const std::string& name) const {
    return FPath.ends_with('/') || FPath.ends_with('\\') ? FPath + name : FPath + "\\" + name;
}

// Called only while no other run writes here, so a temporary file of this tool's own pattern
// is a leftover of a run that was killed; links and folders of that name are left alone.
void ToneFolder::RemoveStaleTemporaries(const std::vector<std::string>& names) const {
    WIN32_FIND_DATAW entry{};
    HANDLE search = ::FindFirstFileW(Wide(PathOf("*")).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<std::string> stale;
    do {
        const std::string entryName = WindowsErrors::Utf8(entry.cFileName);
        const DWORD skip = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        for (const std::string& name : names) {
            if (!(entry.dwFileAttributes & skip) && IsTemporaryNameFor(entryName, name)) {
                stale.push_back(entryName);
            }
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    for (const std::string& name : stale) {
        ::DeleteFileW(Wide(PathOf(name)).c_str());
    }
}

Occupant ToneFolder::Inspect(const std::string& name) const {
    Occupant o;
    using Kind = Occupant::Kind;
    const std::wstring path = Wide(PathOf(name));
    // The name itself, a link not followed; reading attributes opens nothing for reading.
    Handle look(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!look.Valid()) {
        const DWORD error = ::GetLastError();
        if (!Missing(error)) {
            o.Is = Kind::Error;
            o.Error = ToErrno(error);
        }
        return o;
    }
    const DWORD type = ::GetFileType(look.H);
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (type == FILE_TYPE_PIPE) {
        o.Is = Kind::Fifo;
        return o;
    }
    if (type != FILE_TYPE_DISK) {
        o.Is = Kind::Device;
        return o;
    }
    if (!::GetFileInformationByHandle(look.H, &info) ||
        !::GetFileInformationByHandleEx(look.H, FileBasicInfo, &times, sizeof times)) {
        o.Is = Kind::Error;
        o.Error = ToErrno(::GetLastError());
        return o;
    }
    o.Dev = info.dwVolumeSerialNumber;
    o.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Any write changes the change time; a system that does not keep one has the write time.
    o.Changed = TimeOf(times.ChangeTime.QuadPart != 0 ? times.ChangeTime : times.LastWriteTime);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        o.Is = Kind::Symlink;
        Handle followed(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!followed.Valid()) {
            const DWORD error = ::GetLastError();
            o.Dangling = Missing(error);
            o.Error = o.Dangling ? 0 : ToErrno(error);
        }
        return o;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        o.Is = Kind::Directory;
        return o;
    }
    // Should a link take the file's place after the look above, this opens the link itself,
    // and its identity differs.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        o.Is = Kind::Unreadable;
        o.Error = ToErrno(::GetLastError());
        return o;
    }
    BY_HANDLE_FILE_INFORMATION opened{};
    if (!::GetFileInformationByHandle(file, &opened) ||
        opened.dwVolumeSerialNumber != info.dwVolumeSerialNumber ||
        opened.nFileIndexHigh != info.nFileIndexHigh ||
        opened.nFileIndexLow != info.nFileIndexLow) {
        ::CloseHandle(file);
        o.Is = Kind::Foreign;
        return o;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        o.Is = Kind::Unreadable;
        o.Error = EMFILE;
        return o;
    }
    const UniqueFd owned(fd);
    bool own = false;
    o.Error = ReadsAsOwnTone(owned.Get(), own);
    o.Is = o.Error != 0 ? Kind::Unreadable : own ? Kind::OwnTone : Kind::Foreign;
    return o;
}

std::variant<Temporary, ToneWriteError> ToneFolder::CreateTemporary(const std::string& name) const {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tempName = "." + name + kTemporaryInfix + RandomLetters();
        // Shared for deleting, so that it can be renamed into place while still open.
        HANDLE file = ::CreateFileW(Wide(PathOf(tempName)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
            if (fd < 0) {
                ::CloseHandle(file);
                ::DeleteFileW(Wide(PathOf(tempName)).c_str());
                return ToneWriteError::Of(ToneFault::NoTemporary, PathOf(name), EMFILE);
            }
            return Temporary{std::move(tempName), UniqueFd(fd)};
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return ToneWriteError::Of(ToneFault::NoTemporary, PathOf(name), ToErrno(error));
        }
    }
    return ToneWriteError::Of(ToneFault::NoTemporary, PathOf(name));
}

void ToneFolder::Remove(const Temporary& temp) const {
    if (!temp.Name.empty()) {
        ::DeleteFileW(Wide(PathOf(temp.Name)).c_str());
    }
}

ToneWriteError ToneFolder::Commit(Temporary& temp, const std::string& name,
                                  const Occupant& expected) const {
    const std::wstring from = Wide(PathOf(temp.Name));
    const std::wstring to = Wide(PathOf(name));
    const ToneWriteError done;
    const ToneWriteError appeared = ToneWriteError::Of(ToneFault::Appeared, PathOf(name));
    const ToneWriteError changed = ToneWriteError::Of(ToneFault::Replaced, PathOf(name));
    const auto failed = [&](DWORD error) {
        return ToneWriteError::Of(ToneFault::RenameFailed, PathOf(name), ToErrno(error));
    };
    if (expected.Is == Occupant::Kind::Absent) {
        // Without MOVEFILE_REPLACE_EXISTING the move refuses a taken name atomically.
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return done;
        }
        const DWORD error = ::GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? appeared
                                                                           : failed(error);
    }
    // Windows has no exchanging rename: the look just before the move is the last one.
    if (!Inspect(name).SameAs(expected)) {
        return changed;
    }
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return done;
    }
    return failed(::GetLastError());
}

// Each move was written through to the disk already.
void ToneFolder::Sync() const {}
