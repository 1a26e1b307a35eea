// guitar-tuner-pitch --strum as a process: a drop D strum written as a wave file, read
// back string 1 first.

#include "Material.h"
#include "Notes.h"
#include "StrumFit.h"

#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

// Pitches the test sets itself are the truth: it mixes five strings into a file, runs the tool on
// it and compares the medians of the printed columns with them.
TEST(StrumTool, prints_each_string_of_the_tuning_string_1_first) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("strum-tool-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Drop D at A4 = 432 Hz, each string off by its own few cents, string 4 muted.
    const std::array<int, 6> midi = {38, 45, 50, 55, 59, 64};
    const std::array<double, 6> detune = {6.0, -4.0, 0.0, 9.0, -7.0, 3.0};
    // An index into midi, which runs from the lowest string up: 6 - 2 is string 4.
    const int muted = 2;
    std::array<double, 6> truth{};
    std::vector<float> mix(static_cast<std::size_t>(2.5 * kRate), 0.0f);
    for (std::size_t i = 0; i < midi.size(); ++i) {
        material::String s;
        // The expected pitch includes the detune: note 45 is 108 Hz at this A4, and 4 cents flat
        // makes it 107.75 Hz.
        s.F1Hz = truth[i] = pitch::NoteHz(midi[i], 432.0) * std::exp2(detune[i] / 1200.0);
        s.Inharmonicity = 6e-5;
        s.DecaySeconds = 2.0;
        s.Peak = 0.12;
        if (static_cast<int>(i) != muted) {
            material::Mix(mix,
                          material::Render(s, kRate, 2.5, 0.3 + 0.02 * static_cast<double>(i),
                                           static_cast<std::uint32_t>(7 + i)),
                          0.0);
        }
    }
    const std::string wave = (dir / "strum.wav").string();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(wave.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // The count is in frames, which equals the number of samples only because the file is mono.
    sf_writef_float(file, mix.data(), static_cast<sf_count_t>(mix.size()));
    // Closing completes the file, so it has to come before the tool is started.
    sf_close(file);

    ChildProcess::Options options;
    options.Log = (dir / "out.log").string();
    // The parsing below expects a decimal point, which this locale uses.
    options.Env = {"LC_ALL=C.UTF-8"};
    ChildProcess child({PITCH_TOOL, "--strum", wave, "--tuning", "drop-d", "--a4", "432"}, options);
    const auto code = child.Wait(std::chrono::seconds(60));
    // Stops here when there is no exit code, since the next line dereferences it.
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    std::ifstream log(options.Log);
    std::array<std::vector<double>, 6> settled;  // string 1 first
    std::array<int, 6> nans{};
    int lines = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        double t = 0.0;
        ASSERT_TRUE(fields >> t) << line;
        // Read as words because stream extraction into a double does not accept "nan".
        std::array<std::string, 6> words;
        for (std::string& w : words) {
            ASSERT_TRUE(fields >> w) << line;
        }
        std::string more;
        EXPECT_FALSE(fields >> more) << line;
        ++lines;
        // Only the middle second is judged, away from the attacks and the end of the file; the
        // line count above still takes in every line.
        if (t < 1.0 || t > 2.0) {
            continue;
        }
        for (std::size_t k = 0; k < 6; ++k) {
            if (words[k] == "nan") {
                ++nans[k];
            } else {
                settled[k].push_back(std::stod(words[k]));
            }
        }
    }
    EXPECT_GT(lines, 40);
    for (std::size_t k = 0; k < 6; ++k) {
        // For k = 3, string 4, this gives 2, the muted one.
        const std::size_t i = 5 - k;  // string k + 1 is the tuning's note 6 - k
        SCOPED_TRACE("string " + std::to_string(k + 1));
        if (static_cast<int>(i) == muted) {
            // A single number printed for the silent string within that second fails the test.
            EXPECT_TRUE(settled[k].empty());
            continue;
        }
        ASSERT_FALSE(settled[k].empty());
        // The median lets a few stray readings pass while holding the column to 0.3 cents.
        EXPECT_NEAR(pitch::CentsFrom(pitch::strum::MedianOf(settled[k]), truth[i]), 0.0, 0.3);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
