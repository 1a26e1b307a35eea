/*
 * Runs a private sound server as child processes in a folder that holds its socket, logs and
 * state, and drives it from tests through pactl and paplay. The constructor fixes the folder and
 * the address. Start then picks the PulseAudio or the PipeWire path, and both launch a daemon and
 * poll until a real client connection succeeds. The PipeWire path also needs a bus before the
 * daemon and a session manager after it, and counts as up once a playback stream can be opened.
 * FServer stands for the daemon in either case, so Freeze, Thaw, Kill and Running work alike for
 * both. Stop ends the processes in reverse order of their start, before the destructor removes a
 * temporary folder.
 */
#include "tests/support/sound/PrivateSoundServer.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>
#include <sndfile.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Whether a server answers at address: one plain connection attempt, up to 2 s.
bool Answers(const std::string& address) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "test probe");
    bool ready = false;
    // The flag forbids the library to spawn a daemon itself, so an answer can come only from a
    // server that is already there.
    if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline) {
            // A zero second argument makes the iteration return at once when nothing is pending. A
            // blocking one could sit past the deadline on a server that accepts the connection but
            // stays silent.
            pa_mainloop_iterate(loop, 0, nullptr);
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // Failed or terminated: this context cannot become ready any more, so the caller gets
            // its answer early and may try again with a new one.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
    }
    // The context works through the loop's API, so it is released before the loop is freed.
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

// Whether a playback stream can be set up now: on PipeWire only once the session manager
// has set up the sink.
bool Plays(const std::string& address) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 1};
    int error = 0;
    // The call returns once the stream is ready or has failed, so a non-null result already proves
    // that the server accepted it; no sample needs to be written.
    pa_simple* stream = pa_simple_new(address.c_str(), "test probe", PA_STREAM_PLAYBACK, nullptr,
                                      "probe", &spec, nullptr, nullptr, &error);
    if (!stream) {
        return false;
    }
    pa_simple_free(stream);
    return true;
}

// Whether a client whose name contains name is connected to the server at address.
bool HasClient(const std::string& address, const std::string& name) {
    const std::string command = "pactl -s " + address + " list clients 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return false;
    }
    std::string text;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        text.append(buffer, got);
    }
    ::pclose(pipe);
    // The name is looked for in the whole listing, whichever field it stands in. If pactl fails,
    // the text is empty and the answer is false.
    return text.find(name) != std::string::npos;
}

std::string TemporaryFolder() {
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // six X's. The result points into this array and is copied into the returned string.
    char folder[] = "/tmp/tuner-test-pulse.XXXXXX";
    const char* made = ::mkdtemp(folder);
    return made ? made : "";
}

// The last lines of a log, for a test's output.
std::string TailOf(const std::string& log, std::size_t lines) {
    std::ifstream in(log);
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        kept.push_back(std::move(line));
        if (kept.size() > lines) {
            kept.erase(kept.begin());
        }
    }
    std::string text;
    for (const std::string& line : kept) {
        text += "    " + line + "\n";
    }
    return text;
}

}  // namespace

PrivateSoundServer::Kind PrivateSoundServer::DefaultKind() {
    const char* kind = std::getenv("TUNER_TEST_SOUND_SERVER");
    return kind && std::strcmp(kind, "pipewire") == 0 ? Kind::PipeWire : Kind::PulseAudio;
}

const char* PrivateSoundServer::NameOf(Kind kind) {
    return kind == Kind::PipeWire ? "PipeWire" : "PulseAudio";
}

