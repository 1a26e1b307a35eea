// The tone folder on POSIX systems: every name resolved through the folder's descriptor.
#include "platform/ToneFolder.h"

#include "platform/ToneFolderParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace ToneFolderParts;

namespace {

// The file system has no rename that refuses to replace, or no exchanging rename.
bool Unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Waits briefly while another run holds the folder exclusively (it is only clearing stale
// files). True once shared-locked, or when the file system has no locks at all.
bool LockShared(int fd) {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace

std::variant<ToneFolder, ToneWriteError> ToneFolder::Open(const std::string& path,
                                                          const std::vector<std::string>& names) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0 && errno == EACCES) {
        // A folder one may write in but not list: names still work, locks and cleaning not.
        fd = UniqueFd(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (fd.Get() < 0) {
        if (errno == ENOTDIR) {
            return ToneWriteError::Of(ToneFault::NotAFolder, path);
        }
        return ToneWriteError::Of(ToneFault::FolderUnavailable, path, errno);
    }
    return Lock(ToneFolder(path, std::move(fd)), names);
}

std::variant<ToneFolder, ToneFolder::Refusal> ToneFolder::OpenBelow(
    const std::string& base, const std::vector<std::string>& below,
    const std::vector<std::string>& names) {
    using Kind = Refusal::Kind;
    const auto refused = [](Kind kind, const std::string& path, int error) {
        return Refusal{kind, path, error};
    };
    std::string path = base;
    // The base is the user's to place where they like, links and all.
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    UniqueFd fd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return refused(errno == ENOTDIR ? Kind::NotAFolder : Kind::Unavailable, path, errno);
    }
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    for (const std::string& name : below) {
        path += path.ends_with('/') ? name : "/" + name;
        UniqueFd next(openat(fd.Get(), name.c_str(), kFlags));
        // 0777 less the umask, as for any new folder of the user's. Another run may make it
        // first.
        if (next.Get() < 0 && errno == ENOENT &&
            (mkdirat(fd.Get(), name.c_str(), 0777) == 0 || errno == EEXIST)) {
            next = UniqueFd(openat(fd.Get(), name.c_str(), kFlags));
        }
        if (next.Get() < 0) {
            const int error = errno;
            struct stat st {};
            if (fstatat(fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                return refused(S_ISLNK(st.st_mode)   ? Kind::Link
                               : S_ISDIR(st.st_mode) ? Kind::Unavailable
                                                     : Kind::NotAFolder,
                               path, error);
            }
            return refused(Kind::Unavailable, path, error);
        }
        fd = std::move(next);
    }
    auto locked = Lock(ToneFolder(path, std::move(fd)), names);
    if (std::holds_alternative<ToneWriteError>(locked)) {
        return Refusal{Kind::Locked, path, 0};
    }
    return std::move(std::get<ToneFolder>(locked));
}

std::variant<ToneFolder, ToneWriteError> ToneFolder::Lock(ToneFolder folder,
                                                          const std::vector<std::string>& names) {
    const int dir = folder.FFd.Get();
    if (flock(dir, LOCK_EX | LOCK_NB) == 0) {
        folder.RemoveStaleTemporaries(names);
    }
    if (!LockShared(dir)) {
        return ToneWriteError::Of(ToneFault::FolderLocked, folder.FPath);
    }
    return folder;
}

std::string ToneFolder::PathOf(const std::string& name) const {
    return FPath.ends_with('/') ? FPath + name : FPath + "/" + name;
}

// Called only while no other run writes here, so a temporary file of this tool's own pattern
// is a leftover of a run that was killed. Only regular files of this user with one link are
// removed; a failure leaves the file, which does no harm.
void ToneFolder::RemoveStaleTemporaries(const std::vector<std::string>& names) const {
    const int copy = fcntl(FFd.Get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return;
    }
    DIR* dir = fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string entryName = entry->d_name;
        for (const std::string& name : names) {
            if (IsTemporaryNameFor(entryName, name)) {
                stale.push_back(entryName);
            }
        }
    }
    closedir(dir);
    for (const std::string& name : stale) {
        struct stat st {};
        if (fstatat(FFd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1) {
            unlinkat(FFd.Get(), name.c_str(), 0);
        }
    }
}

Occupant ToneFolder::Inspect(const std::string& name) const {
    Occupant o;
    struct stat st {};
    if (fstatat(FFd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            o.Is = Occupant::Kind::Error;
            o.Error = errno;
        }
        return o;
    }
    o.Dev = st.st_dev;
    o.Inode = st.st_ino;
    o.Mode = st.st_mode;
    o.Owner = st.st_uid;
    o.Group = st.st_gid;
    o.Changed = st.st_ctim;
    using Kind = Occupant::Kind;
    if (S_ISLNK(st.st_mode)) {
        o.Is = Kind::Symlink;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlinkat(FFd.Get(), name.c_str(), target.data(), target.size());
        if (n > 0) {
            o.LinkTarget.assign(target.data(),
                                std::min(static_cast<std::size_t>(n), target.size()));
        }
        struct stat followed {};
        if (fstatat(FFd.Get(), name.c_str(), &followed, 0) != 0) {
            o.Dangling = errno == ENOENT;
            o.Error = errno == ENOENT ? 0 : errno;
        }
        return o;
    }
    if (S_ISDIR(st.st_mode)) {
        o.Is = Kind::Directory;
    } else if (S_ISFIFO(st.st_mode)) {
        o.Is = Kind::Fifo;
    } else if (S_ISSOCK(st.st_mode)) {
        o.Is = Kind::Socket;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        o.Is = Kind::Device;
    } else if (!S_ISREG(st.st_mode)) {
        o.Is = Kind::Other;
    } else {
        // O_NONBLOCK and O_NOFOLLOW: should a FIFO or a link take the file's place after the
        // look above, the open neither waits for a writer nor follows the link.
        UniqueFd file(openat(FFd.Get(), name.c_str(),
                             O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (file.Get() < 0) {
            o.Is = Kind::Unreadable;
            o.Error = errno;
        } else if (fstat(file.Get(), &opened) != 0 || opened.st_dev != st.st_dev ||
                   opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode)) {
            o.Is = Kind::Foreign;
        } else {
            bool own = false;
            o.Error = ReadsAsOwnTone(file.Get(), own);
            o.Is = o.Error != 0 ? Kind::Unreadable : own ? Kind::OwnTone : Kind::Foreign;
        }
    }
    return o;
}

std::variant<Temporary, ToneWriteError> ToneFolder::CreateTemporary(const std::string& name) const {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tempName = "." + name + kTemporaryInfix + RandomLetters();
        // 0666 less the umask, as for any new file of the user's.
        UniqueFd fd(openat(FFd.Get(), tempName.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.Get() >= 0) {
            return Temporary{std::move(tempName), std::move(fd)};
        }
        if (errno != EEXIST) {
            return ToneWriteError::Of(ToneFault::NoTemporary, PathOf(name), errno);
        }
    }
    return ToneWriteError::Of(ToneFault::NoTemporary, PathOf(name));
}

void ToneFolder::Remove(const Temporary& temp) const {
    if (!temp.Name.empty()) {
        unlinkat(FFd.Get(), temp.Name.c_str(), 0);
    }
}

ToneWriteError ToneFolder::Commit(Temporary& temp, const std::string& name,
                                  const Occupant& expected) const {
    const int dir = FFd.Get();
    const char* from = temp.Name.c_str();
    const char* to = name.c_str();
    const ToneWriteError done;
    const ToneWriteError appeared = ToneWriteError::Of(ToneFault::Appeared, PathOf(name));
    const ToneWriteError changed = ToneWriteError::Of(ToneFault::Replaced, PathOf(name));
    const auto failed = [&](int error) {
        return ToneWriteError::Of(ToneFault::RenameFailed, PathOf(name), error);
    };

    if (expected.Is == Occupant::Kind::Absent) {
        if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) {
            return done;
        }
        if (errno == EEXIST) {
            return appeared;
        }
        if (!Unsupported(errno)) {
            return failed(errno);
        }
        // No such rename here (NFS, some FUSE file systems): a hard link refuses to replace
        // just as atomically.
        if (linkat(dir, from, dir, to, 0) == 0) {
            unlinkat(dir, from, 0);
            return done;
        }
        if (errno == EEXIST) {
            return appeared;
        }
        if (errno != EPERM && errno != EMLINK && !Unsupported(errno)) {
            return failed(errno);
        }
        // No hard links either (FAT): look just before the rename.
        struct stat st {};
        if (fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            return appeared;
        }
        return renameat(dir, from, dir, to) == 0 ? done : failed(errno);
    }

    if (!Inspect(name).SameAs(expected)) {
        return changed;
    }
    // Swap the files, then look at what came out: only the file that was checked may go. The
    // rename itself changes the old file's ctime, so only its identity is compared now.
    if (renameat2(dir, from, dir, to, RENAME_EXCHANGE) == 0) {
        struct stat st {};
        if (fstatat(dir, from, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == expected.Dev &&
            st.st_ino == expected.Inode) {
            unlinkat(dir, from, 0);
            return done;
        }
        if (renameat2(dir, from, dir, to, RENAME_EXCHANGE) == 0) {
            return changed;
        }
        const int error = errno;
        // The other file now lies under the temporary name: it must not be removed.
        const std::string keptAt = PathOf(temp.Name);
        temp.Name.clear();
        ToneWriteError kept = ToneWriteError::Of(ToneFault::KeptAside, PathOf(name), error);
        kept.KeptAt = keptAt;
        return kept;
    }
    if (!Unsupported(errno)) {
        return failed(errno);
    }
    // No exchanging rename here: the look just above is the last one.
    return renameat(dir, from, dir, to) == 0 ? done : failed(errno);
}

void ToneFolder::Sync() const {
    fsync(FFd.Get());
}
