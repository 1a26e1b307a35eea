#include "audio/ParseGuard.h"

#include "core/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace ParseGuard {

namespace {

std::mutex gMutex;
pid_t gHelper = -1;
UniqueFd gSocket;

bool Executable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// Installed, the probe sits at a fixed place relative to the program's own folder; in the
// build tree (the program, the tests and the benchmarks) it is where the build wrote it.
std::string ProbePath() {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length > 0) {
        self.resize(static_cast<std::size_t>(length));
        const std::string installed =
            self.substr(0, self.rfind('/') + 1) + TUNER_PROBE_FROM_PROGRAM;
        if (Executable(installed)) {
            return installed;
        }
    }
    return TUNER_PROBE_IN_BUILD;
}

// A fresh process: after fork() alone the child of a threaded program may only make
// async-signal-safe calls, and parsing a file makes many more.
pid_t Spawn(const std::string& path, int socket) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    // The probe's end of the socket as descriptor 3 (a dup2 clears close-on-exec, also
    // when the numbers are equal); signals as a new program expects them.
    ::posix_spawn_file_actions_adddup2(&actions, socket, 3);
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string parent = std::to_string(::getpid());
    std::string name = path;
    char* const argv[] = {name.data(), const_cast<char*>(parent.c_str()), nullptr};
    pid_t helper = -1;
    if (::posix_spawn(&helper, path.c_str(), &actions, &attributes, argv, environ) != 0) {
        helper = -1;
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return helper;
}

void Stop() {
    if (gHelper > 0) {
        ::kill(gHelper, SIGKILL);
        while (::waitpid(gHelper, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    gSocket.Close();
    gHelper = -1;
}

}  // namespace

void EnsureStarted() noexcept {
    std::unique_lock lock(gMutex, std::try_to_lock);
    if (!lock.owns_lock() || gHelper > 0) {
        return;
    }
    const std::string probe = ProbePath();
    if (!Executable(probe)) {
        return;
    }
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        return;
    }
    UniqueFd ours(sockets[0]);
    const UniqueFd theirs(sockets[1]);
    const pid_t helper = Spawn(probe, theirs.Get());
    if (helper < 0) {
        return;
    }
    gHelper = helper;
    gSocket = std::move(ours);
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
    // The probe's working folder is the one it was started in: it gets the whole path.
    const QByteArray path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    if (path.isEmpty() ||
        ::send(gSocket.Get(), path.constData(), static_cast<std::size_t>(path.size()),
               MSG_NOSIGNAL) != path.size()) {
        Stop();
        return path.isEmpty() ? Result::Finished : Result::Unavailable;
    }
    pollfd ready{gSocket.Get(), POLLIN, 0};
    while (!cancel) {
        const int polled = ::poll(&ready, 1, 20);
        if (polled > 0) {
            char done = 0;
            if (::recv(gSocket.Get(), &done, 1, 0) == 1) {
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
