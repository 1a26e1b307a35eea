#pragma once

#include "core/ToneWriteError.h"
#include "core/WaveEncoder.h"
#include "platform/ToneFolder.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// The names the tuner opens, string 1 first.
extern const std::array<const char*, 6> kToneFileNames;

struct ToneFile {
    std::string Name;   // bare file name, e.g. "1st.wav"
    std::string Title;  // stored in the file: string, note and frequency
    // Makes the samples when the file is written, so only one tone is in memory at a time.
    std::function<std::vector<double>()> Render;
};

// Writes all files into dir or none of them, each encoded by encoder. Each is written to a
// temporary file in dir and renamed into place only after every one was written completely,
// so a failure leaves the folder as it was. What stands in the way is looked at first, and
// the run is refused at once when it is not a regular file (a FIFO, socket, device or
// folder; never opened), or, unless force, when it is a symbolic link or a file that lacks
// kSoftwareMark or cannot be read. A file that appears or changes while the tones are made
// is never replaced. A replaced file's permissions (and, for root, its owner) carry over;
// new files get 0666 less the umask. Temporary files left by a killed run are removed by
// the next run. Safe to call from any thread, also for the same folder at once.
// Returns no fault on success, else the file and the cause (ui/texts/ToneErrors words it).
ToneWriteError WriteTones(const WaveEncoder& encoder, const std::string& dir,
                          const std::vector<ToneFile>& files, int sampleRate, int bits, bool force);
// The same into a folder already opened (and locked) for these files' names.
ToneWriteError WriteTones(const WaveEncoder& encoder, const ToneFolder& folder,
                          const std::vector<ToneFile>& files, int sampleRate, int bits, bool force);
