#pragma once

#include <string>

// Notes of the equal-tempered scale against a chosen A4, and cents between two frequencies.
// Pure functions; a frequency that is not finite and positive gives NaN cents.
namespace pitch {

constexpr double kStandardA4Hz = 440.0;
constexpr int kA4Midi = 69;

struct NearestNote {
    int Midi = 0;         // MIDI note number: 69 is A4, 40 is E2
    double Cents = 0.0;   // the frequency's distance from that note, -50 .. +50
    double NoteHz = 0.0;  // the note's own frequency
};

// The note nearest to frequencyHz, with a4Hz as the pitch of A4.
NearestNote NearestNoteOf(double frequencyHz, double a4Hz = kStandardA4Hz);

// How far frequencyHz lies above targetHz, in cents (negative below).
double CentsFrom(double frequencyHz, double targetHz);

// The frequency of a MIDI note with a4Hz as the pitch of A4.
double NoteHz(int midi, double a4Hz = kStandardA4Hz);

// "E2", "C#3", "A4": the note's name with sharps and its octave number.
std::string NoteName(int midi);

}  // namespace pitch
