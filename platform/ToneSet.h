#pragma once

#include <string>
#include <vector>

#include "core/Pitch.h"
#include "core/ToneWriteError.h"
#include "core/WaveEncoder.h"
#include "platform/ToneFolder.h"

// Six reference tones as the tuner plays them: one plucked string per note.
struct ToneSet {
    Pitch::Tuning Notes{};  // string 6 first
    double A4Hz = 440.0;
    std::string TuningLabel;  // how the notes were chosen, for the file titles
    double LengthSeconds = 4.0;
    int SampleRate = 48000;
    int Bits = 16;
};

// Renders the six tones one at a time and writes them into dir as 1st.wav .. 6th.wav
// through encoder, all or none, never replacing a file this tool did not write unless force
// (see WriteTones). Blocks for as long as rendering and writing take (seconds at the
// largest settings), so a program with a window calls it from a worker thread; it keeps no
// state between calls and may run in several threads at once. Returns no fault on success,
// else the file and the cause.
ToneWriteError WriteToneSet(const WaveEncoder& encoder, const std::string& dir, const ToneSet& set,
                            bool force);
// The same into a folder opened for ToneSetNames().
ToneWriteError WriteToneSet(const WaveEncoder& encoder, const ToneFolder& folder,
                            const ToneSet& set, bool force);
std::vector<std::string> ToneSetNames();
