/*
 * Converts between note text, semitone counts from A4 and frequencies, and finds tunings by
 * loosely spelled names. FindTuning compares squeezed names with a constant table, then passes the
 * matching entry's words through ParseNote. Nothing here changes shared state.
 */
#include "core/Pitch.h"

#include <cctype>
#include <cmath>
#include <sstream>

namespace Pitch {

const std::array<NamedTuning, 8>& NamedTunings() {
    // Each entry needs six words that ParseNote accepts, because FindTuning dereferences its
    // results unchecked.
    static const std::array<NamedTuning, 8> tunings{{
        {"standard", "E2 A2 D3 G3 B3 E4"},
        {"drop-d", "D2 A2 D3 G3 B3 E4"},
        {"drop-c", "C2 G2 C3 F3 A3 D4"},
        {"half-step-down", "Eb2 Ab2 Db3 Gb3 Bb3 Eb4"},
        {"full-step-down", "D2 G2 C3 F3 A3 D4"},
        {"open-g", "D2 G2 D3 G3 B3 D4"},
        {"open-d", "D2 A2 D3 F#3 A3 D4"},
        {"dadgad", "D2 A2 D3 G3 A3 D4"},
    }};
    return tunings;
}

std::optional<int> ParseNote(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Semitones of C..B above C, and C4 lies 9 semitones below A4.
    static constexpr int kLetterOffset[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    int semitone = 0;
    if (letter == 'H') {
        semitone = 11;  // the German and Russian name of B natural
    } else if (letter >= 'A' && letter <= 'G') {
        semitone = kLetterOffset[letter - 'A'];
    } else {
        return std::nullopt;
    }
    text.remove_prefix(1);
    // Accidentals may repeat and mix. The octave stays that of the written letter, so the count
    // may leave 0..11: "Cb4" has semitone -1 and gives -10, the same as "B3".
    for (;;) {
        if (text.starts_with("#")) {
            ++semitone;
            text.remove_prefix(1);
        } else if (text.starts_with("b")) {
            --semitone;
            text.remove_prefix(1);
        } else if (text.starts_with("\u266F")) {
            ++semitone;
            // The sign takes three bytes in UTF-8.
            text.remove_prefix(3);
        } else if (text.starts_with("\u266D")) {
            --semitone;
            text.remove_prefix(3);
        } else {
            break;
        }
    }
    bool negative = false;
    if (text.starts_with("-")) {
        negative = true;
        text.remove_prefix(1);
    }
    // Exactly one digit must remain, so "E", "E10" and trailing spaces are refused, and octaves
    // run from -9 to 9.
    if (text.size() != 1 || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    const int octave = (negative ? -1 : 1) * (text[0] - '0');
    // "D3" gives 2 + 12 * (3 - 4) - 9 = -19.
    return semitone + 12 * (octave - 4) - 9;
}

std::string NoteName(int semitonesFromA4) {
    static constexpr const char* kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
    const int fromC0 = semitonesFromA4 + 9 + 48;
    // Integer division truncates toward zero, so negative values are shifted by 11 to round down.
    // This keeps index in 0..11: a fromC0 of -1 gives octave -1 and index 11, "B-1".
    const int octave = fromC0 >= 0 ? fromC0 / 12 : (fromC0 - 11) / 12;
    const int index = fromC0 - 12 * octave;
    return std::string(kNames[index]) + std::to_string(octave);
}

double Frequency(int semitonesFromA4, double a4Hz) {
    return a4Hz * std::exp2(semitonesFromA4 / 12.0);
}

namespace {

// Both sides of the comparison pass through this, so "Drop_D" and "drop-d" meet as "dropd".
std::string Squeezed(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

}  // namespace

std::optional<Tuning> FindTuning(std::string_view name) {
    const std::string wanted = Squeezed(name);
    for (const NamedTuning& tuning : NamedTunings()) {
        if (Squeezed(tuning.Name) != wanted) {
            continue;
        }
        Tuning notes{};
        std::istringstream words{std::string(tuning.Notes)};
        std::string word;
        for (int& note : notes) {
            words >> word;
            note = *ParseNote(word);
        }
        return notes;
    }
    return std::nullopt;
}

}  // namespace Pitch
