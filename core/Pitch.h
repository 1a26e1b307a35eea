#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Notes are counted in semitones from A4, so A4 is 0, E2 is -29 and E4 is -5.
namespace Pitch {

// Six notes, string 6 (the lowest in standard tuning) first.
using Tuning = std::array<int, 6>;

struct NamedTuning {
    std::string_view Name;   // the value of --tuning
    std::string_view Notes;  // string 6 first, as a user would write them
};

// The tunings --tuning knows, standard first.
const std::array<NamedTuning, 8>& NamedTunings();

// "E2", "F#3", "Bb3", "Db4" (also "♯" and "♭"); nothing when the text is not a note.
std::optional<int> ParseNote(std::string_view text);

// A4 gets its sharp spelling back: -29 -> "E2", -3 -> "F#4".
std::string NoteName(int semitonesFromA4);

// Equal temperament: a4Hz * 2^(n / 12).
double Frequency(int semitonesFromA4, double a4Hz);

// A name from NamedTunings(), in any letter case and with "-", "_" or spaces left out or not.
std::optional<Tuning> FindTuning(std::string_view name);

}  // namespace Pitch
