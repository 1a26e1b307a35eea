#include "core/ToneWriter.h"

#include "core/FileIo.h"
#include "core/ProgramInfo.h"
#include "core/ToneFolder.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

const std::array<const char*, 6> kToneFileNames = ProgramInfo::ToneFiles;

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// No fault when the occupant may be replaced, else why not.
ToneWriteError Refusal(const std::string& path, const Occupant& o, bool force) {
    using Kind = Occupant::Kind;
    const auto refused = [&](ToneFault fault) { return ToneWriteError::Of(fault, path, o.Error); };
    switch (o.Is) {
        case Kind::Absent:
        case Kind::OwnTone:
            return {};
        case Kind::Foreign:
            return force ? ToneWriteError{} : refused(ToneFault::Foreign);
        case Kind::Unreadable:
            return force ? ToneWriteError{} : refused(ToneFault::Unreadable);
        case Kind::Symlink: {
            if (force) {
                return {};  // the link is replaced, never what it points to
            }
            ToneWriteError error = refused(ToneFault::Symlink);
            error.LinkTarget = o.LinkTarget;
            error.Dangling = o.Dangling;
            return error;
        }
        case Kind::Directory:
            return refused(ToneFault::Folder);
        case Kind::Fifo:
            return refused(ToneFault::Fifo);
        case Kind::Socket:
            return refused(ToneFault::Socket);
        case Kind::Device:
            return refused(ToneFault::Device);
        case Kind::Other:
            return refused(ToneFault::Other);
        case Kind::Error:
            return refused(ToneFault::CannotLook);
    }
    return refused(ToneFault::Other);
}

// A failed write of the file at path: the system's cause, else libsndfile's own words.
ToneWriteError WriteError(int error, const char* library) {
    ToneWriteError failed = ToneWriteError::Of(ToneFault::WriteFailed, "", error);
    failed.Library = library;
    return failed;
}

// libsndfile writes through these callbacks onto a descriptor that stays ours: it never
// holds (or closes) the descriptor itself, whatever its version does when an open fails, and
// the errno of a failed write is kept here rather than in the library's one global.
struct FdIo {
    int Fd;
    int Error = 0;
};

FdIo& IoOf(void* user) {
    return *static_cast<FdIo*>(user);
}

sf_count_t IoLength(void* user) {
    struct stat st {};
    return fstat(IoOf(user).Fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
    return lseek(IoOf(user).Fd, offset, whence);
}

sf_count_t IoRead(void* ptr, sf_count_t count, void* user) {
    FdIo& io = IoOf(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n =
            read(io.Fd, static_cast<char*>(ptr) + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            io.Error = n < 0 ? errno : io.Error;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t IoWrite(const void* ptr, sf_count_t count, void* user) {
    FdIo& io = IoOf(user);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = write(io.Fd, static_cast<const char*>(ptr) + done,
                                static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            io.Error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t IoTell(void* user) {
    return lseek(IoOf(user).Fd, 0, SEEK_CUR);
}

// Writes one WAV file onto fd, which stays open and the caller's; no fault or the cause.
ToneWriteError WriteWave(int fd, const ToneFile& tone, int sampleRate, int bits,
                         const Occupant& replaced) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (bits == 16   ? SF_FORMAT_PCM_16
                                   : bits == 24 ? SF_FORMAT_PCM_24
                                                : SF_FORMAT_PCM_32);
    SF_VIRTUAL_IO callbacks{IoLength, IoSeek, IoRead, IoWrite, IoTell};
    FdIo io{fd};
    SndfilePtr file(sf_open_virtual(&callbacks, SFM_WRITE, &info, &io));
    if (!file) {
        // Without a handle only libsndfile's global error code is left; it is only a text.
        return WriteError(io.Error, sf_error_number(sf_error(nullptr)));
    }
    sf_set_string(file.get(), SF_STR_SOFTWARE, kSoftwareMark);
    sf_set_string(file.get(), SF_STR_TITLE, tone.Title.c_str());
    {
        const std::vector<double> samples = tone.Render();
        const auto count = static_cast<sf_count_t>(samples.size());
        if (sf_write_double(file.get(), samples.data(), count) != count ||
            sf_error(file.get()) != SF_ERR_NO_ERROR || io.Error != 0) {
            return WriteError(io.Error, sf_strerror(file.get()));
        }
    }
    // Closing writes the final header.
    if (const int rc = sf_close(file.release()); rc != 0 || io.Error != 0) {
        return WriteError(io.Error, sf_error_number(rc));
    }
    // An unreadable file forced away would only make an unreadable tone of its mode.
    if (replaced.Is == Occupant::Kind::OwnTone || replaced.Is == Occupant::Kind::Foreign) {
        // A failure here leaves the defaults, which are not worth refusing the tones for.
        FileIo::CopyAccess(fd, replaced.Owner, replaced.Group, replaced.Mode);
    }
    if (const int error = FileIo::Flush(fd); error != 0) {
        return WriteError(error, "");
    }
    return {};
}

}  // namespace

ToneWriteError WriteTones(const std::string& dir, const std::vector<ToneFile>& files,
                          int sampleRate, int bits, bool force) {
    std::vector<std::string> names;
    for (const ToneFile& tone : files) {
        names.push_back(tone.Name);
    }
    auto opened = ToneFolder::Open(dir, names);
    if (const auto* error = std::get_if<ToneWriteError>(&opened)) {
        return *error;
    }
    return WriteTones(std::get<ToneFolder>(opened), files, sampleRate, bits, force);
}

ToneWriteError WriteTones(const ToneFolder& folder, const std::vector<ToneFile>& files,
                          int sampleRate, int bits, bool force) {
    std::vector<Occupant> found;
    for (const ToneFile& tone : files) {
        found.push_back(folder.Inspect(tone.Name));
        if (ToneWriteError refusal = Refusal(folder.PathOf(tone.Name), found.back(), force);
            refusal.Failed()) {
            return refusal;
        }
    }

    std::vector<Temporary> temps;
    const auto removeFrom = [&](std::size_t first) {
        for (std::size_t i = first; i < temps.size(); ++i) {
            folder.Remove(temps[i]);
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto created = folder.CreateTemporary(files[i].Name);
        if (const auto* error = std::get_if<ToneWriteError>(&created)) {
            removeFrom(0);
            return *error;
        }
        Temporary& temp = temps.emplace_back(std::move(std::get<Temporary>(created)));
        ToneWriteError error = WriteWave(temp.File.Get(), files[i], sampleRate, bits, found[i]);
        if (const int closeError = temp.File.Close(); !error.Failed() && closeError != 0) {
            error = WriteError(closeError, "");
        }
        if (error.Failed()) {
            removeFrom(0);
            error.Path = folder.PathOf(files[i].Name);
            return error;
        }
    }

    // Something that turned up or changed while the tones were made keeps its place, and
    // then none of the six is replaced.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!folder.Inspect(files[i].Name).SameAs(found[i])) {
            removeFrom(0);
            return ToneWriteError::Of(ToneFault::ChangedWhileWriting, folder.PathOf(files[i].Name));
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (ToneWriteError error = folder.Commit(temps[i], files[i].Name, found[i]);
            error.Failed()) {
            // Files moved so far are complete; the rest stay as they were.
            removeFrom(i);
            folder.Sync();
            return error;
        }
    }
    folder.Sync();
    return {};
}
