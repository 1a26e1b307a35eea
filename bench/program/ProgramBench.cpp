// Measures the built tuner from outside, each figure beside a baseline measured in the
// same run, interleaved with it, and prints one table (Markdown). The baselines are what
// a user would run instead: a bare Qt window without timers, and paplay looping the same
// six tone files. Takes about four minutes; asserts nothing. An argument names another
// build of the tuner to measure in place of this one.

#include "bench/common/Figures.h"
#include "tests/e2e/rig/TunerStage.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs four measurements in turn; each appends rows of finished text to one list, which main
// prints as a table at the end. Each builds a TunerStage of its own, and if that stage reports a
// problem, prints it to stderr and returns without adding rows. StartMemoryIdle has to run before
// Playing, because the bare window's idle rate it returns is added to paplay's cost there.
// Processor and wake-up figures are differences of usage counters over a measured span. Latency
// figures subtract moments of the same Clock, with positions in the recording converted to it by
// the recorder.
const std::string BareTitle = "bare-window";
// main may replace this from its first argument, and has to do so before a measurement starts:
// Quiet, Latency and GaugeError copy it into their stage's options, and StartMemoryIdle also
// launches it directly.
std::string Program = TUNER_PATH;

using figures::Median;
using figures::Seconds;
using figures::Worst;

// Converts to a floating count, so fractions survive: 1500 µs gives 1.5.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The cells are text with their units already in them, so each measurement chooses its own
// precision and main only has to print them in column order.
struct Row {
    std::string Measure, Program, Baseline, BaselineIs;
};

// Takes floating-point conversions only, four at most. Values the format does not use are ignored,
// which is why the defaults do no harm. The result is cut at 127 characters. Format("%.0f ms",
// 12.4) gives "12 ms".
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Processor (share of one core, in percent) and wake-ups a second over a span.
struct Rate {
    double Processor = 0;
    double WakeUps = 0;
};

// Half a second of processor time spent over 10 s gives 5 %. Several busy threads can add up to
// more than 100 %, as the share is of one core. The span must not be zero.
Rate Between(const ChildProcess::Usage& before, const ChildProcess::Usage& after, double seconds) {
    return {100.0 * (after.ProcessorSeconds - before.ProcessorSeconds) / seconds,
            static_cast<double>(after.WakeUps - before.WakeUps) / seconds};
}

// Takes a by value, so it serves as the running total that PaplayLoop folds each finished player's
// usage into.
ChildProcess::Usage Sum(ChildProcess::Usage a, const ChildProcess::Usage& b) {
    a.ProcessorSeconds += b.ProcessorSeconds;
    a.WakeUps += b.WakeUps;
    return a;
}

// A program and the sound server measured over the same span.
struct Pair {
    Rate Own, Server;
};

// Reads both processes' counters, sleeps, reads them again in the same order, and leaves the
// arithmetic to Between.
Pair Measure(pid_t program, pid_t server, std::chrono::seconds span) {
    const auto ownBefore = ChildProcess::UsageOf(program);
    const auto serverBefore = ChildProcess::UsageOf(server);
    const auto from = Clock::now();
    std::this_thread::sleep_for(span);
    // The time that really passed is the divisor, not the span asked for, since a sleep may
    // overrun.
    const double seconds = Seconds(Clock::now() - from);
    return {Between(ownBefore, ChildProcess::UsageOf(program), seconds),
            Between(serverBefore, ChildProcess::UsageOf(server), seconds)};
}

// Medians of several measured pairs.
struct Pairs {
    // Add appends one value to each list, so the four stay equally long.
    std::vector<double> OwnCpu, OwnWake, ServerCpu, ServerWake;
    void Add(const Pair& p) {
        OwnCpu.push_back(p.Own.Processor);
        OwnWake.push_back(p.Own.WakeUps);
        ServerCpu.push_back(p.Server.Processor);
        ServerWake.push_back(p.Server.WakeUps);
    }
    // Each of the four medians is taken on its own, so together they need not belong to any one
    // measured pair.
    Pair Typical() const {
        return {{Median(OwnCpu), Median(OwnWake)}, {Median(ServerCpu), Median(ServerWake)}};
    }
};

