#pragma once

#include <vector>

// A plucked steel string built from its partials. Each partial is an exponentially decaying
// sine whose phase is computed from the sample time, never accumulated, so the fundamental
// sounds at exactly the frequency asked for. The higher partials are a little sharp, as
// the stiffness of a steel string makes them, and die away sooner the higher they are.
struct PluckedString {
    double FrequencyHz = 0;
    double LengthSeconds = 4.0;
    int SampleRate = 48000;
};

// Samples in [-1, 1] with the peak at -3 dBFS, rising from 0 and fading to exact 0 at the end.
std::vector<double> Render(const PluckedString& string);
