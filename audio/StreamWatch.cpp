#include "audio/StreamWatch.h"

#include <algorithm>

void StreamWatch::Resume(Clock::time_point now) {
    FLastAnswer = FLastProgress = now;
    FReportsWithoutProgress = 0;
    FNeededBy.reset();
    FStarted = false;
}

void StreamWatch::Seen(const Report& report) {
    if (FAnyReport && report.At == FLastReport) {
        return;
    }
    FAnyReport = true;
    FLastReport = report.At;
    FLastAnswer = std::max(FLastAnswer, report.At);
    FStarted = FStarted || report.Playing;
    const Clock::time_point neededBy =
        report.At + std::min<std::chrono::microseconds>(report.SinkHolds, kMostHeld);
    if (report.Taken != FTaken || report.Taken >= report.Written) {
        FTaken = report.Taken;
        FLastProgress = std::max(FLastProgress, report.At);
        FReportsWithoutProgress = 0;
        FNeededBy = neededBy;
        return;
    }
    ++FReportsWithoutProgress;
    // A sink that plays what it holds reports a shrinking figure, so the moment stays; one
    // that takes nothing while claiming to hold the same must not push it on for ever.
    FNeededBy = FNeededBy ? std::min(*FNeededBy, neededBy) : neededBy;
}

bool StreamWatch::Stalled(Clock::time_point now) const {
    if (now - FLastAnswer >= kSilent) {
        return true;
    }
    constexpr int kReports = 2;
    if (FReportsWithoutProgress < kReports || !FNeededBy) {
        return false;
    }
    const auto margin = FStarted ? kStuck : kStarting;
    return now >= std::max(FLastProgress, *FNeededBy) + margin;
}
