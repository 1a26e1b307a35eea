// Listening in the window, measured from outside, each figure beside a baseline measured in
// the same run, interleaved with it, and printed as one Markdown table:
//   - pluck to screen: from a tone's first sample reaching the source to the needle first
//     within 3 cent of the truth; baseline: the engine alone on the same file (its own
//     first reading within 3 cent), which no screen can beat;
//   - glide lag: a 30 cent glide over 3 s, the needle's delay behind the truth; baseline:
//     the engine's readings of the same file, stamped with the end of their window;
//   - screen against the command line: the meter's cents (as a screen reader reads them)
//     against the median of `guitar-tuner-pitch` on the same file;
//   - processor and wake-ups: the program listening plus the server, against parec
//     recording the same source plus a bare Qt window plus the server; the program with
//     listening off;
//   - memory over a listening session (minutes given as the first argument, default 3).
// The program listens to the monitor of the sink the tones are played into. Asserts nothing.

#include "Material.h"
#include "Notes.h"
#include "bench/common/Figures.h"
#include "tests/e2e/rig/AtSpi.h"
#include "tests/e2e/rig/TunerStage.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr double PixelsPerCent = (Layout::MeterBarWidth - 1) / 100.0;
constexpr double RateHz = 48000.0;

using figures::Median;
using figures::Seconds;
using figures::Worst;

std::string Format(const char* format, double a, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

struct Row {
    std::string Measure, Program, Baseline, BaselineIs, Goal;
};

bool WriteWave(const std::string& path, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(RateHz);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        return false;
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return true;
}

std::vector<float> ReadWave(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        return {};
    }
    std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> mono(static_cast<size_t>(info.frames));
    for (size_t i = 0; i < mono.size(); ++i) {
        mono[i] = frames[i * static_cast<size_t>(info.channels)];
    }
    return mono;
}

// Where the sound first passes the threshold the screen's onset is found with.
double FirstSoundSeconds(const std::vector<float>& samples) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.01f) {
            return static_cast<double>(i) / RateHz;
        }
    }
    return 0.0;
}

// The command line's readings of a file: time and Hz (NaN for none).
std::vector<std::pair<double, double>> Cli(const std::string& file, const std::string& folder) {
    ChildProcess::Options options;
    options.Log = folder + "/cli.out";
    // The log is appended to: each file's readings alone.
    std::filesystem::remove(options.Log);
    ChildProcess cli({PITCH_TOOL, file}, options);
    cli.Wait(60s);
    std::vector<std::pair<double, double>> readings;
    std::ifstream in(options.Log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double t = 0;
        std::string hz;
        if (fields >> t >> hz) {
            readings.emplace_back(t, hz == "nan" ? NAN : std::strtod(hz.c_str(), nullptr));
        }
    }
    return readings;
}

class Bench {
public:
    // accessible: the program also shows itself on an accessibility bus (its bridge then
    // wakes of its own, so processor and wake-ups are measured without it).
    // record: the stage records its sink's monitor (in 5 ms blocks, for the onsets).
    Bench(bool accessible, bool record) : Stage(Options(record)), Accessible(accessible) {
        if (accessible) {
            Spi = std::make_unique<AtSpi>(Stage);
        }
    }

    static TunerStage::Options Options(bool record) {
        TunerStage::Options options;
        options.Start = false;
        options.Record = record;
        options.ToneSeconds = 4;
        return options;
    }

