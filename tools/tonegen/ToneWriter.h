#pragma once

#include <array>
#include <string>
#include <vector>

// The names the tuner opens, string 1 first.
extern const std::array<const char*, 6> kToneFileNames;

// Written into every file's software string; a file that carries it may be replaced freely.
extern const char* const kSoftwareMark;

struct ToneFile {
    std::string Name;   // bare file name, e.g. "1st.wav"
    std::string Title;  // stored in the file: string, note and frequency
    std::vector<double> Samples;
};

// Writes all files into dir or none of them. Each is written to a temporary file in dir and
// renamed into place only after every one was written completely, so a failure leaves the
// folder as it was. Files of these names that lack kSoftwareMark are refused unless force.
// Returns an empty string on success, else a Russian message naming the file and the cause.
std::string WriteTones(const std::string& dir, const std::vector<ToneFile>& files, int sampleRate,
                       int bits, bool force);
