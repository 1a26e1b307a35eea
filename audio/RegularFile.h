#pragma once

#include "platform/UniqueFd.h"

#include <QString>

#include <cstdint>

// Opens a file for reading only if it is a regular file, without ever waiting on something
// else at the name (a named pipe with no writer, a device): RegularFilePosix.cpp and
// RegularFileWindows.cpp, chosen by the build.
namespace RegularFile {

enum class Kind { Regular, OpenFailed, LookFailed, Folder, Pipe, Socket, Device };

struct Opened {
    Kind Is = Kind::OpenFailed;
    UniqueFd Fd;  // open only when Is is Regular
    std::int64_t Length = 0;
    int Error = 0;  // the errno, for OpenFailed and LookFailed
};

Opened Open(const QString& fileName);

}  // namespace RegularFile