// A program started on the stage's screen and sound server, in the stage's folder.
struct Launch {
    std::unique_ptr<ChildProcess> Process;
    // Stays NAN when the window has not appeared in time.
    double ShownMs = NAN;
};

// The title does two jobs: it picks the window to wait for and names the log file. Options are
// filled in before the clock starts, so the figure covers creating the process up to its window
// being found.
Launch Start(TunerStage& stage, const std::string& path, const std::string& title) {
    ChildProcess::Options options;
    options.Folder = stage.Folder();
    options.Log = stage.Folder() + "/" + title + ".log";
    options.Env = stage.ClientEnv();
    Launch launch;
    const auto started = Clock::now();
    launch.Process = std::make_unique<ChildProcess>(std::vector<std::string>{path}, options);
    // Waits for a window of this title and of exactly the size BareWindow.cpp fixes; a tuner
    // window of another size would not be recognised. After 30 s the process is still handed back,
    // so the caller can close it.
    if (stage.Desktop().WaitForWindow(title, 295, 237, 30s) != NoWindow) {
        launch.ShownMs = Ms(Clock::now() - started);
    }
    return launch;
}

// Closes the active window with Alt+F4 as a user does; the peak resident memory in MiB.
double Close(TunerStage& stage, ChildProcess& process) {
    // The key goes to whichever window is active, so the process to be closed has to own that
    // window.
    stage.Desktop().Key("F4", {"Alt_L"});
    // A program that has not left within 10 s is killed, so the next launch does not share the
    // screen with it. The peak is read only after this, so it covers closing too; 51200 KiB gives
    // 50.0 MiB.
    if (!process.Wait(10s)) {
        process.Kill();
    }
    return static_cast<double>(process.PeakMemoryKiB()) / 1024.0;
}

// A stage that neither starts the program nor records. StartMemoryIdle and Playing start the
// program when they need it, and a recorder's load on the sound server would otherwise enter their
// figures.
TunerStage::Options Quiet(double toneSeconds) {
    TunerStage::Options options = TunerStage::Options::Tones(toneSeconds);
    options.Start = false;
    options.Record = false;
    options.Program = Program;
    return options;
}

void Problem(const TunerStage& stage) {
    std::fprintf(stderr, "stage: %s\n", stage.Problem().c_str());
}

// One pair of rates feeds two rows: wake-ups as whole numbers, processor shares with two decimals
// and a percent sign.
std::string Both(const Rate& own, const Rate& server, bool wakeUps) {
    return wakeUps ? Format("%.0f / %.0f", own.WakeUps, server.WakeUps)
                   : Format("%.2f / %.2f %%", own.Processor, server.Processor);
}

