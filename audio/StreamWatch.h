#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// Tells a stream the server has stopped playing from one whose sink is still getting
// ready, from the server's timing reports alone.
//
// A sink that has been idle may hold up to two seconds of sound rendered ahead of time
// (PulseAudio's null sink re-latching after a rest), and one waking from suspend takes a
// while to open its device: in both the server takes nothing of a new stream for a long
// moment, yet plays it in full afterwards. Each report says how much the sink still holds
// before it needs more; the stream counts as stalled only once that much, and a margin, has
// passed with its samples waiting and untaken, or once the server has answered no report
// for several seconds (a frozen server).
class StreamWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Report {
        Clock::time_point At;  // when the server's figures were current
        std::int64_t Taken = 0;
        std::int64_t Written = 0;
        // How long the sink plays from what it holds before it needs more of the stream.
        std::chrono::microseconds SinkHolds{0};
        bool Playing = false;  // the server plays from the stream
    };

    // No progress for this long after the sink has run out of what it held: stalled.
    static constexpr std::chrono::milliseconds kStuck{1000};
    // The same before the server has once started the stream, for a device that opens.
    static constexpr std::chrono::milliseconds kStarting{3000};
    // No fresh report at all for this long while reports are asked for: stalled.
    static constexpr std::chrono::milliseconds kSilent{3000};
    // What a sink may hold at most; a larger figure is not believed.
    static constexpr std::chrono::milliseconds kMostHeld{2000};

    // The stream starts or resumes playing; what it had taken stays counted.
    void Resume(Clock::time_point now);
    // A timing report; one seen before changes nothing.
    void Seen(const Report& report);
    bool Stalled(Clock::time_point now) const;

private:
    std::int64_t FTaken = 0;
    bool FStarted = false;
    bool FAnyReport = false;
    Clock::time_point FLastReport;
    Clock::time_point FLastAnswer;
    Clock::time_point FLastProgress;
    // Reports without progress since the last progress, and the earliest moment by which,
    // by their figures, the sink needed more of the stream.
    int FReportsWithoutProgress = 0;
    std::optional<Clock::time_point> FNeededBy;
};
