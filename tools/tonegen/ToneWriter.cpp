/*
 * Puts a set of mono WAV files into a folder in three passes, each finished for all files before
 * the next begins. WriteTones first asks CheckReplaceable about every destination, then has
 * WriteTemporary write each tone in full beside its final place, and only then renames the
 * temporaries one by one. Errors travel upwards as ready-made message strings, an empty string
 * meaning success. The software string stored by the second pass is what the first pass of a later
 * run looks for.
 */
#include "ToneWriter.h"

#include "components/ProgramInfo.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

const std::array<const char*, 6> kToneFileNames = ProgramInfo::ToneFiles;
const char* const kSoftwareMark = "tonegen reference tone";

namespace {

// Closes the handle on early returns, where the result of closing no longer matters. The success
// path in WriteTemporary releases the pointer and closes by hand, because there the result does.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// The causes a user can act on, in Russian whatever the locale; the rest as the system says.
std::string Cause(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "нет прав на запись";
        case ENOENT:
            return "нет такого файла или папки";
        case ENOTDIR:
            return "часть пути — не папка";
        case ENOSPC:
        case EDQUOT:
            return "нет места на диске";
        case EFBIG:
            return "файл больше, чем разрешено";
        case EROFS:
            return "диск только для чтения";
        case EIO:
            return "ошибка ввода-вывода";
        default:
            return std::strerror(error);
    }
}

// Adds a slash only when dir lacks one: "out" and "out/" both give "out/1st.wav", and "/" gives
// "/1st.wav".
std::string PathIn(const std::string& dir, const std::string& name) {
    return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// Empty when path may be replaced, else why not.
std::string CheckReplaceable(const std::string& path, bool force) {
    // lstat looks at the name itself, so a symbolic link is not followed here and a dangling one
    // does not pass for a free name. Only ENOENT means nothing is there to protect.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "" : path + ": " + Cause(errno);
    }
    // Tested before force, since rename cannot put a file in the place of a folder.
    if (S_ISDIR(st.st_mode)) {
        return path + ": на этом месте папка, файл не записан";
    }
    if (force) {
        return "";
    }
    // A file libsndfile cannot open, or one with no software string, ends up with a null software
    // and is refused like a stranger's.
    SF_INFO info{};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    const char* software = file ? sf_get_string(file.get(), SF_STR_SOFTWARE) : nullptr;
    // libsndfile adds its own name and version after the mark.
    if (software == nullptr ||
        std::strncmp(software, kSoftwareMark, std::strlen(kSoftwareMark)) != 0) {
        return path +
               ": файл записан не этой программой, не перезаписываю (чтобы заменить, "
               "добавьте --force)";
    }
    return "";
}

// Writes one file to a fresh temporary name beside its final place; returns that name in
// tempPath (empty if none was made) and an error message or "".
std::string WriteTemporary(const std::string& dir, const ToneFile& tone, int sampleRate, int bits,
                           std::string& tempPath) {
    const std::string finalPath = PathIn(dir, tone.Name);
    // mkstemp needs the six X at the very end and overwrites them in place, so "1st.wav" becomes
    // something like ".1st.wav.a1B2c3". Staying in the same folder keeps the later rename within
    // one file system.
    std::string pattern = PathIn(dir, "." + tone.Name + ".XXXXXX");
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return finalPath + ": не удалось создать временный файл в папке: " + Cause(errno);
    }
    // Handed out before anything else can fail, so the caller can delete the file whatever happens
    // next.
    tempPath = pattern;
    // mkstemp creates the file readable by its owner alone; this opens it for reading to everyone.
    fchmod(fd, 0644);

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    // Any depth other than 16 or 24 is written as 32-bit PCM.
    info.format = SF_FORMAT_WAV | (bits == 16   ? SF_FORMAT_PCM_16
                                   : bits == 24 ? SF_FORMAT_PCM_24
                                                : SF_FORMAT_PCM_32);
    // SF_TRUE hands the descriptor to libsndfile: from here on closing the handle closes fd too,
    // and it must not be closed separately.
    SndfilePtr file(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
    if (!file) {
        close(fd);
        return finalPath + ": " + sf_strerror(nullptr);
    }
    // Both strings are set before the samples, so they go into the header ahead of the audio.
    sf_set_string(file.get(), SF_STR_SOFTWARE, kSoftwareMark);
    sf_set_string(file.get(), SF_STR_TITLE, tone.Title.c_str());
    const auto count = static_cast<sf_count_t>(tone.Samples.size());
    // libsndfile can fail without touching errno. Clearing it first keeps an older error from
    // being reported as the cause; if it is still zero, libsndfile's own text is used.
    errno = 0;
    if (sf_write_double(file.get(), tone.Samples.data(), count) != count ||
        sf_error(file.get()) != SF_ERR_NO_ERROR) {
        const int error = errno;
        return finalPath +
               ": ошибка записи: " + (error ? Cause(error) : std::string(sf_strerror(file.get())));
    }
    sf_write_sync(file.get());
    // Brings out errors the system has put off, such as a full disk, while the temporary can still
    // be thrown away.
    if (fsync(fd) != 0) {
        return finalPath + ": ошибка записи: " + Cause(errno);
    }
    errno = 0;
    // Closing completes the header, so it can fail as well. release() comes first, or the smart
    // pointer would close the handle a second time.
    if (const int rc = sf_close(file.release()); rc != 0) {
        return finalPath + ": ошибка записи: " + (errno ? Cause(errno) : sf_error_number(rc));
    }
    return "";
}

}  // namespace

std::string WriteTones(const std::string& dir, const std::vector<ToneFile>& files, int sampleRate,
                       int bits, bool force) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        return dir + ": папка недоступна: " + Cause(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return dir + ": это не папка";
    }
    for (const ToneFile& tone : files) {
        if (std::string refusal = CheckReplaceable(PathIn(dir, tone.Name), force);
            !refusal.empty()) {
            return refusal;
        }
    }

    // temps[i] belongs to files[i]: one name is added per tone, in order, and the renaming loop
    // relies on that.
    std::vector<std::string> temps;
    const auto removeTemps = [&] {
        for (const std::string& t : temps) {
            unlink(t.c_str());
        }
    };
    for (const ToneFile& tone : files) {
        std::string temp;
        std::string error = WriteTemporary(dir, tone, sampleRate, bits, temp);
        // Recorded before the error is looked at, so a half-written file is removed along with the
        // earlier ones.
        if (!temp.empty()) {
            temps.push_back(temp);
        }
        if (!error.empty()) {
            removeTemps();
            return error;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string finalPath = PathIn(dir, files[i].Name);
        if (std::rename(temps[i].c_str(), finalPath.c_str()) != 0) {
            // Saved because the unlink calls below may change errno. If the third file fails (i =
            // 2), temps 0 and 1 have already moved and are dropped from the list, and the
            // temporaries from index 2 on are deleted.
            const int error = errno;
            // Files renamed so far are complete; the rest stay as they were.
            temps.erase(temps.begin(), temps.begin() + static_cast<std::ptrdiff_t>(i));
            removeTemps();
            return finalPath + ": не удалось переименовать временный файл: " + Cause(error);
        }
    }
    return "";
}
