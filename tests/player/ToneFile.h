#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

// Test tones written with libsndfile: a rising sweep, so that any stretch of it lines up
// with the file in one place only. It starts and stops at full amplitude, so its first and
// last samples are easy to find in a recording.
struct ToneSpec {
    int Rate = 48000;
    int Channels = 1;
    int Format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    double Seconds = 1.0;
    double Amplitude = 0.5;
};

// The sweep's value at time t seconds of a tone that lasts seconds.
double ToneSample(double t, double seconds, double amplitude);

// Writes the tone to path; false if libsndfile refused.
bool WriteTone(const std::string& path, const ToneSpec& spec);

// The file's first channel as libsndfile decodes it.
std::vector<float> ReadFirstChannel(const std::string& path);
