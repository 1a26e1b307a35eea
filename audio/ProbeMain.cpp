// The parse probe: a small program of its own, started by ParseGuard, that opens each file
// it is sent and decodes its first block before the player does. It runs nothing but this
// loop, so a parser that loops or crashes on some file costs this process only.
//
// Usage: guitar-tuner-probe <parent-pid>, with a SOCK_SEQPACKET socket as descriptor 3: each
// message is a whole path; each answer one byte once the file has been tried.

#include "audio/WaveFile.h"

#include <QByteArray>
#include <QFile>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSocket = 3;
constexpr std::int64_t kBlockFrames = 4096;

void TryFile(const QByteArray& path) {
    try {
        WaveFile file(QFile::decodeName(path));
        std::vector<float> block(static_cast<std::size_t>(kBlockFrames) *
                                 static_cast<std::size_t>(file.Channels()));
        (void)file.Read(block.data(), kBlockFrames);
    } catch (...) {
        // The player names what is wrong with the file; here only finishing counts.
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    // Killed with the thread that started it; if that one is already gone, gone too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != static_cast<pid_t>(std::strtol(argv[1], nullptr, 10))) {
        return 0;
    }
    // Whatever else the starting program left open without close-on-exec stays its own.
    ::close_range(kSocket + 1, ~0U, 0);
    std::vector<char> request(64 * 1024);
    for (;;) {
        const ssize_t got = ::recv(kSocket, request.data(), request.size(), 0);
        if (got <= 0) {
            return 0;
        }
        TryFile(QByteArray(request.data(), static_cast<qsizetype>(got)));
        const char done = 1;
        if (::send(kSocket, &done, 1, MSG_NOSIGNAL) != 1) {
            return 0;
        }
    }
}
