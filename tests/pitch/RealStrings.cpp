/*
 * Makes recordings of sampled guitar notes: it composes a one-track MIDI file, has fluidsynth
 * render it with a sound font, and reads the wave file back mixed down to mono. The loop that
 * writes each note also records its onset and nominal frequency from the same rounded values, so
 * the take carries its own truth. When rendering fails, Error is set and Samples stays empty, so
 * callers look at Error first.
 */
#include "RealStrings.h"

#include "Notes.h"

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace material {

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr int kTicksPerQuarter = 480;
// Two quarters a second of 480 ticks each. The track sets no tempo, so the default holds; this
// must change along with kTicksPerQuarter.
constexpr double kTicksPerSecond = 960.0;  // at the default 120 beats a minute
constexpr int kBendCentre = 8192;
constexpr double kBendRangeCents = 200.0;

// MIDI files store numbers with the highest byte first: 480 in two bytes is 01 e0.
void Append(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// Seven bits go in each byte, highest first, and all bytes but the last carry the top bit: 960
// becomes 87 40.
void AppendDelta(std::string& out, std::uint32_t ticks) {
    std::string bytes(1, static_cast<char>(ticks & 0x7f));
    while (ticks >>= 7) {
        bytes.insert(bytes.begin(), static_cast<char>((ticks & 0x7f) | 0x80));
    }
    out += bytes;
}

}  // namespace

bool CanRenderGuitar() {
    return std::filesystem::exists(kSoundFont) &&
           std::system("command -v fluidsynth >/dev/null 2>&1") == 0;
}

RealTake RenderGuitar(const std::vector<int>& midiNotes, const std::vector<double>& bendCents,
                      int program, double noteSeconds, double gapSeconds, double rateHz) {
    RealTake take;
    take.RateHz = rateHz;
    take.NoteSeconds = noteSeconds;
    std::string track;
    AppendDelta(track, 0);
    track += static_cast<char>(0xc0);
    track += static_cast<char>(program);
    const auto noteTicks = static_cast<std::uint32_t>(noteSeconds * kTicksPerSecond);
    const auto gapTicks = static_cast<std::uint32_t>(gapSeconds * kTicksPerSecond);
    double at = 0.0;
    for (const int midi : midiNotes) {
        for (const double cents : bendCents) {
            // The wheel has 14 bits, 0 to 16383, so bends run from -200 to just under 200 cents.
            // For -20 cents the offset is -819.2, rounded to -819, and the wheel is 7373.
            const int wheel =
                kBendCentre + static_cast<int>(std::lround(cents / kBendRangeCents * kBendCentre));
            // Every event needs a time step before it, even zero. The bend comes before the note
            // at the same tick, so the note starts already detuned.
            AppendDelta(track, 0);
            track += static_cast<char>(0xe0);
            track += static_cast<char>(wheel & 0x7f);
            track += static_cast<char>((wheel >> 7) & 0x7f);
            AppendDelta(track, 0);
            track += static_cast<char>(0x90);
            track += static_cast<char>(midi);
            track += static_cast<char>(100);
            AppendDelta(track, noteTicks);
            track += static_cast<char>(0x80);
            track += static_cast<char>(midi);
            track += static_cast<char>(0);
            // The gap lets the release die before the next note.
            AppendDelta(track, gapTicks);
            track += static_cast<char>(0xb0);
            track += static_cast<char>(123);  // all notes off
            track += static_cast<char>(0);
            RealNote note;
            note.Midi = midi;
            // Worked back from the rounded wheel, so the truth is what was sent: -19.995 for an
            // asked -20.
            note.BendCents = (wheel - kBendCentre) * kBendRangeCents / kBendCentre;
            note.OnsetSeconds = at;
            note.NominalHz = pitch::NoteHz(midi) * std::exp2(note.BendCents / 1200.0);
            take.Notes.push_back(note);
            // Counted in whole ticks as in the file; adding the asked seconds would let the onsets
            // drift from the sound.
            at += static_cast<double>(noteTicks + gapTicks) / kTicksPerSecond;
        }
    }
    AppendDelta(track, 0);
    track += "\xff\x2f";
    // Appended apart because a string literal would end at the zero byte, which is the length of
    // the end-of-track event.
    track += '\0';
    std::string midiFile = "MThd";
    Append(midiFile, 6, 4);
    Append(midiFile, 0, 2);
    Append(midiFile, 1, 2);
    Append(midiFile, kTicksPerQuarter, 2);
    midiFile += "MTrk";
    // The chunk states its length up front, so the track has to be complete by now.
    Append(midiFile, static_cast<std::uint32_t>(track.size()), 4);
    midiFile += track;

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pitch-guitar-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string mid = (dir / "take.mid").string();
    const std::string wav = (dir / "take.wav").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // fluidsynth opens it.
    std::ofstream(mid, std::ios::binary) << midiFile;
    // Reverb and chorus are switched off, since both would blur the pitch being measured.
    const std::string command = "fluidsynth -ni -q -R 0 -C 0 -g 0.5 -r " +
                                std::to_string(static_cast<int>(rateHz)) + " -F '" + wav + "' '" +
                                kSoundFont + "' '" + mid + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    SF_INFO info{};
    SNDFILE* file = status == 0 ? sf_open(wav.c_str(), SFM_READ, &info) : nullptr;
    if (!file) {
        take.Error = "fluidsynth did not render " + mid;
        std::filesystem::remove_all(dir);
        return take;
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::filesystem::remove_all(dir);
    take.Samples.resize(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < take.Samples.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < info.channels; ++c) {
            sum +=
                frames[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
        }
        // The mean of the channels, not the sum, so the mix cannot exceed the loudest channel.
        take.Samples[i] = sum / static_cast<float>(info.channels);
    }
    return take;
}

}  // namespace material
