#include "audio/RegularFile.h"

#include "platform/WindowsErrors.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>

namespace RegularFile {

namespace {

// Names that Windows takes for devices in any folder and with any extension ("nul.wav").
bool IsDeviceName(const QString& fileName) {
    QString base = fileName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    base = base.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const std::array<const char*, 6> kPlain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* name : kPlain) {
        if (base == QLatin1String(name)) {
            return true;
        }
    }
    return base.size() == 4 &&
           (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           base[3] >= QLatin1Char('0') && base[3] <= QLatin1Char('9');
}

}  // namespace

Opened Open(const QString& fileName) {
    Opened opened;
    QString native = fileName;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The device namespace (\\.\, \\?\GLOBALROOT) and its pipes are no files of anyone's.
    if (native.startsWith(QLatin1String("\\\\.\\")) ||
        native.startsWith(QLatin1String("\\\\?\\GLOBALROOT"), Qt::CaseInsensitive)) {
        opened.Is = native.mid(4).startsWith(QLatin1String("pipe\\"), Qt::CaseInsensitive)
                        ? Kind::Pipe
                        : Kind::Device;
        return opened;
    }
    if (IsDeviceName(native)) {
        opened.Is = Kind::Device;
        return opened;
    }
    // Backup semantics let a folder open too, so that it is refused as what it is; others may
    // go on writing, renaming or removing the file while it plays, as on Linux.
    const std::wstring wide = native.toStdWString();
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        opened.Is = error == ERROR_PIPE_BUSY ? Kind::Pipe : Kind::OpenFailed;
        opened.Error = WindowsErrors::ToErrno(error);
        return opened;
    }
    const DWORD type = ::GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_PIPE) {
        opened.Is = Kind::Pipe;
    } else if (type != FILE_TYPE_DISK) {
        opened.Is = Kind::Device;
    } else if (!::GetFileInformationByHandle(handle, &info)) {
        opened.Is = Kind::LookFailed;
        opened.Error = WindowsErrors::ToErrno(::GetLastError());
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        opened.Is = Kind::Folder;
    } else {
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
        if (fd < 0) {
            opened.Is = Kind::OpenFailed;
            opened.Error = EMFILE;
        } else {
            opened.Is = Kind::Regular;
            opened.Fd = UniqueFd(fd);
            opened.Length = static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
            return opened;
        }
    }
    ::CloseHandle(handle);
    return opened;
}

}  // namespace RegularFile