// Start, memory and the idle window. Idle: nothing plays, no pause, no run.
Rate StartMemoryIdle(std::vector<Row>& rows) {
    TunerStage stage{Quiet(1.0)};
    // The empty Rate returned here is zero, so nothing is added for a bare window later on.
    if (!stage.Problem().empty()) {
        Problem(stage);
        return {};
    }
    const pid_t server = stage.Sound().Pid();
    // Index 0 is the tuner and index 1 the bare window, here and in idle below.
    std::vector<double> shown[2], memory[2], afterRun[2];
    for (int round = 0; round < 5; ++round) {
        // The two programs alternate within a round, so a slow change in the machine's load falls
        // on both alike.
        for (int which = 0; which < 2; ++which) {
            Launch launch = which == 0 ? Start(stage, Program, Title)
                                       : Start(stage, BARE_WINDOW_PATH, BareTitle);
            std::this_thread::sleep_for(500ms);
            shown[which].push_back(launch.ShownMs);
            memory[which].push_back(Close(stage, *launch.Process));
        }
    }
    // A whole run of six 1 s tones, then closed; the bare window as long.
    for (int round = 0; round < 3; ++round) {
        // A round in which the tuner does not start adds no value for it, while the bare window is
        // still measured.
        if (stage.StartProgram()) {
            stage.ClickCentre(Layout::RunButton);
            // Six tones of 1 s need at least 6 s; the other two leave room for starting and for
            // the gaps between tones.
            std::this_thread::sleep_for(8s);
            afterRun[0].push_back(Close(stage, stage.Program()));
        }
        Launch bare = Start(stage, BARE_WINDOW_PATH, BareTitle);
        std::this_thread::sleep_for(2s);
        afterRun[1].push_back(Close(stage, *bare.Process));
    }
    Pairs idle[2];
    for (int round = 0; round < 2; ++round) {
        if (stage.StartProgram()) {
            // Keeps the work of starting up out of the idle span.
            std::this_thread::sleep_for(1s);
            idle[0].Add(Measure(stage.Program().Pid(), server, 10s));
            Close(stage, stage.Program());
        }
        Launch bare = Start(stage, BARE_WINDOW_PATH, BareTitle);
        std::this_thread::sleep_for(1s);
        idle[1].Add(Measure(bare.Process->Pid(), server, 10s));
        Close(stage, *bare.Process);
    }
    const Pair tuner = idle[0].Typical(), bare = idle[1].Typical();
    rows.push_back({"Start to window shown, median of 5", Format("%.0f ms", Median(shown[0])),
                    Format("%.0f ms", Median(shown[1])), "bare Qt 6 window, same size, no timers"});
    rows.push_back({"Peak resident memory, idle, median of 5",
                    Format("%.1f MiB", Median(memory[0])), Format("%.1f MiB", Median(memory[1])),
                    "the same bare window"});
    rows.push_back({"Peak resident memory after a whole run, median of 3",
                    Format("%.1f MiB", Median(afterRun[0])),
                    Format("%.1f MiB", Median(afterRun[1])), "the same bare window"});
    rows.push_back({"Idle 10 s: processor, program / sound server, median of 2",
                    Both(tuner.Own, tuner.Server, false), Both(bare.Own, bare.Server, false),
                    "the same bare window"});
    rows.push_back({"Idle 10 s: wake-ups a second, program / sound server",
                    Both(tuner.Own, tuner.Server, true), Both(bare.Own, bare.Server, true),
                    "the same bare window"});
    // Only the window's own rate is returned. Its server's share is left out, because Playing
    // measures the server anew under paplay.
    return bare.Own;
}

// paplay through the six files, 6 to 1, again and again, for about span.
Pair PaplayLoop(TunerStage& stage, std::chrono::seconds span) {
    const pid_t server = stage.Sound().Pid();
    const auto serverBefore = ChildProcess::UsageOf(server);
    ChildProcess::Usage players;
    const auto from = Clock::now();
    // The span is checked only before a file starts, so the last one plays to its end and the loop
    // may overrun; the rates below therefore divide by the measured time. The index runs 6, 5, 4,
    // 3, 2, 1 and then 6 again.
    for (int i = 0; Clock::now() - from < span; ++i) {
        ChildProcess::Options options;
        options.Env = stage.ClientEnv();
        ChildProcess paplay({"paplay", stage.TonePath(6 - i % 6)}, options);
        paplay.Wait(30s);
        // Every file gets a new process, so there is no single counter to read before and after.
        // The usage of each player is collected once it has been waited for, and summed.
        players = Sum(players, paplay.TotalUsage());
    }
    const double seconds = Seconds(Clock::now() - from);
    // The players' total is counted from nothing, hence the empty first usage; the server was
    // already running and needs a difference.
    return {Between({}, players, seconds),
            Between(serverBefore, ChildProcess::UsageOf(server), seconds)};
}