    bool Up() {
        if (!Stage.Problem().empty() || (Spi && !Spi->Problem().empty())) {
            std::fprintf(stderr, "stage: %s %s\n", Stage.Problem().c_str(),
                         Spi ? Spi->Problem().c_str() : "");
            return false;
        }
        // The program hears what the sink plays, and the recorder tells when it played it.
        const std::string command = Stage.Sound().Pactl() + "set-default-source " +
                                    PrivateSoundServer::SinkName + ".monitor >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "no default source\n");
            return false;
        }
        if (!Stage.StartProgram({TUNER_PATH}, Stage.Folder(),
                                Spi ? Spi->Env() : std::vector<std::string>{}) ||
            (Spi && !TunerStage::WaitUntil([&] { return Spi->FindApplication(); }, 15s))) {
            std::fprintf(stderr, "the program did not come up\n");
            return false;
        }
        return SetListening(true);
    }

    bool SetListening(bool on) {
        Stage.Key("l", {"Control_L"});
        const int height = on ? Layout::Height + Layout::MeterHeight : Layout::Height;
        if (!TunerStage::WaitUntil([&] { return Stage.Client().H == height; }, 10s)) {
            std::fprintf(stderr, "listening did not turn %s\n", on ? "on" : "off");
            return false;
        }
        if (on && Spi && Meter.empty()) {
            Meter = Spi->FindNode("slider", "Отклонение от струны");
        }
        return true;
    }

    // The needle's place in cents, NaN while none shows.
    double NeedleCents() {
        return (Stage.NeedleColumn() - (Layout::MeterBarWidth - 1) / 2.0) / PixelsPerCent;
    }

    // When the file's first sound reached the sink, found in the monitor's recording.
    Clock::time_point Onset(std::int64_t fromFrame) {
        const std::int64_t frame = Stage.Recorder().FirstSound(fromFrame, 0.01f);
        return frame < 0 ? Clock::time_point{} : Stage.Recorder().TimeOf(frame);
    }

    void WaitForSilence() {
        TunerStage::WaitUntil([&] { return std::isnan(NeedleCents()); }, 5s, 20ms);
    }

    TunerStage Stage;
    bool Accessible;
    std::unique_ptr<AtSpi> Spi;
    std::string Meter;
    // Where the tones the program listens to go: empty for the stage's own sink.
    std::string Sink;
};

// Six plucked tones of the program's own synthesis, each string detuned its own way.
struct Pluck {
    int String;
    double Cents;
};
const std::vector<Pluck> Plucks{{6, -20}, {5, 12}, {4, -6}, {3, 25}, {2, -14}, {1, 4}};
const char* const ToneFiles[] = {"1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"};
const double StandardHz[] = {329.628, 246.942, 195.998, 146.832, 110.0, 82.4069};

std::string DetunedTones(Bench& bench, double cents) {
    const std::string folder = bench.Stage.Folder() + "/tones" + Format("%+.0f", cents);
    TunerStage::WriteDetunedTones(folder, cents, 3);
    return folder;
}

void PluckToScreen(Bench& bench, std::vector<Row>& rows) {
    std::vector<double> screen, engine;
    for (int round = 0; round < 2; ++round) {
        for (const Pluck& pluck : Plucks) {
            const std::string file = DetunedTones(bench, pluck.Cents) + "/" +
                                     ToneFiles[static_cast<size_t>(pluck.String - 1)];
            bench.WaitForSilence();
            const std::int64_t from = bench.Stage.Recorder().Frames();
            const auto started = Clock::now();
            auto player = bench.Stage.Play(file);
            const double truth = pluck.Cents;
            Clock::time_point seen{};
            TunerStage::WaitUntil(
                [&] {
                    const double cents = bench.NeedleCents();
                    if (!std::isnan(cents) && std::abs(cents - truth) <= 3.0) {
                        seen = Clock::now();
                        return true;
                    }
                    return false;
                },
                3s, 1ms);
            bench.Stage.Recorder().WaitUntilRecorded(Clock::now());
            const Clock::time_point onset = bench.Onset(from);
            screen.push_back(seen == Clock::time_point{} || onset == Clock::time_point{}
                                 ? NAN
                                 : Seconds(seen - onset));
            if (std::getenv("LISTEN_BENCH_VERBOSE")) {
                std::fprintf(stderr, "pluck %d %+.0f: onset %+.3f s, seen %+.3f s after paplay\n",
                             pluck.String, pluck.Cents, Seconds(onset - started),
                             Seconds(seen - started));
            }
            player->Wait(10s);

            // The engine alone on the same tone after a second of silence, as the window's
            // engine hears it: its first reading within 3 cent, from the tone's start.
            const double targetHz = StandardHz[pluck.String - 1] * std::exp2(truth / 1200.0);
            const std::string quiet = bench.Stage.Folder() + "/after-silence.wav";
            std::vector<float> samples(static_cast<size_t>(RateHz), 0.0f);
            const std::vector<float> tone = ReadWave(file);
            samples.insert(samples.end(), tone.begin(), tone.end());
            WriteWave(quiet, samples);
            double first = NAN;
            for (const auto& [t, hz] : Cli(quiet, bench.Stage.Folder())) {
                if (t > 1.0 && std::isfinite(hz) &&
                    std::abs(pitch::CentsFrom(hz, targetHz)) <= 3.0) {
                    first = t - 1.0 - FirstSoundSeconds(tone);
                    break;
                }
            }
            engine.push_back(first);
        }
    }
    rows.push_back({"Pluck reaching the source to the needle within 3 cent, median / worst of " +
                        std::to_string(screen.size()),
                    Format("%.3f / %.3f s", Median(screen), Worst(screen)),
                    Format("%.3f / %.3f s", Median(engine), Worst(engine)),
                    "the engine alone (`guitar-tuner-pitch`) on the same tones after 1 s of "
                    "silence, from the tone's start",
                    "≤ 0.35 s"});
}

