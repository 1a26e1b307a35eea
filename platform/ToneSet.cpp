/*
 * Turns a ToneSet into six named, titled render jobs and hands them to WriteTones, which does the
 * checking, rendering and writing; the two WriteToneSet overloads differ only in whether the
 * folder is still to be opened.
 */
#include "platform/ToneSet.h"

#include <cstdio>
#include <vector>

#include "core/PluckedString.h"
#include "platform/ToneWriter.h"

namespace {

std::vector<ToneFile> ToneFiles(const ToneSet& set) {
    std::vector<ToneFile> files;
    for (int string = 1; string <= 6; ++string) {
        // Notes starts at string 6 while the file names start at string 1, so string 1 takes
        // Notes[5] and name 0.
        const int note = set.Notes[static_cast<std::size_t>(6 - string)];
        const double hz = Pitch::Frequency(note, set.A4Hz);
        char title[128];
        // A long TuningLabel is cut to fit the buffer, terminator included.
        std::snprintf(title, sizeof title, "String %d %s %.4f Hz (A4 %.4g Hz, %s)", string,
                      Pitch::NoteName(note).c_str(), hz, set.A4Hz, set.TuningLabel.c_str());
        const PluckedString pluck{hz, set.LengthSeconds, set.SampleRate};
        // Captured by value, since WriteTones renders after this loop's locals are gone; samples
        // exist for one tone at a time.
        files.push_back({kToneFileNames[static_cast<std::size_t>(string - 1)], title,
                         [pluck] { return Render(pluck); }});
    }
    return files;
}

}  // namespace

std::vector<std::string> ToneSetNames() {
    return {kToneFileNames.begin(), kToneFileNames.end()};
}

ToneWriteError WriteToneSet(const WaveEncoder& encoder, const std::string& dir, const ToneSet& set,
                            bool force) {
    return WriteTones(encoder, dir, ToneFiles(set), set.SampleRate, set.Bits, force);
}

ToneWriteError WriteToneSet(const WaveEncoder& encoder, const ToneFolder& folder,
                            const ToneSet& set, bool force) {
    return WriteTones(encoder, folder, ToneFiles(set), set.SampleRate, set.Bits, force);
}
