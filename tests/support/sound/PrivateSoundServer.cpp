#include "tests/support/sound/PrivateSoundServer.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Whether a server answers at address: one plain connection attempt, up to 2 s.
bool Answers(const std::string& address) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "test probe");
    bool ready = false;
    if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline) {
            pa_mainloop_iterate(loop, 0, nullptr);
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

std::string TemporaryFolder() {
    char folder[] = "/tmp/tuner-test-pulse.XXXXXX";
    const char* made = ::mkdtemp(folder);
    return made ? made : "";
}

}  // namespace

PrivateSoundServer::PrivateSoundServer(const Options& options)
    : FFolder(options.Folder.empty() ? TemporaryFolder() : options.Folder),
      FOwnsFolder(options.Folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(FFolder, ignored);
    ::mkdir((FFolder + "/run").c_str(), 0700);
    ::mkdir((FFolder + "/state").c_str(), 0700);
    FAddress = "unix:" + FFolder + "/pulse.sock";
    if (options.Start) {
        Start();
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    if (FServer && FServer->Running()) {
        // SIGTERM lets the server clean up after itself; it is killed if it hangs.
        Thaw();
        FServer->Signal(SIGTERM);
        FServer->Wait(5s);
    }
    FServer.reset();
    if (FOwnsFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
}

bool PrivateSoundServer::Start() {
    if (Running()) {
        return true;
    }
    const std::string socket = FFolder + "/pulse.sock";
    std::error_code ignored;
    std::filesystem::remove(socket, ignored);
    ChildProcess::Options options;
    options.Log = FFolder + "/pulse.log";
    // Nothing of the shared server's reaches this one.
    options.Unset = {"PULSE_*"};
    options.Env = {"HOME=" + FFolder, "XDG_RUNTIME_DIR=" + FFolder + "/run",
                   "PULSE_RUNTIME_PATH=" + FFolder + "/run",
                   "PULSE_STATE_PATH=" + FFolder + "/state"};
    FFrozen = false;
    FServer = std::make_unique<ChildProcess>(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--realtime=no", "--high-priority=no", "--log-target=stderr",
            "--load=module-null-sink sink_name=" + SinkName + " rate=" + std::to_string(Rate) +
                " format=float32le channels=2",
            "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
        options);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && FServer->Running()) {
        if (std::filesystem::exists(socket) && Answers(FAddress)) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    FServer.reset();
    return false;
}

void PrivateSoundServer::Kill() {
    FServer.reset();
    FFrozen = false;
}

void PrivateSoundServer::Freeze() {
    if (Running() && !FFrozen) {
        FServer->Signal(SIGSTOP);
        FFrozen = true;
    }
}

void PrivateSoundServer::Thaw() {
    if (Running() && FFrozen) {
        FServer->Signal(SIGCONT);
        FFrozen = false;
    }
}

bool PrivateSoundServer::Running() {
    return FServer && FServer->Running();
}

std::vector<std::string> PrivateSoundServer::ClientEnv() const {
    return {"PULSE_SERVER=" + FAddress, "PULSE_SINK=" + SinkName,
            "XDG_RUNTIME_DIR=" + FFolder + "/run", "PULSE_RUNTIME_PATH=" + FFolder + "/run"};
}
