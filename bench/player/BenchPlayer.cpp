// Measures the media player and paplay on the same files and the same private sound
// server, and prints one table. Asserts nothing.
#include "audio/PulseSoundDevice.h"
#include "tests/player/ToneFile.h"
#include "tests/support/sound/MonitorRecorder.h"
#include "tests/support/sound/PrivateSoundServer.h"
#include "ui/components/TMediaPlayer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawnp, so that paplay inherits this process's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Odd, so the middle value is a true median when every trial gives a figure.
constexpr int kTrials = 7;
// The amplitude searched for as the start of a sound. Silenced uses a lower limit, 0.01, so a
// fading tail still counts as sound.
constexpr float kSound = 0.05f;
// The recording's block length, in ms (the first argument). The null sink renders ahead by
// its latency, which the recording sets to about one block; only with short blocks does the
// time a sample reaches the monitor tell when it would be heard.
int kBlockMs = 2;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Median and worst of a set of samples, or "-" when there are none.
struct Figure {
    std::vector<double> Values;
    // Sorts a copy, so Values keeps the order of the trials. An even count takes the upper middle
    // value: 1, 2, 3, 4 gives "3.0 / 4.0".
    std::string Text() const {
        if (Values.empty()) {
            return "-";
        }
        std::vector<double> sorted = Values;
        std::sort(sorted.begin(), sorted.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.1f / %.1f", sorted[sorted.size() / 2], sorted.back());
        return text;
    }
};

// The highest resident memory this process has had since its last reset, as the kernel keeps it,
// or 0 when the line is not there.
long PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // Cuts off the label; stol skips the padding before the number and stops at the unit
            // after it.
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Resets the peak RSS to the current RSS (Linux 4.0+), so growth can be measured.
void ResetPeakRss() {
    // The temporary stream is closed at the end of the statement, which writes the value out.
    // Without the reset, a peak from earlier work would hide the growth of a later trial.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Starts paplay on the private server's sink with its output thrown away. Returns its process id,
// or -1 when it could not be started. The caller has to collect the child with WaitChild.
pid_t StartPaplay(const PrivateSoundServer& server, const std::string& file) {
    std::vector<std::string> args = {"paplay", "--server=" + server.Address(),
                                     "--device=" + PrivateSoundServer::SinkName, file};
    std::vector<char*> argv;
    // The pointers lead into args, which must neither change nor go away before the spawn; the
    // list has to end in a null pointer.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns its error instead of setting errno, and leaves pid unspecified when it
    // fails, hence the -1 set again.
    if (posix_spawnp(&pid, "paplay", &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The server-side buffer of the one playback stream, as the server reports it, in ms.
std::optional<double> StreamBufferMs(const PrivateSoundServer& server) {
    const std::string command = "pactl -s " + server.Address() + " list sink-inputs";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::optional<double> ms;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        long usec = 0;
        // The leading blank in the format matches any indentation. Each match replaces the one
        // before, so the figure is right only while a single stream plays.
        if (std::sscanf(line, " Buffer Latency: %ld usec", &usec) == 1) {
            ms = static_cast<double>(usec) / 1000.0;
        }
    }
    ::pclose(pipe);
    return ms;
}

// Waits for a child and returns its peak RSS in KiB.
long WaitChild(pid_t pid) {
    int status = 0;
    rusage usage{};
    // Blocks until the child ends. wait4 gives the usage of just this child, where getrusage would
    // give the largest of all children so far.
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

// The time of the first sound heard after `from`, or nothing within the timeout.
std::optional<Clock::time_point> FirstHeard(const MonitorRecorder& recorder, Clock::time_point from,
                                            std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    const std::int64_t start = recorder.FrameAt(from);
    while (Clock::now() < deadline) {
        // Negative while nothing loud enough has been recorded from start on.
        const std::int64_t frame = recorder.FirstSound(start, kSound);
        if (frame >= 0) {
            return recorder.TimeOf(frame);
        }
        // The pause only sets how soon the sound is noticed. The time returned is that of the
        // recorded frame, so polling does not blur it.
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

// The time the sound after `from` fell silent, once the recording shows 300 ms of silence.
std::optional<Clock::time_point> Silenced(const MonitorRecorder& recorder, Clock::time_point from) {
    // The pause and the wait for the recording to catch up make sure that the end of the sound is
    // in the samples read below.
    std::this_thread::sleep_for(300ms);
    if (!recorder.WaitUntilRecorded(Clock::now())) {
        return std::nullopt;
    }
    const std::vector<float> samples = recorder.Samples();
    std::int64_t last = -1;
    // Starts 4800 frames early, 100 ms at 48 kHz, so the end found may lie a little before from
    // and the figure come out negative. It goes through to the end of the recording, so a quiet
    // moment inside the tone does not pass for its end.
    for (auto i = std::max<std::int64_t>(0, recorder.FrameAt(from) - 4800);
         i < static_cast<std::int64_t>(samples.size()); ++i) {
        if (std::fabs(samples[static_cast<std::size_t>(i)]) > 0.01f) {
            last = i;
        }
    }
    // Nothing was loud in that span, so the silence counts as immediate: 0 ms.
    if (last < 0) {
        return from;
    }
    return recorder.TimeOf(last + 1);
}

// One column of the table. The player and paplay each fill one, and a figure nobody adds to stays
// empty.
struct Results {
    Figure OpenMs, PlayToSound, OpenToSound, StopToSilence, CloseToSilence, PositionError;
    Figure OpenLongMs, RssGrowthKb, FrozenOpenMs, BufferMs;
};

// Measures with one player in three parts: seven trials on the short tone, three on the hour-long
// file and one Open on a frozen server. The order counts: the recorder, whose memory grows, must
// be gone before memory is measured.
void MeasurePlayer(PrivateSoundServer& server, const std::string& tone, const std::string& hour,
                   Results& r) {
    auto recorder = std::make_unique<MonitorRecorder>(server, kBlockMs);
    TMediaPlayer player(MakePulseSoundDevice(QString::fromStdString(server.Address())));
    player.SetFileName(QString::fromStdString(tone));
    for (int trial = 0; trial < kTrials; ++trial) {
        // Open then Play, as a string button does.
        const auto opening = Clock::now();
        player.Open();
        const auto playing = Clock::now();
        player.Play();
        r.OpenMs.Values.push_back(Ms(playing - opening));
        // Without a sound within 5 s the trial gives no figures for sound or position, but is
        // still stopped and closed below.
        if (auto heard = FirstHeard(*recorder, opening)) {
            r.PlayToSound.Values.push_back(Ms(*heard - playing));
            r.OpenToSound.Values.push_back(Ms(*heard - opening));
            // Position against the heard audio while it plays.
            const std::int64_t onset = recorder->FrameAt(*heard);
            double worst = 0;
            const auto until = Clock::now() + 1500ms;
            while (Clock::now() < until) {
                // The moment is taken before Position is asked, and the recording then has to
                // reach it, so both values belong to the same instant.
                const auto now = Clock::now();
                const std::int32_t position = player.Position();
                recorder->WaitUntilRecorded(now);
                // Frames since the first heard one, as ms: 24000 frames at 48 kHz are 500 ms, so a
                // position of 503 is 3 ms off.
                const double heardMs = static_cast<double>(recorder->FrameAt(now) - onset) *
                                       1000.0 / PrivateSoundServer::Rate;
                if (heardMs > 20) {
                    worst = std::max(worst, std::fabs(position - heardMs));
                }
                std::this_thread::sleep_for(10ms);
            }
            r.PositionError.Values.push_back(worst);
            if (trial == 0) {
                if (auto buffer = StreamBufferMs(server)) {
                    r.BufferMs.Values.push_back(*buffer);
                }
            }
        }
        // Of the seven trials the four even ones time Stop and the three odd ones Close.
        const bool stop = trial % 2 == 0;
        const auto stopping = Clock::now();
        if (stop) {
            player.Stop();
        } else {
            player.Close();
        }
        if (auto silent = Silenced(*recorder, stopping)) {
            (stop ? r.StopToSilence : r.CloseToSilence).Values.push_back(Ms(*silent - stopping));
        }
        player.Close();
    }

    // The hour-long file, with nothing else growing: the recorder goes first.
    recorder.reset();
    std::this_thread::sleep_for(100ms);
    player.SetFileName(QString::fromStdString(hour));
    for (int trial = 0; trial < 3; ++trial) {
        // After the reset the peak equals the current memory, so the difference below is what this
        // trial added at its highest point.
        ResetPeakRss();
        const long before = PeakRssKb();
        const auto opening = Clock::now();
        player.Open();
        r.OpenLongMs.Values.push_back(Ms(Clock::now() - opening));
        player.Play();
        // Long enough to show a player that loads the whole file: an hour at 48 kHz and 16 bits is
        // about 346 MB for each channel.
        std::this_thread::sleep_for(2s);
        player.Close();
        r.RssGrowthKb.Values.push_back(static_cast<double>(PeakRssKb() - before));
    }

    // A server that has stopped answering.
    player.SetFileName(QString::fromStdString(tone));
    server.Freeze();
    const auto opening = Clock::now();
    // Whether Open throws or returns, the figure is the time until it gives control back.
    try {
        player.Open();
    } catch (const std::exception&) {
    }
    r.FrozenOpenMs.Values.push_back(Ms(Clock::now() - opening));
    // MeasurePaplay uses the same server next, so it has to answer again.
    server.Thaw();
}

// Fills the paplay column. Each start is timed from the launch of the process, since paplay has no
// separate open. The recorder may keep running during the memory part, because WaitChild reads
// only the child's memory.
void MeasurePaplay(PrivateSoundServer& server, const std::string& tone, const std::string& hour,
                   const std::string& shortTone, Results& r) {
    MonitorRecorder recorder(server, kBlockMs);
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto starting = Clock::now();
        const pid_t pid = StartPaplay(server, tone);
        // Without paplay the column stays as it is, and main still prints the table.
        if (pid < 0) {
            return;
        }
        if (auto heard = FirstHeard(recorder, starting)) {
            r.OpenToSound.Values.push_back(Ms(*heard - starting));
        }
        // Lets the tone play on, so the server has a stream to report and the signal lands inside
        // the 3 s tone.
        std::this_thread::sleep_for(500ms);
        if (trial == 0) {
            if (auto buffer = StreamBufferMs(server)) {
                r.BufferMs.Values.push_back(*buffer);
            }
        }
        // paplay stops on SIGINT: it disconnects and exits.
        const auto stopping = Clock::now();
        ::kill(pid, SIGINT);
        WaitChild(pid);
        if (auto silent = Silenced(recorder, stopping)) {
            r.CloseToSilence.Values.push_back(Ms(*silent - stopping));
        }
    }
    // Peak RSS of paplay playing the hour-long file, less that of a short one.
    for (int trial = 0; trial < 3; ++trial) {
        const pid_t small = StartPaplay(server, shortTone);
        // The 0.2 s tone ends by itself. Its peak is what paplay needs anyway, so the difference
        // is what the long file adds.
        const long smallKb = WaitChild(small);
        const pid_t pid = StartPaplay(server, hour);
        std::this_thread::sleep_for(2s);
        ::kill(pid, SIGINT);
        const long hourKb = WaitChild(pid);
        r.RssGrowthKb.Values.push_back(static_cast<double>(hourKb - smallKb));
    }
}

void PrintRow(const char* name, const Figure& player, const Figure& paplay) {
    std::printf("%-50s %-18s %-18s\n", name, player.Text().c_str(), paplay.Text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        // atoi gives 0 for text that is not a number, and max raises that to 1.
        kBlockMs = std::max(1, std::atoi(argv[1]));
    }
    PrivateSoundServer server;
    if (!server.Running()) {
        std::fprintf(stderr, "the sound server did not start\n");
        return 1;
    }
    const std::string tone = server.Folder() + "/tone.wav";
    const std::string shortTone = server.Folder() + "/short.wav";
    const std::string hour = server.Folder() + "/hour.wav";
    // Three seconds outlast the 1.5 s of position checks, so the stop after them comes while the
    // tone is sounding.
    WriteTone(tone, {.Seconds = 3.0});
    WriteTone(shortTone, {.Seconds = 0.2});
    std::fprintf(stderr, "writing a one-hour file...\n");
    WriteTone(hour, {.Seconds = 3600.0});

    Results player, paplay;
    MeasurePlayer(server, tone, hour, player);
    MeasurePaplay(server, tone, hour, shortTone, paplay);

    std::printf(
        "Private PulseAudio server, 48 kHz float null sink, its monitor recorded in %d ms "
        "blocks.\n",
        kBlockMs);
    std::printf(
        "Figures are median / worst of %d trials (3 for the hour-long file), in ms or KiB.\n",
        kTrials);
    std::printf(
        "paplay starts, connects and plays in one go, so its start is from process start.\n");
    std::printf(
        "Heard times come from the recording's clock, good to about 1 ms; a small negative\n"
        "figure means sooner than that.\n\n");
    std::printf("%-50s %-18s %-18s\n", "", "player", "paplay");
    // The empty braces make a Figure without values, for a step that paplay does not have on its
    // own.
    PrintRow("Open (ms)", player.OpenMs, {});
    PrintRow("Play to first heard sample (ms)", player.PlayToSound, {});
    PrintRow("Start (Open / paplay launch) to first heard (ms)", player.OpenToSound,
             paplay.OpenToSound);
    PrintRow("Stop to silence (ms)", player.StopToSilence, {});
    PrintRow("Close / SIGINT to silence (ms)", player.CloseToSilence, paplay.CloseToSilence);
    PrintRow("Largest |Position - heard| over 1.5 s (ms)", player.PositionError, {});
    PrintRow("Server-side buffer of the stream (ms)", player.BufferMs, paplay.BufferMs);
    PrintRow("Open of a 1-hour 48 kHz 16-bit file (ms)", player.OpenLongMs, {});
    PrintRow("Peak RSS growth, 1-hour file (KiB)", player.RssGrowthKb, paplay.RssGrowthKb);
    PrintRow("Open on a frozen server, until it fails (ms)", player.FrozenOpenMs, {});
    return 0;
}
