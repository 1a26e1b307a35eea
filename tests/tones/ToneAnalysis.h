#pragma once

#include <string>
#include <vector>

// Measuring the written tones, deliberately sharing nothing with how they are made.

struct Tone {
    std::vector<double> Samples;  // in [-1, 1)
    int SampleRate = 0;
    int Channels = 0;
    int Format = 0;  // libsndfile's SF_FORMAT_* bits
    std::string Software;
};

// Reads a whole file; throws std::runtime_error naming the file when it cannot.
Tone ReadTone(const std::string& path);

// The fundamental's frequency from the slope of its phase: the tone is demodulated at
// guessHz in overlapping Blackman-Harris windows of 0.1 s, and a line is fitted to the
// unwrapped phases, weighted by the energy of each window. guessHz must lie within 40 Hz of
// the partial and 40 Hz from any other. Only the part from fromS to toS is used.
double PhaseSlopeFrequency(const std::vector<double>& samples, int sampleRate, double guessHz,
                           double fromS, double toS);

// Amplitude of the component near hz in a Blackman-Harris window of windowS centred at atS,
// scaled so that a steady sine of amplitude a gives a. The window passes 4 / windowS Hz
// either side of hz.
double ComponentLevel(const std::vector<double>& samples, int sampleRate, double hz, double atS,
                      double windowS = 0.1);

// Cents from reference to measured.
double Cents(double measuredHz, double referenceHz);