// The tuner's looping run against paplay looping the same 4 s tones, without and with a
// recorder on the sink's monitor (which makes the sink wake more often for everyone).
void Playing(std::vector<Row>& rows, const Rate& bareIdle) {
    TunerStage stage{Quiet(4.0)};
    if (!stage.Problem().empty()) {
        Problem(stage);
        return;
    }
    const pid_t server = stage.Sound().Pid();
    constexpr auto Span = 20s;
    for (int recorded = 0; recorded < 2; ++recorded) {
        // Exists in the second pass only and is destroyed at the end of that pass, before the
        // stage whose sound server it uses.
        std::unique_ptr<MonitorRecorder> recorder;
        if (recorded) {
            recorder = std::make_unique<MonitorRecorder>(stage.Sound(), 5);
        }
        Pair tuner{};
        if (stage.StartProgram()) {
            // Repeat is ticked before the run starts, so the run is still going when the 20 s span
            // ends.
            stage.ClickCentre(Layout::RepeatBox);
            stage.ClickCentre(Layout::RunButton);
            std::this_thread::sleep_for(1s);
            tuner = Measure(stage.Program().Pid(), server, Span);
            Close(stage, stage.Program());
        }
        std::this_thread::sleep_for(500ms);
        const Pair paplay = PaplayLoop(stage, Span);
        const std::string with = recorded ? ", monitor recorded (5 ms blocks)" : "";
        const double ours = tuner.Own.Processor + tuner.Server.Processor;
        // paplay shows no window, so the bare window's idle share is added to make the two sides
        // comparable. With 1.0 + 2.0 + 0.1 = 3.1 % here and 6.2 % for the tuner, the row says
        // 2.0×.
        const double theirs = paplay.Own.Processor + paplay.Server.Processor + bareIdle.Processor;
        rows.push_back(
            {"Looping run 20 s: processor, program + sound server" + with,
             Format("%.2f + %.2f = %.2f %%", tuner.Own.Processor, tuner.Server.Processor, ours) +
                 Format(" (%.1f×)", ours / theirs),
             Format("%.2f + %.2f + %.2f = %.2f %%", paplay.Own.Processor, paplay.Server.Processor,
                    bareIdle.Processor, theirs),
             "paplay looping the same six files + its server + the bare window idle"});
        // Unlike the processor row, this one does not add the bare window to paplay's side.
        rows.push_back({"Looping run 20 s: wake-ups a second, program / sound server" + with,
                        Both(tuner.Own, tuner.Server, true), Both(paplay.Own, paplay.Server, true),
                        "the same paplay loop"});
    }
}

// The moment after from when the recording fell silent, once 300 ms of silence show.
std::optional<Clock::time_point> Silenced(TunerStage& stage, Clock::time_point from) {
    std::this_thread::sleep_for(300ms);
    MonitorRecorder& recorder = stage.Recorder();
    // The recording may lag behind the clock, so wait until it reaches the present before looking
    // for its last sound.
    if (!recorder.WaitUntilRecorded(Clock::now())) {
        return std::nullopt;
    }
    const std::int64_t last = recorder.LastSound(0.01f);
    if (last < 0) {
        return std::nullopt;
    }
    // The sample after the last sound is the first silent one. If the tone had already ended
    // before the stop, max makes the delay zero instead of negative.
    return std::max(from, recorder.TimeOf(last + 1));
}

