#include "audio/ParseGuard.h"

#include "audio/WaveFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ParseGuard {

namespace {

constexpr std::int64_t kBlockFrames = 4096;

std::mutex gMutex;
pid_t gHelper = -1;
int gSocket = -1;

[[noreturn]] void Serve(int socket) {
    // The helper holds nothing of the program's: no sound server or display connection
    // stays open because of it. It only parses; the allocator is the one lock it shares
    // with the threads it was forked from, and the C library keeps that one safe.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(socket, 3);
    ::close_range(4, ~0U, 0);
    std::vector<char> request(64 * 1024);
    for (;;) {
        const ssize_t got = ::recv(3, request.data(), request.size(), 0);
        if (got <= 0) {
            ::_exit(0);
        }
        try {
            WaveFile file(QFile::decodeName(QByteArray(request.data(), static_cast<int>(got))));
            std::vector<float> block(static_cast<std::size_t>(kBlockFrames) *
                                     static_cast<std::size_t>(file.Channels()));
            (void)file.Read(block.data(), kBlockFrames);
        } catch (...) {
        }
        const char done = 1;
        if (::send(3, &done, 1, MSG_NOSIGNAL) != 1) {
            ::_exit(0);
        }
    }
}

void Stop() {
    if (gHelper > 0) {
        ::kill(gHelper, SIGKILL);
        while (::waitpid(gHelper, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (gSocket >= 0) {
        ::close(gSocket);
    }
    gHelper = -1;
    gSocket = -1;
}

}  // namespace

void EnsureStarted() noexcept {
    std::unique_lock lock(gMutex, std::try_to_lock);
    if (!lock.owns_lock() || gHelper > 0) {
        return;
    }
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        return;
    }
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::close(sockets[0]);
        Serve(sockets[1]);
    }
    ::close(sockets[1]);
    if (helper < 0) {
        ::close(sockets[0]);
        return;
    }
    gHelper = helper;
    gSocket = sockets[0];
}

Result Check(const QString& fileName, const std::atomic<bool>& cancel) {
    std::unique_lock lock(gMutex, std::defer_lock);
    while (!lock.try_lock()) {
        if (cancel) {
            return Result::Abandoned;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (gHelper <= 0) {
        return Result::Unavailable;
    }
    // The helper's working folder is the one it was forked in: it gets the whole path.
    const QByteArray path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    if (path.isEmpty() || ::send(gSocket, path.constData(), static_cast<std::size_t>(path.size()),
                                 MSG_NOSIGNAL) != path.size()) {
        Stop();
        return path.isEmpty() ? Result::Finished : Result::Unavailable;
    }
    pollfd ready{gSocket, POLLIN, 0};
    while (!cancel) {
        const int polled = ::poll(&ready, 1, 20);
        if (polled > 0) {
            char done = 0;
            if (::recv(gSocket, &done, 1, 0) == 1) {
                return Result::Finished;
            }
            Stop();
            return Result::Crashed;
        }
        if (polled < 0 && errno != EINTR) {
            Stop();
            return Result::Unavailable;
        }
    }
    Stop();
    return Result::Abandoned;
}

}  // namespace ParseGuard
