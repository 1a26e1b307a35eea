/*
 * Builds a stage in a temporary folder, with generated tones, an X desktop, a sound server and
 * optionally a recorder, runs the program on it, and answers questions from screen pixels and
 * recorded sound. The constructor stops at the first piece that fails and puts the reason in
 * FProblem, so a stage is usable only while that is empty. Clicks and pixel reads take window
 * coordinates and shift them by the client area's position. Clicks and keys return a time, which
 * the sound queries turn into a recorder frame to listen from. The destructor releases the program
 * before the recorder, the sound server and the desktop.
 */
#include "tests/e2e/rig/TunerStage.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace Layout {
// String 6 is the top line at row 40 and each lower string lies 8 rows further down, so string 1
// is at 40 + 8 * 5 = 80.
int LineTop(int string) {
    return 40 + 8 * (6 - string);
}
int LineHeight(int string) {
    return string == 6 ? 3 : string == 1 ? 1 : 2;
}
Rect StringButton(int string) {
    return {16 + 32 * (string - 1), 152, 25, 25};
}
}  // namespace Layout

namespace {
const std::array<const char*, 6> ToneFiles = {"1st.wav", "2nd.wav", "3rd.wav",
                                              "4th.wav", "5th.wav", "6th.wav"};
}

TunerStage::TunerStage(const Options& options) : FProgramPath(options.Program) {
    // mkdtemp writes the folder's final name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/tuner-e2e.XXXXXX";
    FFolder = ::mkdtemp(folder);
    ChildProcess::Options quiet;
    quiet.Log = FFolder + "/tonegen.log";
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", options.ToneSeconds);
    ChildProcess tonegen({TONEGEN_PATH, "--output", FFolder, "--length", length}, quiet);
    if (tonegen.Wait(60s) != 0) {
        FProblem = "tonegen failed in " + FFolder;
        return;
    }
    // Read before the missing files are removed, as 1st.wav may be among them. HeardSince needs
    // this length to tell the pieces of one tone from two tones.
    FToneFrames = ReadWaveInfo(TonePath(1)).Frames;
    for (const auto& name : options.Missing) {
        std::filesystem::remove(FFolder + "/" + name);
    }
    FDesktop = std::make_unique<XDesktop>(FFolder);
    if (!FDesktop->Ok()) {
        FProblem = "no X server";
        return;
    }
    FSound = std::make_unique<PrivateSoundServer>(
        PrivateSoundServer::Options{.Folder = FFolder + "/pulse"});
    if (!FSound->Running()) {
        FProblem = "no sound server";
        return;
    }
    // Blocks of 5 ms: each arrives soon after the sink has played it.
    if (options.Record) {
        FRecorder = std::make_unique<MonitorRecorder>(*FSound, 5);
    }
    // A stage that was asked not to record has no recorder, and that is not a problem.
    if (FRecorder && !FRecorder->Ok()) {
        FProblem = "no recording of the sink's monitor";
        return;
    }
    if (options.Start) {
        StartProgram();
    }
}

TunerStage::~TunerStage() {
    FProgram.reset();
    // Only the variable's presence counts, so even an empty value keeps the folder.
    const bool keep = ::getenv("TUNER_E2E_KEEP") != nullptr;
    if (keep && FRecorder) {
        // What was heard, for listening to a failure.
        const auto samples = FRecorder->Samples();
        SF_INFO info{};
        info.samplerate = PrivateSoundServer::Rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        if (SNDFILE* file = sf_open((FFolder + "/heard.wav").c_str(), SFM_WRITE, &info)) {
            // With one channel a frame is one sample, so the vector's size is the frame count.
            sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
            sf_close(file);
        }
        std::fprintf(stderr, "kept %s\n", FFolder.c_str());
    }
    FRecorder.reset();
    FSound.reset();
    FDesktop.reset();
    // A stage with a problem leaves its folder behind, with the logs written there. The error_code
    // form reports a failed removal instead of throwing out of the destructor.
    if (FProblem.empty() && !keep) {
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
}

// Reads both the sound server and the desktop, so it may be called only on a stage whose
// constructor got past them.
std::vector<std::string> TunerStage::ClientEnv() const {
    std::vector<std::string> env = FSound->ClientEnv();
    env.push_back("DISPLAY=" + FDesktop->DisplayName());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("HOME=" + FFolder);
    // The program's cache and settings in the stage's folder, whatever the test run's are.
    env.push_back("XDG_CACHE_HOME=" + FFolder + "/.cache");
    env.push_back("XDG_CONFIG_HOME=" + FFolder + "/.config");
    return env;
}

bool TunerStage::StartProgram() {
    return StartProgram({FProgramPath}, FFolder);
}

bool TunerStage::StartProgram(const std::vector<std::string>& command, const std::string& folder,
                              const std::vector<std::string>& extraEnv, const std::string& title) {
    ChildProcess::Options options;
    options.Folder = folder;
    options.Log = FFolder + "/tuner.log";
    options.Env = ClientEnv();
    // An extra entry replaces the stage's own of that name.
    for (const std::string& extra : extraEnv) {
        // The '=' stays in the name, so HOME=/x replaces HOME= but leaves an entry such as
        // HOMEDIR= alone. Extra entries must have the form NAME=value.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(options.Env,
                      [&](const std::string& entry) { return entry.starts_with(name); });
    }
    options.Env.insert(options.Env.end(), extraEnv.begin(), extraEnv.end());
    FProgram = std::make_unique<ChildProcess>(command, options);
    FWindow = FDesktop->WaitForWindow(title, Layout::Width, Layout::Height, 30s);
    if (FWindow == NoWindow) {
        // This also makes the destructor keep the folder, and with it tuner.log.
        FProblem = "the window did not show";
        return false;
    }
    // Drawn and taking input once the lines are painted over the picture.
    WaitUntil([&] { return LineColour(1).Near(Colour::White, 10); }, 10s);
    return true;
}

