#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace core {

// The gauge shows a tone's progress in one colour and the repeat pause in another.
enum class GaugeColor { Tone, Pause };

// Where the sounding tone stands, if the player can tell without a Position call. Moving:
// the position goes on at one millisecond per millisecond.
struct TonePlayback {
    std::int32_t Position = 0;
    std::int32_t Length = 0;
    bool Moving = false;
};

// The tuner's three timers: the tone tracker's, the repeat pause's and the run's.
enum class TunerTimer { Tone, Pause, Run };

// What the tuner works through: the window's player, controls and timers. Each call is one
// control's or the player's own, made in the order the tuner makes them; a player call may
// throw the player's error, which leaves the tuner as far as it got.
class TunerPorts {
public:
    using Duration = std::chrono::steady_clock::duration;
    virtual ~TunerPorts() = default;

    // The player. SetToneFile(0) forgets the file, so that the repeat has nothing to replay.
    virtual void SetToneFile(std::uint8_t string) = 0;
    virtual bool HasToneFile() const = 0;
    virtual void Open() = 0;  // the tone file set last
    // An Open still under way: it returned before the file and the stream were ready, and
    // the player tells the tuner when they are (PlayerNotified). Meanwhile the device
    // counts as open, but its Position and Length are not read.
    virtual bool Opening() const = 0;
    // After that notice: throws the open's error as Open would have; nothing on success.
    virtual void CompleteOpen() = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual bool DeviceOpen() const = 0;
    virtual std::int32_t Position() const = 0;
    virtual std::int32_t Length() const = 0;
    virtual std::optional<TonePlayback> Playback() const = 0;
    // Whether the tone that reached its end had stopped short: the sound server lost it
    // while it played. Asked before the Close; ReportCutOff, after it, throws the player's
    // error that says so.
    virtual bool ToneCutOff() const = 0;
    virtual void ReportCutOff() = 0;

    // The window.
    virtual void ClearStrings() = 0;
    virtual void MarkString(std::uint8_t string) = 0;
    virtual void SetGaugeColor(GaugeColor color) = 0;
    virtual void SetGaugeProgress(int percent) = 0;
    virtual int GaugeProgress() const = 0;
    virtual void SetStringButtonsEnabled(bool enabled) = 0;
    virtual bool RepeatChecked() const = 0;
    // A run's start (true) or end: the run button's caption, and which timers tick (the
    // run's own, or the tone tracker's and the repeat pause's).
    virtual void ShowRun(bool running) = 0;
    // No tick of the timer before due from now has work (Never: none until told again).
    virtual void WakeIn(TunerTimer timer, Duration due) noexcept = 0;
};

// The tuner's state and its transitions: a string's tone, the six-string run (strings 6 to
// 1, looping while the repeat box is checked), and the repeat pause after a tone. The window
// forwards each of its events here; the three timers tick ToneTick (every 10 ms), PauseTick
// (every 50 ms) and RunTick (every 10 ms, during a run only). On its way out every event,
// an error's way included, tells each timer when its next tick has work (WakeIn), so that
// an idle window never wakes. User-interface thread only.
class Tuner {
public:
    using Duration = std::chrono::steady_clock::duration;
    static constexpr Duration Never = Duration::max();

    explicit Tuner(TunerPorts& ports) : FPorts(ports) {}

    // All four start at 0, as the window is created.
    // Playing: 1 from the moment a tone is being started until the tick that sees it end.
    // CurrentString: the string whose tone was last started, 1 to 6; 0 before the first
    //   tone and after a six-string run.
    // RunStep: 0 with no run; 1 to 6 the run's step (step k plays string 7 - k); 7 only
    //   within the tick that sees string 1's tone end.
    // PauseTicks: ticks of the current repeat pause, 0 to PauseLength (Progress.h).
    std::uint8_t Playing = 0;
    std::uint8_t CurrentString = 0;
    std::uint8_t RunStep = 0;
    std::uint8_t PauseTicks = 0;

    // Events.
    void StringPressed(std::uint8_t string) { PlayString(string); }
    void RunPressed();
    void RepeatClicked();
    void ToneTick();
    void PauseTick();
    void RunTick();
    // The player's notice that an Open under way is done: the tone starts, or its error
    // leaves here as it would have left Open.
    void PlayerNotified();

    // Starts string n's tone; shared by the string buttons and every step of a run.
    void PlayString(std::uint8_t n);

    // Tells the three timers when their next ticks have work; every event does it on its
    // way out, and the window once its timers exist.
    void ArmTimers() noexcept;

    // How long from now each timer's ticks would do nothing (zero: the next may act; Never:
    // none until the state changes).
    Duration ToneIdle() const;
    Duration PauseIdle() const;
    Duration RunIdle() const;

private:
    // How a tone is being started: by PlayString, or by the repeat's replay.
    enum class Start { None, String, Replay };
    class Rearm;
    // After Open: plays and marks the line at once, or once the player's notice comes.
    void StartTone(Start start);
    void FinishStart(Start start);
    // The end test and the progress of the sounding tone, shared by the tone tracker and
    // the run driver. Returns true on the tick that sees the tone end.
    bool TrackTone();
    // How long TrackTone would change nothing: until the gauge's figure or the tone's end
    // is due. Zero when the player cannot tell.
    Duration TrackIdle() const;
    // After a tone whose file failed to open (already reported): back to idle, and nothing
    // left for the repeat to retry.
    void DropFailedTone();
    // Ends a six-string run, restoring the idle window.
    void EndRun();

    TunerPorts& FPorts;
    Start FPendingStart = Start::None;  // an Open under way, and how it was started
};

}  // namespace core