PrivateSoundServer::PrivateSoundServer(const Options& options)
    : FFolder(options.Folder.empty() ? TemporaryFolder() : options.Folder),
      FKind(options.Server),
      FOwnsFolder(options.Folder.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(FFolder, ignored);
    ::mkdir((FFolder + "/run").c_str(), 0700);
    ::mkdir((FFolder + "/state").c_str(), 0700);
    // Set once, before any start, so a server restarted after Kill comes back at the address that
    // clients already hold.
    FAddress = "unix:" + FFolder + "/pulse.sock";
    // The result is not kept here; Running() tells afterwards whether the server came up.
    if (options.Start) {
        Start();
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    // A stopped process does not act on SIGTERM until it is continued, so without this a frozen
    // server would use up the whole wait in Stop.
    Thaw();
    Stop();
    if (FOwnsFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
}

void PrivateSoundServer::Stop() {
    // A process of the rig's that ended before it was stopped (crashed, say, or refused its
    // set-up) is said with its log's end: a test that failed then may have failed for the
    // rig, not the program.
    const std::pair<std::unique_ptr<ChildProcess>*, const char*> processes[] = {
        {&FManager, "wireplumber"},
        {&FServer, FKind == Kind::PipeWire ? "pipewire" : "pulse"},
        {&FBus, "dbus"}};
    // This pass is separate from the one that sends signals, so that a process ending because of
    // the shutdown is not reported as an early death. Each name is also the base of a log file's
    // name and must match the Log set where that process is started.
    for (const auto& [process, name] : processes) {
        if (*process && !(*process)->Running()) {
            const std::optional<int> code = (*process)->Wait(0ms);
            std::fprintf(
                stderr,
                "The test's %s had ended before it was stopped (exit code %d); its log ends:\n%s",
                name, code.value_or(-1), TailOf(FFolder + "/" + name + ".log", 20).c_str());
        }
    }
    // SIGTERM lets each clean up after itself; it is killed if it hangs.
    for (const auto& [process, name] : processes) {
        // The session manager goes before the server it is connected to, and the bus goes last.
        if (*process && (*process)->Running()) {
            (*process)->Signal(SIGTERM);
            (*process)->Wait(5s);
        }
        // Destroying the ChildProcess kills what outlasted the wait, and the empty pointer lets
        // Start begin afresh.
        process->reset();
    }
}

bool PrivateSoundServer::Start() {
    if (Running()) {
        return true;
    }
    // A new process is not stopped. A flag left over from a server that died while frozen would
    // turn the next Freeze into a no-op.
    FFrozen = false;
    std::error_code ignored;
    // A killed server leaves its socket file behind. With it gone, WaitUntilAnswering finds the
    // file only after the new server has made it.
    std::filesystem::remove(FFolder + "/pulse.sock", ignored);
    return FKind == Kind::PipeWire ? StartPipeWire() : StartPulseAudio();
}

bool PrivateSoundServer::WaitUntilAnswering() {
    const std::string socket = FFolder + "/pulse.sock";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // FServer must be set before this is called. A daemon that exits ends the wait early;
    // otherwise a last probe begun just before the deadline can stretch the 20 s by about 2 s.
    while (std::chrono::steady_clock::now() < deadline && FServer->Running()) {
        if (std::filesystem::exists(socket) && Answers(FAddress)) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool PrivateSoundServer::StartPulseAudio() {
    const std::string socket = FFolder + "/pulse.sock";
    ChildProcess::Options options;
    options.Log = FFolder + "/pulse.log";
    // Nothing of the shared server's reaches this one, nor the desktop's session bus (where
    // the desktop's server, or a test's running beside, owns org.PulseAudio1 and this one
    // would give up) or display (through which it would start a bus of its own).
    options.Unset = {"PULSE_*", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_*"};
    options.Env = {"HOME=" + FFolder, "XDG_RUNTIME_DIR=" + FFolder + "/run",
                   "PULSE_RUNTIME_PATH=" + FFolder + "/run",
                   "PULSE_STATE_PATH=" + FFolder + "/state"};
    // With -n the default start-up script is not read, so the modules loaded at start are the two
    // named here. Without daemonizing, the server stays the very process that ChildProcess
    // started, which signals and Running() rely on. The idle time of -1 keeps it up while no
    // client is connected.
    FServer = std::make_unique<ChildProcess>(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--realtime=no", "--high-priority=no", "--log-target=stderr",
            "--load=module-null-sink sink_name=" + SinkName + " rate=" + std::to_string(Rate) +
                " format=float32le channels=2",
            "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
        options);
    if (WaitUntilAnswering()) {
        return true;
    }
    // Ends a daemon that runs but did not answer, so that Running() is false and a later Start
    // tries again.
    FServer.reset();
    return false;
}

bool PrivateSoundServer::StartPipeWire() {
    const std::string socket = FFolder + "/pulse.sock";
    // The PulseAudio server runs inside the PipeWire daemon, and makes the null sink with
    // the same module as PulseAudio, so that tests can unload and load it alike.
    const std::string config = FFolder + "/pipewire.conf";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the daemon reads it. The shortest cycle, 1024 frames at 48000 Hz, lasts
    // about 21 ms.
    std::ofstream(config) << R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    link.max-buffers = 16
    default.clock.rate = )"
                          << Rate << R"(
    default.clock.allowed-rates = [ )"
                          << Rate << R"( ]
    # Without real-time scheduling the timer-driven graph misses cycles on a busy machine
    # and drops a quantum of sound (paplay's too); long cycles make that rare.
    default.clock.min-quantum = 1024
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-protocol-pulse
      args = { server.address = [ "unix:)"
                          << socket << R"(" ] } }
]
context.objects = [
    { factory = metadata args = { metadata.name = default } }
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               node.group = pipewire.dummy priority.driver = 20000 } }
]
# A mono recording of the stereo monitor averages its channels, as PulseAudio does,
# rather than summing them at -3 dB.
stream.properties = {
    channelmix.normalize = true
}
pulse.cmd = [
    { cmd = "load-module"
      args = "module-null-sink sink_name=)"
                          << SinkName << " rate=" << Rate << R"( format=float32le channels=2" }
]
)";
    const std::string run = FFolder + "/run";
    const std::string bus = "unix:path=" + FFolder + "/bus";
    ChildProcess::Options options;
    // One set of options serves all three processes; only Log changes between the launches.
    options.Unset = {"PULSE_*", "PIPEWIRE_*", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_*"};
    options.Env = {"HOME=" + FFolder,
                   "XDG_RUNTIME_DIR=" + run,
                   "PIPEWIRE_RUNTIME_DIR=" + run,
                   "XDG_CONFIG_HOME=" + FFolder + "/config",
                   "XDG_STATE_HOME=" + FFolder + "/state",
                   "DBUS_SESSION_BUS_ADDRESS=" + bus};
    // WirePlumber wants a session bus; a private one keeps it off the machine's.
    options.Log = FFolder + "/dbus.log";
    FBus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                 "--address=" + bus},
        options);
    options.Log = FFolder + "/pipewire.log";
    FServer =
        std::make_unique<ChildProcess>(std::vector<std::string>{"pipewire", "-c", config}, options);
    // The session manager is a client of the daemon, so it is started only once the daemon
    // answers. Stop is used on failure because the bus is already running and must go too.
    if (!WaitUntilAnswering()) {
        Stop();
        return false;
    }
    options.Log = FFolder + "/wireplumber.log";
    FManager = std::make_unique<ChildProcess>(std::vector<std::string>{"wireplumber"}, options);
    // Streams play only once the session manager links them to the sink.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && FManager->Running()) {
        // The client check comes first, so no stream is tried before the session manager has
        // connected.
        if (HasClient(FAddress, "WirePlumber") && Plays(FAddress)) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    Stop();
    return false;
}

