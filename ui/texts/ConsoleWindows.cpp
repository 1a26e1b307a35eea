/*
 * Reads the arguments from Windows' own UTF-16 command line and picks a way out for each text by
 * what the standard handle leads to: a console, a file or pipe, or a message box when there is
 * nothing.
 */
#include "ui/texts/Console.h"

#include <windows.h>

#include <shellapi.h>

namespace Console {

namespace {

HANDLE HandleOf(std::FILE* stream) {
    // Any stream other than stderr is taken for stdout.
    return ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

// A file, a pipe or a console: somewhere the text is read.
bool LeadsSomewhere(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

std::vector<std::string> Arguments(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        // A command line that could not be split is treated as one without arguments.
        return args;
    }
    for (int i = 1; i < count; ++i) {
        args.push_back(QString::fromWCharArray(wide[i]).toStdString());
    }
    ::LocalFree(wide);
    return args;
}

bool Write(std::FILE* stream, const QString& text) {
    // WriteConsoleW bypasses the stream's buffer: text still waiting there would otherwise appear
    // after this one.
    std::fflush(stream);
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    // GetConsoleMode succeeds for consoles alone, so it serves as the test; the mode itself is not
    // used.
    if (LeadsSomewhere(handle) && ::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                               nullptr) != 0 &&
               written == wide.size();
    }
    const QByteArray bytes = text.toUtf8();
    return std::fwrite(bytes.constData(), 1, bytes.size(), stream) ==
               static_cast<std::size_t>(bytes.size()) &&
           std::fflush(stream) == 0;
}

bool Tell(std::FILE* stream, const QString& text, const QString& title) {
    if (LeadsSomewhere(HandleOf(stream))) {
        return Write(stream, text);
    }
    const bool error = stream == stderr;
    // Trimmed, because line ends meant for a terminal would leave blank space in the box.
    return ::MessageBoxW(nullptr, text.trimmed().toStdWString().c_str(),
                         title.toStdWString().c_str(),
                         MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}

}  // namespace Console
