#pragma once

#include <string>
#include <vector>

// Sampled guitar notes: a General MIDI sound font's guitar, played by fluidsynth from a MIDI
// file written here, so the recordings come from a Debian package and are not kept in the
// tree. Reverb and chorus are off (chorus would detune the notes).
namespace material {

struct RealNote {
    int Midi = 0;
    double BendCents = 0.0;  // an exact detune, by pitch bend (resampling in the synthesiser)
    double OnsetSeconds = 0.0;
    double NominalHz = 0.0;  // the MIDI note with the bend, at A4 = 440 Hz
};

struct RealTake {
    std::vector<float> Samples;  // mono
    double RateHz = 48000.0;
    std::vector<RealNote> Notes;
    double NoteSeconds = 0.0;  // each note is held this long, then silence before the next
    std::string Error;         // empty when the take was rendered
};

// Bends are rounded to the 14-bit wheel (200 cents over 8192 steps); the notes carry the
// exact cents played. program is the General MIDI program, 0-based (24 nylon, 25 steel).
RealTake RenderGuitar(const std::vector<int>& midiNotes, const std::vector<double>& bendCents,
                      int program, double noteSeconds = 3.0, double gapSeconds = 1.0,
                      double rateHz = 48000.0);

// Whether fluidsynth and the sound font are installed (tools/setup.sh installs both).
bool CanRenderGuitar();

}  // namespace material
