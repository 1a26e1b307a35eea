/*
 * Starts a private PulseAudio server with a null sink and records what is played into it, with a
 * clock time for each frame. The server's constructor returns once a probe can record from the
 * sink's monitor, or with Ok() false. The recorder then reads the monitor on its own thread,
 * appending samples and refining its estimate of when frame 0 was played. That thread and the
 * query methods share the samples and the origin under one mutex.
 */
#include "tests/e2e/rig/SoundServer.h"

#include <pulse/simple.h>

#include <sys/stat.h>

#include <filesystem>

using namespace std::chrono_literals;

SoundServer::SoundServer(const std::string& folder) : FFolder(folder + "/pulse") {
    ::mkdir(FFolder.c_str(), 0700);
    ::mkdir((FFolder + "/run").c_str(), 0700);
    ::mkdir((FFolder + "/state").c_str(), 0700);
    const std::string socket = FFolder + "/pulse.sock";
    FAddress = "unix:" + socket;
    ChildProcess::Options options;
    options.Log = FFolder + "/pulse.log";
    options.Env = {"HOME=" + FFolder, "XDG_RUNTIME_DIR=" + FFolder + "/run",
                   "PULSE_RUNTIME_PATH=" + FFolder + "/run",
                   "PULSE_STATE_PATH=" + FFolder + "/state"};
    // -n skips the default configuration, so only the two modules named here are loaded. The idle
    // time of -1 keeps the server up while no client is connected.
    FServer = std::make_unique<ChildProcess>(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--realtime=no", "--high-priority=no", "--log-target=stderr",
            "--load=module-null-sink sink_name=" + Sink + " rate=" + std::to_string(Rate) +
                " format=float32le channels=2",
            "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
        options);
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && FServer->Running()) {
        if (std::filesystem::exists(socket)) {
            // The socket existing doesn't yet prove that the sink is there, so a recording stream
            // is opened as a trial. If the server exits first, the loop ends early and FOk stays
            // false.
            pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, Rate, 1};
            int error = 0;
            pa_simple* probe = pa_simple_new(FAddress.c_str(), "e2e probe", PA_STREAM_RECORD,
                                             (Sink + ".monitor").c_str(), "probe", &spec, nullptr,
                                             nullptr, &error);
            if (probe) {
                pa_simple_free(probe);
                FOk = true;
                return;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
}

// PULSE_SINK makes the null sink the program's default output, so its sound reaches the recorded
// monitor.
std::vector<std::string> SoundServer::ClientEnv() const {
    return {"PULSE_SERVER=" + FAddress, "PULSE_SINK=" + Sink, "XDG_RUNTIME_DIR=" + FFolder + "/run",
            "PULSE_RUNTIME_PATH=" + FFolder + "/run"};
}

MonitorRecorder::MonitorRecorder(const SoundServer& server) {
    FThread = std::thread(&MonitorRecorder::Run, this, server.Address());
    const auto deadline = Clock::now() + 10s;
    while (!FStarted && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    std::lock_guard lock(FMutex);
    // FStarted is also set when the stream can't be opened, to end the wait at once; only received
    // samples show that recording works.
    FOk = FStarted && !FSamples.empty();
}

MonitorRecorder::~MonitorRecorder() {
    // The thread checks the flag between reads, so the join waits for the read in progress to
    // return.
    FStop = true;
    if (FThread.joinable()) {
        FThread.join();
    }
}

void MonitorRecorder::Run(std::string address) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, SoundServer::Rate, 1};
    // Small fragments: each block arrives soon after the sink has played it.
    constexpr std::uint32_t block = SoundServer::Rate / 200;
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = block * sizeof(float);
    int error = 0;
    pa_simple* stream = pa_simple_new(address.c_str(), "e2e recorder", PA_STREAM_RECORD,
                                      (SoundServer::Sink + ".monitor").c_str(), "monitor", &spec,
                                      nullptr, &attributes, &error);
    if (!stream) {
        FStarted = true;
        return;
    }
    std::vector<float> buffer(block);
    while (!FStop) {
        // Blocks until the buffer is full. After an error the samples so far remain, but no more
        // arrive.
        if (pa_simple_read(stream, buffer.data(), buffer.size() * sizeof(float), &error) < 0) {
            break;
        }
        // Taken before locking, so that waiting for the mutex doesn't count as transport delay.
        const auto arrival = Clock::now();
        {
            std::lock_guard lock(FMutex);
            FSamples.insert(FSamples.end(), buffer.begin(), buffer.end());
            const auto played =
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                    static_cast<double>(FSamples.size()) / SoundServer::Rate));
            // If 480 frames (10 ms) are in at 13 ms, frame 0 is placed at 3 ms; a later block that
            // arrives with less delay can move it to 1 ms. It only ever moves earlier, so TimeOf
            // may give a slightly earlier time for the same frame later on.
            FOrigin = std::min(FOrigin, arrival - played);
        }
        // Set after the samples are stored, because the constructor checks for samples as soon as
        // it sees the flag.
        FStarted = true;
    }
    pa_simple_free(stream);
}

std::vector<float> MonitorRecorder::Samples() const {
    std::lock_guard lock(FMutex);
    return FSamples;
}

std::int64_t MonitorRecorder::Frames() const {
    std::lock_guard lock(FMutex);
    return static_cast<std::int64_t>(FSamples.size());
}

// Means something only after the first block has arrived, since FOrigin starts at the clock's
// maximum.
Clock::time_point MonitorRecorder::TimeOf(std::int64_t frame) const {
    std::lock_guard lock(FMutex);
    return FOrigin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         static_cast<double>(frame) / SoundServer::Rate));
}

std::int64_t MonitorRecorder::FrameAt(Clock::time_point time) const {
    std::lock_guard lock(FMutex);
    return static_cast<std::int64_t>(std::chrono::duration<double>(time - FOrigin).count() *
                                     SoundServer::Rate);
}

bool MonitorRecorder::WaitFor(Clock::time_point time, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // Frame n has arrived once the count exceeds n. FrameAt is asked anew each round because
        // the origin may move. Both calls lock the mutex themselves, so it must not be held here.
        if (Frames() > FrameAt(time)) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}
