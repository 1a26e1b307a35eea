/*
 * Checks a tuning in three passes, stopping at the first failure, and parses numbers strictly.
 */
#include "core/Tunings.h"

#include <charconv>
#include <cmath>

namespace core {

TuningCheck CheckTuning(const Pitch::Tuning& notes, double a4Hz) {
    for (const int note : notes) {
        if (Pitch::ParseNote(Pitch::NoteName(note)) != note) {
            return {TuningError::NotANote, note};
        }
    }
    // Negated so that NaN, which fails both comparisons, is rejected too.
    if (!(a4Hz >= kLowestA4Hz && a4Hz <= kHighestA4Hz)) {
        return {TuningError::A4OutOfRange, 0};
    }
    for (const int note : notes) {
        const double hz = Pitch::Frequency(note, a4Hz);
        if (hz < kLowestNoteHz || hz > kHighestNoteHz) {
            return {TuningError::NoteOutOfRange, note};
        }
    }
    return {};
}

std::optional<double> ParseNumber(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Trailing text, as in "440Hz", leaves ptr short of end; from_chars accepts "inf" and "nan",
    // so isfinite must refuse them.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace core
