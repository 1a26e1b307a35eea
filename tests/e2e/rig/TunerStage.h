#pragma once

#include "tests/e2e/rig/SoundAnalysis.h"
#include "tests/e2e/rig/XDesktop.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/support/sound/MonitorRecorder.h"
#include "tests/support/sound/PrivateSoundServer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Where things are in the tuner's window, in window (client) pixels.
namespace Layout {
constexpr int Width = 295;
constexpr int Height = 237;
// String n's line: Shape(7 - n), from x 0 to 144.
int LineTop(int string);
int LineHeight(int string);
constexpr int LineProbeX = 72;
// String button n at (16 + 32 (n - 1), 152), 25 x 25; the run button; the repeat box.
Rect StringButton(int string);
constexpr Rect RunButton{224, 144, 57, 41};
constexpr Rect RepeatBox{16, 200, 97, 33};
constexpr Rect Gauge{128, 208, 153, 17};
// The bar area inside the gauge's 1-pixel frame, and a row of it above the text.
constexpr Rect GaugeBar{129, 209, 151, 15};
constexpr int GaugeProbeRow = 210;
// The listening meter, below the rest while listening is on: the inside of its bar's frame
// from x 9, 277 wide, with the needle's row through the bar and a row near its top.
constexpr int MeterHeight = 72;
constexpr int MeterBarLeft = 9;
constexpr int MeterBarWidth = 277;
constexpr int MeterBarRow = Height + 38;
constexpr int MeterBarTopRow = Height + 32;
}  // namespace Layout

namespace Colour {
constexpr Rgb White{255, 255, 255};
constexpr Rgb Red{255, 0, 0};
constexpr Rgb Lime{0, 255, 0};
constexpr Rgb Aqua{0, 255, 255};
constexpr Rgb WindowBlue{0, 0, 179};
}  // namespace Colour

inline const std::string Title = "Настройщик гитары";

// The built program running in a folder of its own that holds the six tones written by
// tonegen, on a screen of its own with a window manager, playing into a sound server of
// its own whose sink is recorded from before the program starts.
class TunerStage {
public:
    struct Options {
        double ToneSeconds = 1.5;          // tonegen --length
        std::vector<std::string> Missing;  // tone files removed before the start
        bool Start = true;                 // start the program at once
        bool Record = true;                // record the sink's monitor (Recorder())
        std::string Program = TUNER_PATH;  // the program started

        static Options Tones(double seconds) {
            Options options;
            options.ToneSeconds = seconds;
            return options;
        }
        static Options Without(std::vector<std::string> missing) {
            Options options;
            options.Missing = std::move(missing);
            return options;
        }
    };

    explicit TunerStage(const Options& options);
    TunerStage() : TunerStage(Options{}) {}
    ~TunerStage();

    // Empty when everything came up; otherwise what did not.
    const std::string& Problem() const { return FProblem; }

    bool StartProgram();
    // Starts another command in another working folder (an installed program, as its menu
    // entry starts it) on the stage's screen and sound server, with extra "NAME=value"
    // environment entries; its window is found by its title (another in another language).
    bool StartProgram(const std::vector<std::string>& command, const std::string& folder,
                      const std::vector<std::string>& extraEnv = {},
                      const std::string& title = Title);
    XDesktop& Desktop() { return *FDesktop; }
    // Only with Options::Record.
    MonitorRecorder& Recorder() { return *FRecorder; }
    PrivateSoundServer& Sound() { return *FSound; }
    ChildProcess& Program() { return *FProgram; }
    const std::string& Folder() const { return FFolder; }
    std::string TonePath(int string) const;
    WindowId MainWindow() const { return FWindow; }
    Rect Client() { return FDesktop->ClientRect(FWindow); }
    // Environment for a client of the stage's screen and sound server.
    std::vector<std::string> ClientEnv() const;

    // Input, in window coordinates; each returns the moment the click (button release)
    // or key went out.
    Clock::time_point ClickAt(int x, int y, unsigned int button = 1);
    Clock::time_point ClickCentre(Rect area);
    Clock::time_point PressString(int string) { return ClickCentre(Layout::StringButton(string)); }
    Clock::time_point Key(const std::string& key, const std::vector<std::string>& modifiers = {});

    // The screen, in window coordinates.
    Rgb At(int x, int y);
    std::vector<Rgb> Snapshot(Rect area);
    Rgb LineColour(int string);
    // Strings whose line shows red, and whether every other line shows white.
    std::vector<int> RedLines();
    bool OtherLinesWhite(int redString);
    struct GaugeLook {
        int Percent = 0;  // filled share of the bar, 0 to 100
        Rgb Fill;         // colour at the bar's left end
    };
    GaugeLook Gauge();
    // The needle's column in the meter's bar, from the bar's left edge: the middle of the
    // window-blue pixels of the needle's row; NaN while none shows.
    double NeedleColumn();

    // Plays a file with paplay into a sink (empty: the stage's own); the process ends with
    // the file.
    std::unique_ptr<ChildProcess> Play(const std::string& file, const std::string& sink = {});
    // Writes tonegen's six tones into a folder (made if missing), with A4 detuned by cents;
    // whether tonegen succeeded.
    static bool WriteDetunedTones(const std::string& folder, double cents, double seconds);

    // Share of pixels that differ clearly between two snapshots of one area.
    static double Difference(const std::vector<Rgb>& a, const std::vector<Rgb>& b);

    // Polls cond until it holds; false on timeout.
    static bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                          std::chrono::milliseconds poll = std::chrono::milliseconds(5));

    // Sound heard from a moment on, as tones (a tone split by holes is one).
    std::vector<Segment> HeardSince(Clock::time_point from);
    // Holes inside tones found by the last HeardSince.
    int Holes() const { return FHoles; }
    int StringOf(const Segment& segment);
    // The string of the first tone heard from a moment on, once it has sounded for half a
    // second; 0 if none has within the timeout.
    int StringHeardSince(Clock::time_point from,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::string Describe(const std::vector<Segment>& segments);
    // Frames heard from a moment on until now with their peak.
    float PeakSince(Clock::time_point from);
    // Waits until some sound is heard after from; its first frame, or -1.
    std::int64_t WaitForSound(Clock::time_point from, std::chrono::milliseconds timeout);
    double Seconds(std::int64_t frames) const {
        return static_cast<double>(frames) / PrivateSoundServer::Rate;
    }

private:
    std::string FFolder;
    std::string FProblem;
    std::unique_ptr<XDesktop> FDesktop;
    std::unique_ptr<PrivateSoundServer> FSound;
    std::unique_ptr<MonitorRecorder> FRecorder;
    std::unique_ptr<ChildProcess> FProgram;
    WindowId FWindow = NoWindow;
    std::string FProgramPath;
    std::int64_t FToneFrames = 0;
    int FHoles = 0;
};
