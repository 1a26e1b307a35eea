#pragma once

#include "PitchTracker.h"

#include <span>
#include <string>
#include <vector>

// Sampled guitar notes: a General MIDI sound font's guitar, played by fluidsynth (or a
// timidity configuration's patches, played by timidity) from a MIDI file written here, so
// the recordings come from a Debian package and are not kept in the tree. Reverb and chorus
// are off (chorus would detune the notes).
namespace material {

// Two sound fonts whose guitars are recordings of their own (fluid-soundfont-gm and
// timgm6mb-soundfont).
inline constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
inline constexpr const char* kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Sound fonts and patch sets the tests do not use, for the bench's wider material:
// musescore-general-soundfont-small, csound-soundfont, fluidr3mono-gm-soundfont (FluidR3's
// samples, mono and lossy) through fluidsynth; freepats and FluidR3 through timidity.
inline constexpr const char* kMuseScoreGeneral = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
inline constexpr const char* kCsoundGm = "/usr/share/sounds/sf2/sf_GMbank.sf2";
inline constexpr const char* kFluidR3Mono = "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3";
inline constexpr const char* kFreepatsTimidity = "/etc/timidity/freepats.cfg";
inline constexpr const char* kFluidR3Timidity = "/etc/timidity/fluidr3_gm.cfg";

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
// exact cents played. program is the General MIDI program, 0-based (24 nylon, 25 steel, 32
// acoustic bass). A soundFont ending in .cfg is a timidity configuration, played by timidity.
RealTake RenderGuitar(const std::vector<int>& midiNotes, const std::vector<double>& bendCents,
                      int program, double noteSeconds = 3.0, double gapSeconds = 1.0,
                      double rateHz = 48000.0, const char* soundFont = kFluidR3,
                      int velocity = 100);

// The note's own pitch as it moves, found offline from all its partials at once: each
// partial is followed by complex demodulation in a Hann window of windowSeconds centred on
// the time, its own median over the settled span taken away (that leaves out a stiff
// string's stretch), and the median over the partials is the movement they share, so a
// partial that beats with another does not move it. Readings are every stepSeconds, timed
// at the end of their window as a streaming method's are, and scaled to hz, which names
// the note (its partials are sought near multiples of it). No method that follows the
// string can hold a band around the note's settled pitch earlier than this track does:
// it bounds what any tuner can reach on the recording.
std::vector<pitch::Reading> OwnPitchTrack(std::span<const float> samples, double rateHz,
                                          double onsetSeconds, double hz, double settledFromSeconds,
                                          double settledToSeconds, double endSeconds,
                                          double windowSeconds = 0.2, double stepSeconds = 0.02);

// Whether the renderer and the sound font are installed (tools/setup.sh installs them).
bool CanRenderGuitar(const char* soundFont = kFluidR3);

}  // namespace material