// The shift that best lines up the shown cents with the truth, in seconds.
double BestLag(const std::vector<std::pair<double, double>>& shown,
               const std::function<double(double)>& truthCents, double from, double to) {
    double best = NAN;
    double bestError = INFINITY;
    for (double lag = 0.0; lag <= 0.6; lag += 0.002) {
        double error = 0;
        int n = 0;
        for (const auto& [t, cents] : shown) {
            if (t >= from && t <= to && std::isfinite(cents)) {
                const double d = cents - truthCents(t - lag);
                error += d * d;
                ++n;
            }
        }
        if (n > 10 && error / n < bestError) {
            bestError = error / n;
            best = lag;
        }
    }
    return best;
}

void Glide(Bench& bench, std::vector<Row>& rows) {
    material::String string;
    string.F1Hz = 110.0;
    string.Partials = 8;
    string.GlideCents = 30.0;
    const double seconds = 3.0;
    const std::vector<float> sound = material::Render(string, RateHz, seconds, 0.0, 7);
    const std::string file = bench.Stage.Folder() + "/glide.wav";
    WriteWave(file, sound);
    const auto truthCents = [&](double t) {
        return pitch::CentsFrom(material::TrueHz(string, seconds, 0.0, std::clamp(t, 0.0, seconds)),
                                110.0);
    };
    std::vector<double> screenLags, engineLags;
    for (int round = 0; round < 3; ++round) {
        bench.WaitForSilence();
        const std::int64_t from = bench.Stage.Recorder().Frames();
        auto player = bench.Stage.Play(file);
        std::vector<std::pair<Clock::time_point, double>> seen;
        const auto start = Clock::now();
        while (Clock::now() - start < 4s) {
            seen.emplace_back(Clock::now(), bench.NeedleCents());
            std::this_thread::sleep_for(2ms);
        }
        player->Wait(5s);
        bench.Stage.Recorder().WaitUntilRecorded(Clock::now());
        const Clock::time_point onset = bench.Onset(from);
        std::vector<std::pair<double, double>> shown;
        for (const auto& [at, cents] : seen) {
            shown.emplace_back(Seconds(at - onset), cents);
        }
        screenLags.push_back(BestLag(shown, truthCents, 0.6, 2.9));
        std::vector<std::pair<double, double>> read;
        for (const auto& [t, hz] : Cli(file, bench.Stage.Folder())) {
            read.emplace_back(t, pitch::CentsFrom(hz, 110.0));
        }
        engineLags.push_back(BestLag(read, truthCents, 0.6, 2.9));
    }
    rows.push_back({"Glide of 30 cent over 3 s: lag behind the truth, median of 3",
                    Format("%.3f s", Median(screenLags)), Format("%.3f s", Median(engineLags)),
                    "the engine's readings of the same file, at the end of their window",
                    "≤ 0.15 s"});
}

void ScreenAgainstCli(Bench& bench, std::vector<Row>& rows) {
    struct Case {
        double Hz, TargetHz;
    };
    const std::vector<Case> cases{{82.4069 * std::exp2(-3.2 / 1200), 82.4069},
                                  {110.0 * std::exp2(17.6 / 1200), 110.0},
                                  {195.998 * std::exp2(-0.4 / 1200), 195.998}};
    std::vector<double> gaps;
    std::string detail;
    for (const Case& c : cases) {
        material::String string;
        string.F1Hz = c.Hz;
        string.Partials = 10;
        const std::vector<float> sound = material::Render(string, RateHz, 4.0, 0.0, 11);
        const std::string file = bench.Stage.Folder() + "/steady.wav";
        WriteWave(file, sound);
        bench.WaitForSilence();
        auto player = bench.Stage.Play(file);
        std::this_thread::sleep_for(1500ms);
        std::vector<double> values;
        for (int i = 0; i < 5; ++i) {
            values.push_back(
                bench.Spi->Number(bench.Meter, "org.a11y.atspi.Value", "CurrentValue"));
            std::this_thread::sleep_for(250ms);
        }
        player->Wait(10s);
        std::vector<double> cli;
        for (const auto& [t, hz] : Cli(file, bench.Stage.Folder())) {
            if (t >= 1.0 && t <= 3.5 && std::isfinite(hz)) {
                cli.push_back(pitch::CentsFrom(hz, c.TargetHz));
            }
        }
        const double screen = Median(values);
        const double line = Median(cli);
        gaps.push_back(std::abs(screen - line));
        detail += Format("%+.1f / %+.2f; ", screen, line);
    }
    rows.push_back({"Screen cents against the command line's median, worst of 3 steady tones",
                    Format("%.2f cent", Worst(gaps)), detail,
                    "screen / `guitar-tuner-pitch` cents per tone (the screen rounds to 0.1)",
                    "≤ 0.1 cent"});
}

