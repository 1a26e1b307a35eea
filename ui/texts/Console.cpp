/*
 * Takes the arguments from argv as they are and writes texts to the stream as UTF-8.
 */
#include "ui/texts/Console.h"

namespace Console {

std::vector<std::string> Arguments(int argc, char** argv) {
    // With argc 0 both ends are argv, giving an empty list.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool Write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Flushed at once, so that a write error shows in the result.
    return std::fwrite(bytes.constData(), 1, bytes.size(), stream) ==
               static_cast<std::size_t>(bytes.size()) &&
           std::fflush(stream) == 0;
}

bool Tell(std::FILE* stream, const QString& text, const QString&) {
    return Write(stream, text);
}

}  // namespace Console