// One recording stage serves the click, gap, hole and stop figures. The pauses between the steps
// matter: each onset has to be heard out of silence, or the previous tone would be taken for the
// new one.
void Latency(std::vector<Row>& rows) {
    TunerStage::Options options = TunerStage::Options::Tones(0.5);
    options.Program = Program;
    TunerStage stage{options};
    if (!stage.Problem().empty()) {
        Problem(stage);
        return;
    }
    std::vector<double> clicks, paplays;
    for (int round = 0; round < 8; ++round) {
        const auto clicked = stage.PressString(1 + round % 6);
        // The search starts 5 ms before the click, so an onset that the conversion to clock time
        // places slightly early is not missed.
        const std::int64_t first = stage.WaitForSound(clicked - 5ms, 5s);
        if (first >= 0) {
            clicks.push_back(Ms(stage.Recorder().TimeOf(first) - clicked));
        }
        // Outlasts the 0.5 s tone, so that paplay starts in silence.
        std::this_thread::sleep_for(900ms);

        ChildProcess::Options env;
        env.Env = stage.ClientEnv();
        // Taken before the process is created, so paplay's figure includes its start.
        const auto spawned = Clock::now();
        ChildProcess paplay({"paplay", stage.TonePath(1 + round % 6)}, env);
        const std::int64_t heard = stage.WaitForSound(spawned - 5ms, 5s);
        if (heard >= 0) {
            paplays.push_back(Ms(stage.Recorder().TimeOf(heard) - spawned));
        }
        paplay.Wait(5s);
        std::this_thread::sleep_for(400ms);
    }
    rows.push_back({"Click to first heard sample, median / worst of 8",
                    Format("%.0f / %.0f ms", Median(clicks), Worst(clicks)),
                    Format("%.0f / %.0f ms", Median(paplays), Worst(paplays)),
                    "paplay of the same file, same server, start to heard"});

    // Two rounds of the looping run: eleven gaps, from the onsets and the files' length.
    const std::int64_t toneFrames = ReadWaveInfo(stage.TonePath(1)).Frames;
    // A gap is the distance between two onsets less the file's length, so a tone's fading end need
    // not be located. At 48 kHz, onsets 24480 frames apart with files of 24000 frames leave 480
    // frames, or 10 ms. Fewer than two tones give no gaps.
    const auto gapsOf = [&](const std::vector<Segment>& heard) {
        std::vector<double> gaps;
        for (size_t i = 1; i < heard.size(); ++i) {
            gaps.push_back(1000.0 *
                           stage.Seconds(heard[i].Start - heard[i - 1].Start - toneFrames));
        }
        return gaps;
    };
    stage.ClickCentre(Layout::RepeatBox);
    const auto runFrom = stage.ClickCentre(Layout::RunButton);
    // Once a thirteenth tone has begun, the twelfth is complete, and only then may the run be
    // stopped.
    TunerStage::WaitUntil([&] { return stage.HeardSince(runFrom).size() >= 13; }, 30s, 50ms);
    stage.ClickCentre(Layout::RunButton);
    auto heard = stage.HeardSince(runFrom);
    const int tunerHoles = stage.Holes();
    // Drops the thirteenth tone, which the stop cuts short. If fewer were heard they are all kept,
    // and the row's label states the real number of gaps.
    heard.resize(std::min<size_t>(heard.size(), 12));
    const auto tunerGaps = gapsOf(heard);

    // paplay run back to back through the six files, twice.
    std::this_thread::sleep_for(1s);
    // Marks off paplay's tones from those of the tuner's run in the same recording.
    const auto backToBack = Clock::now();
    for (int round = 0; round < 12; ++round) {
        ChildProcess::Options env;
        env.Env = stage.ClientEnv();
        ChildProcess paplay({"paplay", stage.TonePath(6 - round % 6)}, env);
        paplay.Wait(5s);
    }
    std::this_thread::sleep_for(500ms);
    const auto paplayGaps = gapsOf(stage.HeardSince(backToBack));
    const int paplayHoles = stage.Holes();
    rows.push_back(
        {"Silence between run tones, median / worst of " + std::to_string(tunerGaps.size()),
         Format("%.1f / %.1f ms", Median(tunerGaps), Worst(tunerGaps)),
         Format("%.1f / %.1f ms", Median(paplayGaps), Worst(paplayGaps)),
         "paplay run back to back over the same files"});
    rows.push_back({"Holes of silence inside tones, over 12 tones", std::to_string(tunerHoles),
                    std::to_string(paplayHoles), "the same paplay tones"});

    // Stop in the middle of a run's tone (0.5 s long, so 200 ms into one), against
    // paplay stopped by SIGINT as far into the same file.
    std::this_thread::sleep_for(500ms);
    std::vector<double> stops, interrupts;
    for (int round = 0; round < 5; ++round) {
        const auto ran = stage.ClickCentre(Layout::RunButton);
        const std::int64_t onset = stage.WaitForSound(ran - 5ms, 5s);
        if (onset >= 0) {
            // Sleeps until a moment counted from the heard onset, so the time WaitForSound took to
            // report it does not move the stop deeper into the tone.
            std::this_thread::sleep_until(stage.Recorder().TimeOf(onset) + 200ms);
            const auto stopped = stage.ClickCentre(Layout::RunButton);
            if (const auto silent = Silenced(stage, stopped)) {
                stops.push_back(Ms(*silent - stopped));
            }
        }
        std::this_thread::sleep_for(300ms);

        ChildProcess::Options env;
        env.Env = stage.ClientEnv();
        const auto spawned = Clock::now();
        ChildProcess paplay({"paplay", stage.TonePath(6)}, env);
        const std::int64_t start = stage.WaitForSound(spawned - 5ms, 5s);
        if (start >= 0) {
            std::this_thread::sleep_until(stage.Recorder().TimeOf(start) + 200ms);
            // Taken just before the signal, so the time paplay needs to react to it counts as part
            // of its delay.
            const auto interrupted = Clock::now();
            paplay.Signal(SIGINT);
            if (const auto silent = Silenced(stage, interrupted)) {
                interrupts.push_back(Ms(*silent - interrupted));
            }
        }
        paplay.Wait(5s);
        std::this_thread::sleep_for(300ms);
    }
    rows.push_back({"Stop to silence, median / worst of 5",
                    Format("%.0f / %.0f ms", Median(stops), Worst(stops)),
                    Format("%.0f / %.0f ms", Median(interrupts), Worst(interrupts)),
                    "paplay stopped by SIGINT as far into a tone"});
}

