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

constexpr const char* kForceHint = " (чтобы заменить, добавьте --force)";

// Empty when the occupant may be replaced, else why not.
std::string Refusal(const std::string& path, const Occupant& o, bool force) {
    using Kind = Occupant::Kind;
    switch (o.Is) {
        case Kind::Absent:
        case Kind::OwnTone:
            return "";
        case Kind::Foreign:
            return force
                       ? ""
                       : path + ": файл записан не этой программой, не перезаписываю" + kForceHint;
        case Kind::Unreadable:
            return force ? ""
                         : path + ": файл не удалось прочитать (" + Cause(o.Error) +
                               "), и не видно, записан ли он этой программой; не перезаписываю" +
                               kForceHint;
        case Kind::Symlink: {
            if (force) {
                return "";  // the link is replaced, never what it points to
            }
            const std::string link = path + ": символическая ссылка на «" + o.LinkTarget + "»";
            const std::string what = o.Dangling ? ", которого нет"
                                     : o.Error != 0 ? ", по которой не пройти: " + Cause(o.Error)
                                                    : "";
            return link + what + "; не заменяю её (чтобы заменить ссылку файлом, добавьте --force)";
        }
        case Kind::Directory:
            return path + ": на этом месте папка, файл не записан";
        case Kind::Fifo:
            return path + ": на этом месте именованный канал (FIFO), а не файл; ничего не записано";
        case Kind::Socket:
            return path + ": на этом месте сокет, а не файл; ничего не записано";
        case Kind::Device:
            return path + ": на этом месте файл устройства; ничего не записано";
        case Kind::Other:
            return path + ": на этом месте не обычный файл; ничего не записано";
        case Kind::Error:
            return path + ": " + Cause(o.Error);
    }
    return path + ": " + Cause(EINVAL);
}

std::string WriteError(int error, const char* library) {
    return std::string("ошибка записи: ") + (error != 0 ? Cause(error) : library);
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

// Writes one WAV file onto fd, which stays open and the caller's; "" or the cause.
std::string WriteWave(int fd, const ToneFile& tone, int sampleRate, int bits,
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
    return "";
}

}  // namespace

std::string WriteTones(const std::string& dir, const std::vector<ToneFile>& files, int sampleRate,
                       int bits, bool force) {
    std::vector<std::string> names;
    for (const ToneFile& tone : files) {
        names.push_back(tone.Name);
    }
    auto opened = ToneFolder::Open(dir, names);
    if (const auto* error = std::get_if<std::string>(&opened)) {
        return *error;
    }
    return WriteTones(std::get<ToneFolder>(opened), files, sampleRate, bits, force);
}

std::string WriteTones(const ToneFolder& folder, const std::vector<ToneFile>& files, int sampleRate,
                       int bits, bool force) {
    std::vector<Occupant> found;
    for (const ToneFile& tone : files) {
        found.push_back(folder.Inspect(tone.Name));
        if (std::string refusal = Refusal(folder.PathOf(tone.Name), found.back(), force);
            !refusal.empty()) {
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
        if (const auto* error = std::get_if<std::string>(&created)) {
            removeFrom(0);
            return *error;
        }
        Temporary& temp = temps.emplace_back(std::move(std::get<Temporary>(created)));
        std::string error = WriteWave(temp.File.Get(), files[i], sampleRate, bits, found[i]);
        if (const int closeError = temp.File.Close(); error.empty() && closeError != 0) {
            error = WriteError(closeError, "");
        }
        if (!error.empty()) {
            removeFrom(0);
            return folder.PathOf(files[i].Name) + ": " + error;
        }
    }

    // Something that turned up or changed while the tones were made keeps its place, and
    // then none of the six is replaced.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!folder.Inspect(files[i].Name).SameAs(found[i])) {
            removeFrom(0);
            return folder.PathOf(files[i].Name) +
                   ": пока писались звуки, на этом месте что-то изменилось; файлы не заменены";
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (std::string error = folder.Commit(temps[i], files[i].Name, found[i]); !error.empty()) {
            // Files moved so far are complete; the rest stay as they were.
            removeFrom(i);
            folder.Sync();
            return error;
        }
    }
    folder.Sync();
    return "";
}
