/*
 * Converts between frequencies, note numbers and names in equal temperament; NearestNoteOf
 * measures with CentsFrom, then gets the note's exact pitch from NoteHz.
 */
#include "Notes.h"

#include <cmath>
#include <limits>

namespace pitch {

namespace {

constexpr double kCentsPerOctave = 1200.0;
constexpr double kCentsPerSemitone = 100.0;

bool Usable(double hz) {
    return std::isfinite(hz) && hz > 0.0;
}

}  // namespace

double CentsFrom(double frequencyHz, double targetHz) {
    if (!Usable(frequencyHz) || !Usable(targetHz)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return kCentsPerOctave * std::log2(frequencyHz / targetHz);
}

double NoteHz(int midi, double a4Hz) {
    return a4Hz * std::exp2((midi - kA4Midi) / 12.0);
}

NearestNote NearestNoteOf(double frequencyHz, double a4Hz) {
    const double fromA4 = CentsFrom(frequencyHz, a4Hz);
    // CentsFrom gives NaN for unusable input; stopping here keeps it out of the integer cast
    // below.
    if (!std::isfinite(fromA4)) {
        return {0, std::numeric_limits<double>::quiet_NaN(), 0.0};
    }
    // 460 Hz at A4 = 440 is about 77 cents up: it rounds to 1 semitone, leaving Cents near -23.
    const double semitones = std::round(fromA4 / kCentsPerSemitone);
    NearestNote note;
    note.Midi = kA4Midi + static_cast<int>(semitones);
    note.Cents = fromA4 - semitones * kCentsPerSemitone;
    note.NoteHz = NoteHz(note.Midi, a4Hz);
    return note;
}

std::string NoteName(int midi) {
    static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
    // Integer division truncates toward zero, so negatives subtract 11 first to round down: -1
    // gives octave -2 and step 11, "B-2".
    const int octave = (midi >= 0 ? midi / 12 : (midi - 11) / 12) - 1;
    const int step = ((midi % 12) + 12) % 12;
    return std::string(kNames[step]) + std::to_string(octave);
}

}  // namespace pitch