void GaugeError(std::vector<Row>& rows) {
    TunerStage::Options options = TunerStage::Options::Tones(4.0);
    options.Program = Program;
    TunerStage stage{options};
    if (!stage.Problem().empty()) {
        Problem(stage);
        return;
    }
    // The length comes from the file's frame count and is the 100 % mark for the heard position.
    const double toneMs = 1000.0 * stage.Seconds(ReadWaveInfo(stage.TonePath(5)).Frames);
    std::vector<double> errors;
    for (int round = 0; round < 2; ++round) {
        const auto clicked = stage.PressString(5);
        const std::int64_t onset = stage.WaitForSound(clicked - 5ms, 5s);
        if (onset < 0) {
            continue;
        }
        const auto heardStart = stage.Recorder().TimeOf(onset);
        std::vector<std::pair<Clock::time_point, int>> looks;
        // Looking ends 100 ms before the tone does, so that a slow reading of the gauge does not
        // run past its end.
        while (Clock::now() <
               heardStart + std::chrono::milliseconds(static_cast<int>(toneMs)) - 100ms) {
            const auto before = Clock::now();
            const auto gauge = stage.Gauge();
            const auto after = Clock::now();
            // A gauge at 0 shows no position and is left out.
            if (gauge.Percent > 0) {
                // Reading the gauge takes time, so the look is dated to the middle of the call;
                // the date is then off by at most half the call's length.
                looks.emplace_back(before + (after - before) / 2, gauge.Percent);
            }
            std::this_thread::sleep_for(37ms);
        }
        for (const auto& [at, percent] : looks) {
            // 1000 ms into a 4000 ms tone is 25 %, so a gauge showing 26 differs by one point.
            const double heardPercent = 100.0 * Ms(at - heardStart) / toneMs;
            errors.push_back(std::fabs(percent - heardPercent));
        }
        std::this_thread::sleep_for(1s);
    }
    const double median = Median(errors), worst = Worst(errors);
    // Points become milliseconds through the tone's length: one point of 4000 ms is 40 ms.
    rows.push_back({"Gauge against heard position, median / worst difference",
                    Format("%.1f / %.1f points", median, worst) +
                        Format(" (%.0f / %.0f ms)", median * toneMs / 100, worst * toneMs / 100),
                    Format("%.1f points", 100.0 / Layout::GaugeBar.W / 2 + 1000.0 / toneMs),
                    "reading's resolution: half a bar pixel plus one 10 ms tick"});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        Program = argv[1];
    }
    std::vector<Row> rows;
    // The rows come out in the order of these calls.
    const Rate bareIdle = StartMemoryIdle(rows);
    Playing(rows, bareIdle);
    Latency(rows);
    GaugeError(rows);
    std::printf("| Measure | guitar-tuner | Baseline | Baseline is |\n|---|---|---|---|\n");
    for (const auto& row : rows) {
        std::printf("| %s | %s | %s | %s |\n", row.Measure.c_str(), row.Program.c_str(),
                    row.Baseline.c_str(), row.BaselineIs.c_str());
    }
    return 0;
}
