#pragma once

#include <string>

#include "Pitch.h"

// Six reference tones as the tuner plays them: one plucked string per note.
struct ToneSet {
    Pitch::Tuning Notes{};  // string 6 first
    double A4Hz = 440.0;
    std::string TuningLabel;  // how the notes were chosen, for the file titles
    double LengthSeconds = 4.0;
    int SampleRate = 48000;
    int Bits = 16;
};

// Renders the six tones and writes them into dir as 1st.wav .. 6th.wav, all or none (see
// WriteTones). Returns an empty string on success, else a Russian message.
std::string WriteToneSet(const std::string& dir, const ToneSet& set, bool force);
