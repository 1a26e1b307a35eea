#pragma once

#include "core/Pitch.h"

#include <optional>
#include <string>

// The range of A4, in Hz, that the tones are made for.
inline constexpr double kLowestA4Hz = 400.0;
inline constexpr double kHighestA4Hz = 480.0;
// The range of a guitar's notes, in Hz, at the chosen A4.
inline constexpr double kLowestNoteHz = 20.0;
inline constexpr double kHighestNoteHz = 2000.0;

namespace core {

// Why six notes at an A4 make no set of tones; the window and the tone tool word it.
enum class TuningError {
    None,
    NotANote,        // Note has no name that reads back as itself
    A4OutOfRange,    // outside kLowestA4Hz to kHighestA4Hz (or not a number)
    NoteOutOfRange,  // Note sounds outside kLowestNoteHz to kHighestNoteHz
};

struct TuningCheck {
    TuningError Error = TuningError::None;
    int Note = 0;  // the first offending note, string 6 first
};

// The checks in that order, each on the strings from 6 to 1.
TuningCheck CheckTuning(const Pitch::Tuning& notes, double a4Hz);

// A finite number written in full, as the command lines take A4 and other values; else none.
std::optional<double> ParseNumber(const std::string& text);

}  // namespace core