std::string TunerStage::TonePath(int string) const {
    // Strings count from 1 and the array from 0: string 1 gives 1st.wav. The string must be from 1
    // to 6.
    return FFolder + "/" + ToneFiles[static_cast<size_t>(string - 1)];
}

Clock::time_point TunerStage::ClickAt(int x, int y, unsigned int button) {
    const Rect client = Client();
    FDesktop->Click(client.X + x, client.Y + y, button);
    // Taken after the click was sent, so listening from this time leaves out what was heard before
    // the click.
    return Clock::now();
}

Clock::time_point TunerStage::ClickCentre(Rect area) {
    // Halves are rounded down: the 25 by 25 button of string 1 at (16, 152) is clicked at (28,
    // 164).
    return ClickAt(area.X + area.W / 2, area.Y + area.H / 2);
}

Clock::time_point TunerStage::Key(const std::string& key,
                                  const std::vector<std::string>& modifiers) {
    FDesktop->Key(key, modifiers);
    return Clock::now();
}

Rgb TunerStage::At(int x, int y) {
    const Rect client = Client();
    return FDesktop->Pixel(client.X + x, client.Y + y);
}

std::vector<Rgb> TunerStage::Snapshot(Rect area) {
    const Rect client = Client();
    return FDesktop->Grab({client.X + area.X, client.Y + area.Y, area.W, area.H});
}

Rgb TunerStage::LineColour(int string) {
    return At(Layout::LineProbeX, Layout::LineTop(string));
}

std::vector<int> TunerStage::RedLines() {
    const Rect client = Client();
    // One grab of rows 40 to 80 covers all six lines, so they are judged from the same picture.
    // Offset 0 is string 6 and offset 40 is string 1. A grab of any other size counts as no red
    // line.
    const auto column = FDesktop->Grab({client.X + Layout::LineProbeX, client.Y + 40, 1, 41});
    std::vector<int> red;
    for (int string = 1; string <= 6; ++string) {
        if (column.size() == 41 &&
            column[static_cast<size_t>(Layout::LineTop(string) - 40)].Near(Colour::Red)) {
            red.push_back(string);
        }
    }
    return red;
}

