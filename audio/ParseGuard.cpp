#include "audio/ParseGuard.h"

#include "audio/Worker.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ParseGuard {

namespace {

// The probe in use and its socket: one check at a time. No wait under it is longer than the
// checking caller's own patience.
std::mutex gMutex;
pid_t gHelper = -1;
UniqueFd gSocket;
// The probe a check is waiting for, for WaitsOnTheFileSystem (which takes no lock).
std::atomic<pid_t> gAnswering{-1};

// Probes killed but not yet reaped. One stuck in the kernel (a read from a hung network or
// FUSE file system) dies only when that read returns, which may be never: it is looked at
// again, without waiting and outside gMutex, at every start and check.
std::mutex gUnreapedMutex;
std::vector<pid_t> gUnreaped;

bool Executable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// The probe sits at a fixed place relative to the program's own folder, and nowhere else is
// looked at: a path outside the installation could be made by someone else. The build tree
// keeps copies where its programs, tests and benchmarks find them by the same rule.
std::string ProbePath() {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length <= 0) {
        return {};
    }
    self.resize(static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + TUNER_PROBE_FROM_PROGRAM;
}

// A fresh process: after fork() alone the child of a threaded program may only make
// async-signal-safe calls, and parsing a file makes many more.
pid_t SpawnProbe(const std::string& path, int socket) {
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

// The probe is started with a parent-death signal, and Linux sends that when the thread that
// started it ends: so every probe is started by one thread that lives as long as the
// program, whichever thread needs a probe.
class Starter {
public:
    static Starter* Get() {
        // Never destroyed: its thread may still wait on it while the program ends.
        static Starter* const starter = new Starter;
        return starter;
    }

    // The probe's process id, or -1.
    pid_t Spawn(const std::string& path, int socket) {
        std::unique_ptr<Worker> ended;  // let go once the lock is (its waker takes it)
        std::unique_lock lock(FMutex);
        // Started when first needed, and again after Worker::EndAll (a test's application
        // object ends it, and the next one in the same process needs it again).
        if (!FWorker || FEnded) {
            FEnded = false;
            ended = std::move(FWorker);
            FWorker = std::make_unique<Worker>(
                [this](const std::atomic<bool>& stopping) { Serve(stopping); });
            FWorker->SetWaker([this] {
                std::lock_guard wake(FMutex);
                FChanged.notify_all();
            });
        }
        if (!FWorker->Started()) {
            ended = std::move(FWorker);
            return -1;
        }
        FPath = path;
        FSocket = socket;
        FPending = true;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return !FPending || FEnded; });
        return FPending ? -1 : FResult;
    }

private:
    // Until the program ends (Worker::EndAll).
    void Serve(const std::atomic<bool>& stopping) {
        std::unique_lock lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [&] { return FPending || stopping; });
            if (stopping) {
                FEnded = true;
                FChanged.notify_all();
                return;
            }
            FResult = SpawnProbe(FPath, FSocket);
            FPending = false;
            FChanged.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::unique_ptr<Worker> FWorker;
    bool FEnded = false;
    bool FPending = false;
    std::string FPath;
    int FSocket = -1;
    pid_t FResult = -1;
};

void ReapKilled() {
    std::lock_guard lock(gUnreapedMutex);
    std::erase_if(gUnreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Kills the probe and lets go of it at once; it is reaped later.
void Stop() {
    if (gHelper > 0) {
        ::kill(gHelper, SIGKILL);
        std::lock_guard lock(gUnreapedMutex);
        gUnreaped.push_back(gHelper);
    }
    gSocket.Close();
    gHelper = -1;
}

// Under gMutex: a probe runs afterwards unless none can be started (missing tells why).
void StartLocked(bool* missing = nullptr) {
    if (gHelper > 0) {
        return;
    }
    const std::string probe = ProbePath();
    if (!Executable(probe)) {
        if (missing != nullptr) {
            *missing = true;
        }
        return;
    }
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        return;
    }
    UniqueFd ours(sockets[0]);
    const UniqueFd theirs(sockets[1]);
    const pid_t helper = Starter::Get()->Spawn(probe, theirs.Get());
    if (helper < 0) {
        return;
    }
    gHelper = helper;
    gSocket = std::move(ours);
}

}  // namespace

void EnsureStarted() noexcept {
    ReapKilled();
    std::unique_lock lock(gMutex, std::try_to_lock);
    if (lock.owns_lock()) {
        StartLocked();
    }
}

Result Check(const QString& fileName, const std::atomic<bool>& cancel) {
    ReapKilled();
    std::unique_lock lock(gMutex, std::defer_lock);
    while (!lock.try_lock()) {
        if (cancel) {
            return Result::Abandoned;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The probe's working folder is the one it was started in: it gets the whole path.
    const QByteArray path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    if (path.isEmpty()) {
        return Result::Finished;  // nothing to parse; the player names the missing file
    }
    // A probe that has died since its last answer (killed from outside, say) is replaced once.
    for (int attempt = 0;; ++attempt) {
        bool missing = false;
        StartLocked(&missing);
        if (gHelper <= 0) {
            return missing ? Result::Missing : Result::Unavailable;
        }
        if (::send(gSocket.Get(), path.constData(), static_cast<std::size_t>(path.size()),
                   MSG_NOSIGNAL) == path.size()) {
            break;
        }
        Stop();
        if (attempt > 0) {
            return Result::Unavailable;
        }
    }
    gAnswering = gHelper;
    struct Answered {
        ~Answered() { gAnswering = -1; }
    } answered;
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

bool WaitsOnTheFileSystem() noexcept {
    const pid_t probe = gAnswering;
    if (probe <= 0) {
        return false;
    }
    // The state follows the command's name, which is in parentheses and may hold any
    // character: it is the first letter after the last ')'.
    char stat[512] = {};
    const UniqueFd file(
        ::open(("/proc/" + std::to_string(probe) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    const ssize_t got = file.Get() < 0 ? -1 : ::read(file.Get(), stat, sizeof stat - 1);
    const char* close = got > 0 ? std::strrchr(stat, ')') : nullptr;
    return close != nullptr && close[1] == ' ' && close[2] == 'D';
}

}  // namespace ParseGuard