// Unlike Stop, this sends no SIGTERM and prints no log. The folder and the address stay, so Start
// can bring the server back.
void PrivateSoundServer::Kill() {
    // As a crash of the server: PipeWire's session manager and bus go down with it.
    FServer.reset();
    FManager.reset();
    FBus.reset();
    FFrozen = false;
}

void PrivateSoundServer::Freeze() {
    // Only the daemon is stopped; a session manager and bus run on. New connections still succeed
    // because the kernel queues them on the listening socket.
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

bool PrivateSoundServer::RunPactl(const std::string& args, std::string* out) {
    // Each call overwrites this one file, so calls on the same server must not overlap.
    const std::string log = FFolder + "/pactl.out";
    const std::string command = Pactl() + args + " >" + log + " 2>&1";
    // The arguments pass through the shell, which splits and expands them. The output is handed
    // back on failure too, with pactl's error text in it.
    const bool ok = std::system(command.c_str()) == 0;
    if (out) {
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        *out = text.str();
    }
    return ok;
}

bool PrivateSoundServer::PlayInto(const std::string& sink, const std::vector<float>& mono,
                                  int rate) {
    const std::string path = FFolder + "/played.wav";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    // Float samples in the file keep the test's values from being rounded to integers on the way
    // to paplay.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        return false;
    }
    const auto frames = static_cast<sf_count_t>(mono.size());
    const bool written = sf_writef_float(file, mono.data(), frames) == frames;
    // The close stands first in the condition so that it also happens after a short write.
    if (sf_close(file) != 0 || !written) {
        return false;
    }
    const std::string command =
        "PULSE_SERVER=" + FAddress + " paplay --device=" + sink + " " + path;
    return std::system(command.c_str()) == 0;
}

bool PrivateSoundServer::WaitForDefaultSource(const std::string& name) {
    std::string current;
    for (int i = 0; i < 200; ++i) {
        // A prefix is compared because pactl ends its output with a newline, which an equality
        // test would trip over. A name that merely begins the current source's name matches as
        // well.
        if (RunPactl("get-default-source", &current) && current.rfind(name, 0) == 0) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

int PrivateSoundServer::UnloadNullSinks(const std::string& sinkName) {
    std::string modules;
    if (!RunPactl("list short modules", &modules)) {
        return -1;
    }
    // From "7 module-null-sink sink_name=tuner_private rate=48000" the first group takes the
    // module's number, 7. The closing group demands a space or the end after the name, so "tuner"
    // does not match "tuner_private".
    const std::regex sink(sinkName.empty()
                              ? "(\\d+)\\s+module-null-sink"
                              : "(\\d+)\\s+module-null-sink\\s+sink_name=" + sinkName + "(\\s|$)");
    int unloaded = 0;
    // The iterator reads from modules as it goes, so that string must stay unchanged in the loop;
    // the unload call therefore passes no output string.
    for (auto it = std::sregex_iterator(modules.begin(), modules.end(), sink);
         it != std::sregex_iterator(); ++it) {
        // Sinks unloaded before a failure stay unloaded, though the result is -1.
        if (!RunPactl("unload-module " + std::string((*it)[1]))) {
            return -1;
        }
        ++unloaded;
    }
    return unloaded;
}

std::vector<std::string> PrivateSoundServer::ClientEnv() const {
    // PULSE_SINK sends streams that name no sink to the null sink, and the runtime folders point
    // the client at this server's own instead of the user's.
    return {"PULSE_SERVER=" + FAddress, "PULSE_SINK=" + SinkName,
            "XDG_RUNTIME_DIR=" + FFolder + "/run", "PULSE_RUNTIME_PATH=" + FFolder + "/run"};
}
