// Measures the built tuner from outside, each figure beside a baseline measured in the
// same run, and prints one table (Markdown). Takes about three minutes; asserts nothing.

#include "tests/e2e/rig/TunerStage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::string BareTitle = "bare-window";

double Median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Worst(const std::vector<double>& values) {
    return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Row {
    std::string Measure, Program, Baseline, BaselineIs;
};

std::string Format(const char* format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// One program started on the stage's screen and sound server, in the stage's folder.
struct Launch {
    std::unique_ptr<ChildProcess> Process;
    WindowId Window = NoWindow;
    double ShownMs = NAN;
};

Launch Start(TunerStage& stage, const std::string& path, const std::string& title) {
    ChildProcess::Options options;
    options.Folder = stage.Folder();
    options.Log = stage.Folder() + "/" + title + ".log";
    options.Env = stage.ClientEnv();
    Launch launch;
    const auto started = Clock::now();
    launch.Process = std::make_unique<ChildProcess>(std::vector<std::string>{path}, options);
    launch.Window = stage.Desktop().WaitForWindow(title, 295, 237, 30s);
    if (launch.Window != NoWindow) {
        launch.ShownMs = Ms(Clock::now() - started);
    }
    return launch;
}

// Closes with Alt+F4 as a user does; the peak resident memory in MiB from the exit.
double Close(TunerStage& stage, Launch& launch) {
    stage.Desktop().Key("F4", {"Alt_L"});
    if (!launch.Process->Wait(10s)) {
        launch.Process->Kill();
    }
    return static_cast<double>(launch.Process->PeakMemoryKiB()) / 1024.0;
}

// Processor use as a share of one core over a span.
double ProcessorPercent(ChildProcess& process, std::chrono::seconds span) {
    const double before = process.ProcessorSeconds();
    std::this_thread::sleep_for(span);
    return 100.0 * (process.ProcessorSeconds() - before) / static_cast<double>(span.count());
}

void StartAndMemory(std::vector<Row>& rows) {
    TunerStage stage{[] {
        TunerStage::Options options;
        options.Start = false;
        return options;
    }()};
    if (!stage.Problem().empty()) {
        std::fprintf(stderr, "stage: %s\n", stage.Problem().c_str());
        return;
    }
    std::vector<double> shown[2], memory[2];
    for (int round = 0; round < 5; ++round) {
        for (int which = 0; which < 2; ++which) {
            Launch launch = which == 0 ? Start(stage, TUNER_PATH, Title)
                                       : Start(stage, BARE_WINDOW_PATH, BareTitle);
            std::this_thread::sleep_for(500ms);
            shown[which].push_back(launch.ShownMs);
            memory[which].push_back(Close(stage, launch));
        }
    }
    rows.push_back({"Start to window shown, median of 5", Format("%.0f ms", Median(shown[0])),
                    Format("%.0f ms", Median(shown[1])),
                    "bare Qt 6 window, same size, two timers"});
    rows.push_back({"Peak resident memory, median of 5", Format("%.1f MiB", Median(memory[0])),
                    Format("%.1f MiB", Median(memory[1])), "the same bare window"});

    Launch tuner = Start(stage, TUNER_PATH, Title);
    std::this_thread::sleep_for(1s);
    const double tunerIdle = ProcessorPercent(*tuner.Process, 30s);
    Close(stage, tuner);
    Launch bare = Start(stage, BARE_WINDOW_PATH, BareTitle);
    std::this_thread::sleep_for(1s);
    const double bareIdle = ProcessorPercent(*bare.Process, 30s);
    Close(stage, bare);
    rows.push_back({"Processor, 30 s idle (share of one core)", Format("%.2f %%", tunerIdle),
                    Format("%.2f %%", bareIdle), "the same bare window"});

    // The same 30 s with the six-string run looping.
    stage.StartProgram();
    stage.ClickCentre(Layout::RepeatBox);
    stage.ClickCentre(Layout::RunButton);
    std::this_thread::sleep_for(500ms);
    const double tunerRun = ProcessorPercent(stage.Program(), 30s);
    rows.push_back({"Processor, 30 s of looping run", Format("%.2f %%", tunerRun),
                    Format("%.2f %%", bareIdle), "the same bare window (idle)"});
}

void Latency(std::vector<Row>& rows) {
    TunerStage stage{TunerStage::Options::Tones(0.5)};
    if (!stage.Problem().empty()) {
        std::fprintf(stderr, "stage: %s\n", stage.Problem().c_str());
        return;
    }
    std::vector<double> clicks, paplays;
    for (int round = 0; round < 8; ++round) {
        const auto clicked = stage.PressString(1 + round % 6);
        const std::int64_t first = stage.WaitForSound(clicked - 5ms, 5s);
        if (first >= 0) {
            clicks.push_back(Ms(stage.Recorder().TimeOf(first) - clicked));
        }
        std::this_thread::sleep_for(900ms);

        ChildProcess::Options options;
        options.Env = stage.ClientEnv();
        const auto spawned = Clock::now();
        ChildProcess paplay({"paplay", stage.TonePath(1 + round % 6)}, options);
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
    TunerStage::WaitUntil([&] { return stage.HeardSince(runFrom).size() >= 13; }, 30s, 50ms);
    stage.ClickCentre(Layout::RunButton);
    auto heard = stage.HeardSince(runFrom);
    const int tunerHoles = stage.Holes();
    heard.resize(std::min<size_t>(heard.size(), 12));
    const auto tunerGaps = gapsOf(heard);

    // paplay run back to back through the six files, twice.
    std::this_thread::sleep_for(1s);
    const auto backToBack = Clock::now();
    for (int round = 0; round < 12; ++round) {
        ChildProcess::Options options;
        options.Env = stage.ClientEnv();
        ChildProcess paplay({"paplay", stage.TonePath(6 - round % 6)}, options);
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
}

void GaugeError(std::vector<Row>& rows) {
    TunerStage stage{TunerStage::Options::Tones(4.0)};
    if (!stage.Problem().empty()) {
        std::fprintf(stderr, "stage: %s\n", stage.Problem().c_str());
        return;
    }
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
        while (Clock::now() <
               heardStart + std::chrono::milliseconds(static_cast<int>(toneMs)) - 100ms) {
            const auto before = Clock::now();
            const auto gauge = stage.Gauge();
            const auto after = Clock::now();
            if (gauge.Percent > 0) {
                looks.emplace_back(before + (after - before) / 2, gauge.Percent);
            }
            std::this_thread::sleep_for(37ms);
        }
        for (const auto& [at, percent] : looks) {
            const double heardPercent = 100.0 * Ms(at - heardStart) / toneMs;
            errors.push_back(std::fabs(percent - heardPercent));
        }
        std::this_thread::sleep_for(1s);
    }
    const double median = Median(errors), worst = Worst(errors);
    rows.push_back({"Gauge against heard position, median / worst difference",
                    Format("%.1f / %.1f points", median, worst) +
                        Format(" (%.0f / %.0f ms)", median * toneMs / 100, worst * toneMs / 100),
                    Format("%.1f points", 100.0 / Layout::GaugeBar.W / 2 + 1000.0 / toneMs),
                    "reading's resolution: half a bar pixel plus one 10 ms tick"});
}

}  // namespace

int main() {
    std::vector<Row> rows;
    StartAndMemory(rows);
    Latency(rows);
    GaugeError(rows);
    std::printf("| Measure | guitar-tuner | Baseline | Baseline is |\n|---|---|---|---|\n");
    for (const auto& row : rows) {
        std::printf("| %s | %s | %s | %s |\n", row.Measure.c_str(), row.Program.c_str(),
                    row.Baseline.c_str(), row.BaselineIs.c_str());
    }
    return 0;
}
