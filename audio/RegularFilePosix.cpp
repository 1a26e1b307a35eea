#include "audio/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace RegularFile {

Opened Open(const QString& fileName) {
    Opened opened;
    const QByteArray path = QFile::encodeName(fileName);
    // O_NONBLOCK: a named pipe opens at once instead of waiting for a writer, and is then
    // refused as what it is. Regular files ignore the flag.
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) {
        opened.Error = errno;
        opened.Is = opened.Error == ENXIO ? Kind::Socket : Kind::OpenFailed;
        return opened;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        opened.Error = errno;
        opened.Is = Kind::LookFailed;
    } else if (S_ISDIR(status.st_mode)) {
        opened.Is = Kind::Folder;
    } else if (S_ISFIFO(status.st_mode)) {
        opened.Is = Kind::Pipe;
    } else if (S_ISSOCK(status.st_mode)) {
        opened.Is = Kind::Socket;
    } else if (!S_ISREG(status.st_mode)) {
        opened.Is = Kind::Device;
    } else {
        opened.Is = Kind::Regular;
        opened.Length = status.st_size;
        opened.Fd = std::move(fd);
    }
    return opened;
}

}  // namespace RegularFile
