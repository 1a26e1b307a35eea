/*
 * Runs a PulseAudio process whose socket, log, home and state all lie in one temporary folder,
 * which goes away with the object. Start forks the process and polls until a client connection
 * succeeds. FPid and FFrozen record what state the process is in, and Kill, Freeze, Thaw and the
 * destructor act on them, so each does nothing when there is no process to act on.
 */
#include "tests/player/PrivateSoundServer.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Whether a server answers at address: one plain connection attempt, up to 2 s.
bool Answers(const std::string& address) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "test probe");
    bool ready = false;
    // Without NOAUTOSPAWN the client library could start a server itself, and the probe would no
    // longer tell whether ours is up.
    if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            // A zero here means do not block, so the deadline is still checked when a server
            // accepts the connection but never answers.
            pa_mainloop_iterate(loop, 0, nullptr);
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

}  // namespace

PrivateSoundServer::PrivateSoundServer(bool start) {
    char folder[] = "/tmp/player-test-pulse.XXXXXX";
    // mkdtemp writes the final name into its argument, which therefore has to be a writable array.
    FFolder = ::mkdtemp(folder);
    ::mkdir((FFolder + "/run").c_str(), 0700);
    ::mkdir((FFolder + "/state").c_str(), 0700);
    FAddress = "unix:" + FFolder + "/pulse.sock";
    if (start) {
        Start();
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    if (FPid > 0) {
        // A stopped process does not act on SIGTERM until it is continued, so without this the
        // waitpid below would hang.
        Thaw();
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
}

bool PrivateSoundServer::Start() {
    if (FPid > 0) {
        return true;
    }
    // Kill leaves the socket file behind, and it would pass the exists test below before the new
    // server is listening.
    std::filesystem::remove(FFolder + "/pulse.sock");
    std::vector<std::string> args = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--realtime=no",
        "--high-priority=no",
        "--log-target=stderr",
        "--load=module-null-sink sink_name=" + SinkName + " rate=" + std::to_string(Rate) +
            " format=float32le channels=2",
        "--load=module-native-protocol-unix socket=" + FFolder + "/pulse.sock auth-anonymous=1",
    };
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        // Drops the caller's own values by prefix, so that the ones added below are the only ones
        // and no setting of the desktop's server leaks in.
        if (line.rfind("HOME=", 0) != 0 && line.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            line.rfind("PULSE_", 0) != 0) {
            env.push_back(line);
        }
    }
    env.push_back("HOME=" + FFolder);
    env.push_back("XDG_RUNTIME_DIR=" + FFolder + "/run");
    env.push_back("PULSE_RUNTIME_PATH=" + FFolder + "/run");
    env.push_back("PULSE_STATE_PATH=" + FFolder + "/state");

    std::vector<char*> argv;
    // The pointers lead into args, which must stay unchanged until the exec. All lists are built
    // before the fork, so the child need not allocate memory.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const std::string log = FFolder + "/pulse.log";
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // A test that dies or times out must not leave its server running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal is not sent for a parent that died before prctl ran; a changed parent
        // id reveals that case.
        if (::getppid() != parent) {
            ::_exit(1);
        }
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execvpe("pulseaudio", argv.data(), envp.data());
        ::_exit(127);
    }
    FPid = pid;
    FFrozen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(FFolder + "/pulse.sock") && Answers(FAddress)) {
            return true;
        }
        // Notices a server that has already exited, for example with 127 when the program could
        // not be run, instead of waiting out the 20 s. The process is reaped here, so FPid is
        // cleared lest a later signal reach a stranger.
        if (::waitpid(FPid, nullptr, WNOHANG) == FPid) {
            FPid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void PrivateSoundServer::Kill() {
    // SIGKILL also ends a stopped process, so no Thaw is needed first, unlike in the destructor.
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
        FFrozen = false;
    }
}

void PrivateSoundServer::Freeze() {
    if (FPid > 0 && !FFrozen) {
        ::kill(FPid, SIGSTOP);
        FFrozen = true;
    }
}

void PrivateSoundServer::Thaw() {
    if (FPid > 0 && FFrozen) {
        ::kill(FPid, SIGCONT);
        FFrozen = false;
    }
}