struct Usage {
    double Cpu = 0, Wake = 0;
};
Usage Between(const ChildProcess::Usage& a, const ChildProcess::Usage& b, double seconds) {
    return {100.0 * (b.ProcessorSeconds - a.ProcessorSeconds) / seconds,
            static_cast<double>(b.WakeUps - a.WakeUps) / seconds};
}

void Processor(Bench& bench, std::vector<Row>& rows) {
    // A source of its own: the stage's recorder asks the monitor it records for 5 ms
    // blocks, and the server would then wake every client of that monitor as often.
    const std::string pactl = bench.Stage.Sound().Pactl();
    if (std::system((pactl +
                     "load-module module-null-sink sink_name=strings rate=48000 "
                     "channels=1 >/dev/null && " +
                     pactl + "set-default-source strings.monitor >/dev/null")
                        .c_str()) != 0 ||
        !bench.SetListening(false) || !bench.SetListening(true)) {
        std::fprintf(stderr, "no source of its own\n");
        return;
    }
    bench.Sink = "strings";
    // A long steady tone keeps the source sounding through every span.
    material::String string;
    string.F1Hz = 110.0;
    const std::string file = bench.Stage.Folder() + "/long.wav";
    WriteWave(file, material::Render(string, RateHz, 14.0, 0.0, 3));
    ChildProcess::Options quiet;
    quiet.Env = bench.Stage.ClientEnv();
    quiet.Folder = bench.Stage.Folder();
    const pid_t server = bench.Stage.Sound().Pid();
    const pid_t program = bench.Stage.Program().Pid();
    std::vector<double> ownCpu, ownWake, ownServer, baseCpu, baseServer, offWake, offCpu;
    constexpr auto span = 10s;
    for (int round = 0; round < 3; ++round) {
        {
            auto player = bench.Stage.Play(file, "strings");
            std::this_thread::sleep_for(1s);
            const auto p0 = ChildProcess::UsageOf(program);
            const auto s0 = ChildProcess::UsageOf(server);
            const auto t0 = Clock::now();
            std::this_thread::sleep_for(span);
            const double s = Seconds(Clock::now() - t0);
            const Usage own = Between(p0, ChildProcess::UsageOf(program), s);
            const Usage srv = Between(s0, ChildProcess::UsageOf(server), s);
            ownCpu.push_back(own.Cpu);
            ownWake.push_back(own.Wake);
            ownServer.push_back(srv.Cpu);
            player->Kill();
        }
        if (!bench.SetListening(false)) {
            return;
        }
        {
            // The bare window only now: it takes the focus, and the tuner's shortcut with it.
            ChildProcess bare({BARE_WINDOW_PATH}, quiet);
            bench.Stage.Desktop().WaitForWindow("bare-window", 295, 237, 30s);
            auto player = bench.Stage.Play(file, "strings");
            ChildProcess parec({"parec", "--latency-msec=43", "--device=strings.monitor",
                                "--channels=1", "--rate=48000", "--format=float32le"},
                               quiet);
            std::this_thread::sleep_for(1s);
            const auto r0 = ChildProcess::UsageOf(parec.Pid());
            const auto b0 = ChildProcess::UsageOf(bare.Pid());
            const auto s0 = ChildProcess::UsageOf(server);
            const auto p0 = ChildProcess::UsageOf(program);
            const auto t0 = Clock::now();
            std::this_thread::sleep_for(span);
            const double s = Seconds(Clock::now() - t0);
            const Usage rec = Between(r0, ChildProcess::UsageOf(parec.Pid()), s);
            const Usage win = Between(b0, ChildProcess::UsageOf(bare.Pid()), s);
            const Usage srv = Between(s0, ChildProcess::UsageOf(server), s);
            const Usage off = Between(p0, ChildProcess::UsageOf(program), s);
            baseCpu.push_back(rec.Cpu + win.Cpu);
            baseServer.push_back(srv.Cpu);
            offWake.push_back(off.Wake);
            offCpu.push_back(off.Cpu);
            player->Kill();
            parec.Kill();
        }
        // The tuner's window active again, under the pointer.
        bench.Stage.ClickAt(250, 20);
        std::this_thread::sleep_for(300ms);
        if (!bench.SetListening(true)) {
            return;
        }
    }
    const double own = Median(ownCpu) + Median(ownServer);
    const double base = Median(baseCpu) + Median(baseServer);
    rows.push_back({"Processor while listening, program + server, median of 3 × 10 s",
                    Format("%.2f + %.2f %%", Median(ownCpu), Median(ownServer)),
                    Format("%.2f + %.2f %%", Median(baseCpu), Median(baseServer)),
                    "parec (43 ms fragments) + bare Qt window + server, same source",
                    Format("≤ 2× (here %.2f×)", own / base)});
    rows.push_back({"Program's wake-ups a second while listening, median of 3",
                    Format("%.0f", Median(ownWake)), "", "", "≤ 60"});
    rows.push_back({"Program's wake-ups a second, listening off, median of 3",
                    Format("%.1f", Median(offWake)), Format("%.2f %% processor", Median(offCpu)),
                    "the same spans", "0"});
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

void Memory(Bench& bench, std::vector<Row>& rows, int minutes) {
    const std::string folder = DetunedTones(bench, -7.0);
    const pid_t program = bench.Stage.Program().Pid();
    std::vector<long> samples;
    const auto start = Clock::now();
    int n = 0;
    while (Clock::now() - start < std::chrono::minutes(minutes)) {
        auto player = bench.Stage.Play(folder + "/" + ToneFiles[n++ % 6], bench.Sink);
        player->Wait(10s);
        if (samples.empty() || Clock::now() - start > std::chrono::seconds(15 * samples.size())) {
            samples.push_back(ResidentKiB(program));
        }
    }
    samples.push_back(ResidentKiB(program));
    const long first = samples.size() > 1 ? samples[1] : samples[0];
    const long most = *std::max_element(samples.begin(), samples.end());
    rows.push_back({Format("Resident memory over %.0f min of listening to plucks, first minute "
                           "/ end / most",
                           minutes),
                    Format("%.1f / %.1f MiB", static_cast<double>(first) / 1024.0,
                           static_cast<double>(samples.back()) / 1024.0) +
                        Format(" / %.1f MiB", static_cast<double>(most) / 1024.0),
                    "", "", "flat"});
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Further arguments pick sections: pluck glide cli processor memory.
    const std::vector<std::string> picked(argv + std::min(argc, 2), argv + argc);
    const auto run = [&](const char* name) {
        return picked.empty() || std::find(picked.begin(), picked.end(), name) != picked.end();
    };
    std::vector<Row> rows;
    if (run("pluck") || run("glide")) {
        Bench bench(false, true);
        if (bench.Up()) {
            if (run("pluck")) {
                PluckToScreen(bench, rows);
            }
            if (run("glide")) {
                Glide(bench, rows);
            }
        }
    }
    // Without the recorder: it asks the monitor for 5 ms blocks, and the server then wakes
    // every client of the sink as often.
    if (run("processor") || run("memory")) {
        Bench bench(false, false);
        if (bench.Up()) {
            if (run("processor")) {
                Processor(bench, rows);
            }
            if (run("memory")) {
                Memory(bench, rows, minutes);
            }
        }
    }
    if (run("cli")) {
        Bench bench(true, false);
        if (bench.Up()) {
            ScreenAgainstCli(bench, rows);
        }
    }
    std::printf("| Measure | Program | Baseline | Baseline is | Goal |\n|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        std::printf("| %s | %s | %s | %s | %s |\n", row.Measure.c_str(), row.Program.c_str(),
                    row.Baseline.c_str(), row.BaselineIs.c_str(), row.Goal.c_str());
    }
    return 0;
}