// Passing 0 checks all six lines, since no string has that number. The pixels are read one by one,
// not from a single picture as in RedLines.
bool TunerStage::OtherLinesWhite(int redString) {
    for (int string = 1; string <= 6; ++string) {
        if (string != redString) {
            // Every pixel row of the line, at both ends and the middle.
            for (int dy = 0; dy < Layout::LineHeight(string); ++dy) {
                for (int x : {0, Layout::LineProbeX, 144}) {
                    if (!At(x, Layout::LineTop(string) + dy).Near(Colour::White)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

TunerStage::GaugeLook TunerStage::Gauge() {
    const auto row = Snapshot({Layout::GaugeBar.X, Layout::GaugeProbeRow, Layout::GaugeBar.W, 1});
    GaugeLook look;
    // Without pixels there is no first one to read, so the look keeps its defaults.
    if (row.empty()) {
        return look;
    }
    // The leftmost pixel gives the fill colour, and the filled part is the unbroken run of that
    // colour from the left. A white first pixel means an empty gauge, so the run is not counted
    // and the percentage is 0.
    look.Fill = row.front();
    int filled = 0;
    if (!look.Fill.Near(Colour::White, 30)) {
        while (filled < static_cast<int>(row.size()) &&
               row[static_cast<size_t>(filled)].Near(look.Fill, 30)) {
            ++filled;
        }
    }
    look.Percent = static_cast<int>(std::lround(100.0 * filled / Layout::GaugeBar.W));
    return look;
}

// The mean column of the needle's pixels, counted from the left end of the meter bar: blue at 10,
// 11 and 12 gives 11. Without a blue pixel the result is NaN, which fails every ordered
// comparison, so callers have to test for it.
double TunerStage::NeedleColumn() {
    const std::vector<Rgb> row =
        Snapshot({Layout::MeterBarLeft, Layout::MeterBarRow, Layout::MeterBarWidth, 1});
    double sum = 0;
    int count = 0;
    for (int x = 0; x < static_cast<int>(row.size()); ++x) {
        if (row[static_cast<size_t>(x)].Near(Colour::WindowBlue, 30)) {
            sum += x;
            ++count;
        }
    }
    return count ? sum / count : NAN;
}

std::unique_ptr<ChildProcess> TunerStage::Play(const std::string& file, const std::string& sink) {
    ChildProcess::Options options;
    options.Env = ClientEnv();
    options.Log = FFolder + "/paplay.log";
    std::vector<std::string> argv{"paplay", file};
    if (!sink.empty()) {
        // Goes in right after the program's name, ahead of the file. With an empty sink, paplay is
        // given no device.
        argv.insert(argv.begin() + 1, "--device=" + sink);
    }
    return std::make_unique<ChildProcess>(argv, options);
}

bool TunerStage::WriteDetunedTones(const std::string& folder, double cents, double seconds) {
    std::filesystem::create_directories(folder);
    char a4[32];
    // A cent is 1/1200 of an octave, so the reference is scaled by 2^(cents / 1200): 100 cents
    // gives about 466.16 Hz and -1200 gives 220 Hz.
    std::snprintf(a4, sizeof a4, "%.6f", 440.0 * std::exp2(cents / 1200.0));
    char length[32];
    std::snprintf(length, sizeof length, "%.3f", seconds);
    ChildProcess tonegen({TONEGEN_PATH, "--output", folder, "--a4", a4, "--length", length},
                         ChildProcess::Options{});
    return tonegen.Wait(30s) == 0;
}

double TunerStage::Difference(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    // Pictures that cannot be compared count as wholly different, so two empty grabs never pass as
    // equal. Otherwise the result is the share of differing pixels, such as 0.25 for one in four.
    if (a.size() != b.size() || a.empty()) {
        return 1.0;
    }
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        differing += a[i].Near(b[i]) ? 0 : 1;
    }
    return static_cast<double>(differing) / static_cast<double>(a.size());
}

bool TunerStage::WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                           std::chrono::milliseconds poll) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tried before the clock is looked at, so it runs at least once even with a
    // zero timeout, and once more after the last sleep. It is not called again after it holds, so
    // what it stored in its captures is from the successful try. A slow condition can overrun the
    // timeout.
    while (!cond()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// Needs a stage that records. A time before the recording began gives a negative frame, which is
// raised to 0. The segments hold frame numbers of the whole recording, so they can be handed to
// StringOf or to the recorder's TimeOf.
std::vector<Segment> TunerStage::HeardSince(Clock::time_point from) {
    const auto samples = FRecorder->Samples();
    const auto pieces = SoundSegments(samples, PrivateSoundServer::Rate,
                                      std::max<std::int64_t>(FRecorder->FrameAt(from), 0));
    return JoinPieces(samples, PrivateSoundServer::Rate, pieces, FToneFrames, &FHoles);
}

int TunerStage::StringOf(const Segment& segment) {
    return StringOfPitch(SegmentPitch(FRecorder->Samples(), PrivateSoundServer::Rate, segment));
}

std::string TunerStage::Describe(const std::vector<Segment>& segments) {
    const auto samples = FRecorder->Samples();
    std::string text;
    for (const auto& s : segments) {
        char line[160];
        const double hz = SegmentPitch(samples, PrivateSoundServer::Rate, s);
        std::snprintf(line, sizeof line, "[%.3f s to %.3f s, %.1f Hz, string %d] ",
                      Seconds(s.Start), Seconds(s.End), hz, StringOfPitch(hz));
        text += line;
    }
    // An empty list is spelled out, so a failure message does not end in nothing.
    return text.empty() ? "silence" : text;
}

int TunerStage::StringHeardSince(Clock::time_point from, std::chrono::milliseconds timeout) {
    std::vector<Segment> heard;
    const bool sounded = WaitUntil(
        [&] {
            heard = HeardSince(from);
            // The first stretch may still be growing when it is found. More than half a second is
            // awaited because SegmentPitch looks at up to that much of it.
            return !heard.empty() && Seconds(heard[0].End - heard[0].Start) > 0.5;
        },
        timeout);
    // 0 stands for silence, for a sound that stayed too short, and for a pitch that is no
    // string's.
    return sounded ? StringOf(heard[0]) : 0;
}

// Applies no threshold, so it also shows sound too quiet for HeardSince to report. With no samples
// after the given time it returns 0.
float TunerStage::PeakSince(Clock::time_point from) {
    const auto samples = FRecorder->Samples();
    float peak = 0;
    for (auto i = static_cast<size_t>(std::max<std::int64_t>(FRecorder->FrameAt(from), 0));
         i < samples.size(); ++i) {
        peak = std::max(peak, std::fabs(samples[i]));
    }
    return peak;
}

std::int64_t TunerStage::WaitForSound(Clock::time_point from, std::chrono::milliseconds timeout) {
    // Frame 0 is a valid start, so -1 stands for nothing heard. Unlike StringHeardSince, this
    // returns as soon as a stretch begins, however short it still is.
    std::int64_t found = -1;
    WaitUntil(
        [&] {
            const auto segments = HeardSince(from);
            if (!segments.empty()) {
                found = segments.front().Start;
            }
            return found >= 0;
        },
        timeout, 10ms);
    return found;
}
