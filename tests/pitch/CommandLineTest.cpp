/*
 * Runs the built pitch tool as a child process and checks what a user would see: exit status and
 * printed lines. The fixture gives each test its own directory; WriteWave puts rendered sound
 * there, Start runs the tool with its output sent to a log there and hands the log back line by
 * line. The sound comes from material::Render, so the frequency the tool must print is known
 * exactly. No state passes between tests, and within a test a new Start replaces the log of the
 * one before.
 */
#include "Material.h"
#include "Notes.h"

#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ToolRun {
    // Stays -1 when the wait ends without an exit status, so such a run fails a comparison with 0,
    // 1 or 2.
    int ExitCode = -1;
    std::vector<std::string> Lines;  // standard output and error together
};

class PitchTool : public testing::Test {
protected:
    // The process id and test name in the path keep test programs running side by side apart. The
    // directory is emptied first because a process that died before TearDown may have left one
    // under a reused id.
    void SetUp() override {
        FDir = std::filesystem::temp_directory_path() /
               ("pitch-tool-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    std::string PathOf(const std::string& name) const { return (FDir / name).string(); }

    // Takes interleaved samples, so the vector's size over channels is the number of frames:
    // 192000 floats in two channels are 96000 frames. A failed open is reported with EXPECT, since
    // ASSERT cannot be used in a function that returns a value; the path is returned even then.
    std::string WriteWave(const std::string& name, const std::vector<float>& frames, int rate,
                          int channels, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_24) const {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        const std::string path = PathOf(name);
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (file) {
            sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size()) / channels);
            sf_close(file);
        }
        return path;
    }

    // Runs the tool to its end and collects its output. The old log is removed first, so lines
    // from an earlier run in the same test cannot be taken for this one's. The UTF-8 locale
    // matters because the expected messages hold non-ASCII text.
    ToolRun Start(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {PITCH_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess::Options options;
        options.Log = PathOf("out.log");
        std::filesystem::remove(options.Log);
        options.Env = {"LC_ALL=C.UTF-8"};
        ChildProcess child(argv, options);
        ToolRun run;
        if (const auto code = child.Wait(std::chrono::seconds(60))) {
            run.ExitCode = *code;
        }
        std::ifstream log(options.Log);
        for (std::string line; std::getline(log, line);) {
            run.Lines.push_back(line);
        }
        return run;
    }

    std::filesystem::path FDir;
};

// F1Hz is the frequency of partial 1 itself, so hz is what the tool should print even though the
// upper partials are stretched.
material::String Pluck(double hz) {
    material::String s;
    s.F1Hz = hz;
    s.Inharmonicity = 1e-4;
    s.DecaySeconds = 2.0;
    return s;
}

// One line per reading, "t_s freq_hz note cents" or "t_s nan", for every channel count and
// common rate; the reading is the one the engine makes.
TEST_F(PitchTool, PrintsTheEnginesReadingsWithNoteAndCents) {
    struct Row {
        int Rate;
        int Channels;
        double A4Hz;
        const char* Note;
        double Cents;  // of the string's partial 1 against that A4
    };
    // A2 a little sharp: 110 Hz * 2^(7/1200), read against 440 and against 432 Hz.
    const double hz = 110.0 * std::exp2(7.0 / 1200.0);
    // Against A4 = 432 Hz the same string reads sharper by 1200 log2(440 / 432) = 31.7667 cents,
    // so the last row expects 38.7667 and still the name A2.
    for (const Row& row : {Row{48000, 1, 440.0, "A2", 7.0}, Row{44100, 2, 440.0, "A2", 7.0},
                           Row{96000, 1, 432.0, "A2", 7.0 + 31.7667}}) {
        const std::vector<float> mono = material::Render(Pluck(hz), row.Rate, 2.0, 0.2, 5);
        std::vector<float> frames;
        for (const float v : mono) {
            for (int c = 0; c < row.Channels; ++c) {
                // The second channel is the same sound at half the level, so the expected pitch
                // does not depend on how the channels are weighted.
                frames.push_back(c == 0 ? v : 0.5f * v);
            }
        }
        const std::string path = WriteWave("a.wav", frames, row.Rate, row.Channels);
        const ToolRun run = Start({path, "--a4", std::to_string(row.A4Hz)});
        ASSERT_EQ(run.ExitCode, 0) << (run.Lines.empty() ? "" : run.Lines[0]);
        // Two seconds at one reading per 0.0427 s give about 46.8 lines; the margin accepts 45 to
        // 48.
        ASSERT_NEAR(static_cast<double>(run.Lines.size()), 2.0 / 0.0427, 2.0);
        int pitched = 0;
        for (const std::string& line : run.Lines) {
            std::istringstream in(line);
            double t = 0.0;
            std::string frequency, note;
            double cents = 0.0;
            in >> t >> frequency;
            ASSERT_FALSE(in.fail()) << line;
            if (frequency == "nan") {
                // Reading the word up to the end of the line sets eof, so this fails if anything,
                // even a space, follows "nan".
                EXPECT_TRUE(in.eof()) << line;
                continue;
            }
            in >> note >> cents;
            ASSERT_FALSE(in.fail()) << line;
            ++pitched;
            EXPECT_EQ(note, row.Note) << line;
            // The sound starts at 0.2 s, so exact figures are asked only from 0.4 s after the
            // pluck; before that a pitched line need only name the right note.
            if (t > 0.6) {
                EXPECT_NEAR(std::stod(frequency), hz, 0.01) << line;
                EXPECT_NEAR(cents, row.Cents, 0.02) << line;
            }
        }
        // About 42 readings fall after the onset, so a few may be "nan" but a tool that mostly
        // stays silent fails.
        EXPECT_GT(pitched, 35) << row.Rate;
    }
}

// --tuning none expects no strings: a bass's E1 and a first string's harmonic at E6 read as
// themselves.
TEST_F(PitchTool, ReadsAnyNoteWithTuningNone) {
    for (const auto& [midi, name] : {std::pair{28, "E1"}, std::pair{88, "E6"}}) {
        const std::vector<float> mono =
            material::Render(Pluck(pitch::NoteHz(midi)), 48000, 2.0, 0.2, 5);
        const ToolRun run = Start({WriteWave("a.wav", mono, 48000, 1), "--tuning", "none"});
        ASSERT_EQ(run.ExitCode, 0) << (run.Lines.empty() ? "" : run.Lines[0]);
        int named = 0;
        for (const std::string& line : run.Lines) {
            // The spaces on both sides make the name match as a whole field and not as part of a
            // longer one. The comparison adds 1 or 0 to the count.
            named += line.find(std::string(" ") + name + " ") != std::string::npos;
            EXPECT_TRUE(line.ends_with("nan") ||
                        line.find(std::string(" ") + name + " ") != std::string::npos)
                << line;
        }
        EXPECT_GT(named, 30) << name;
    }
}

// A bad command line or a bad file: exit status 2 or 1 and one message naming the cause.
TEST_F(PitchTool, RefusesBadInputWithOneMessage) {
    // A valid file, so the rows that use it can fail only by their options or by the number of
    // files.
    const std::string good =
        WriteWave("good.wav", material::Render(Pluck(82.4), 48000, 0.5, 0.1, 1), 48000, 1);
    {
        // The unnamed stream closes at the end of its statement and cut at the end of the block,
        // so both files are complete on disk before the tool opens them.
        std::ofstream(PathOf("text.wav")) << "not a wave file at all\n";
        std::ofstream cut(PathOf("cut.wav"), std::ios::binary);
        // A RIFF header whose first chunk claims far more than the file holds.
        const unsigned char header[] = {'R', 'I', 'F', 'F', 36,  0,   0,    0,    'W',  'A',
                                        'V', 'E', 'f', 'm', 't', ' ', 0xff, 0xff, 0xff, 0x7f};
        cut.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    // Nothing writes to the pipe made next, so a plain blocking open for reading would hang until
    // the 60-second wait in Start runs out.
    std::filesystem::create_directory(PathOf("folder.wav"));
    ::mkfifo(PathOf("pipe.wav").c_str(), 0600);
    struct Row {
        std::vector<std::string> Args;
        int ExitCode;
        const char* Says;  // the message holds this
    };
    // Usage errors expect status 2 and file errors status 1. An option without its value is
    // expected to be quoted as an empty one, and the strum option is refused when there are no
    // strings to expect.
    const std::vector<Row> rows = {
        {{}, 2, "не назван файл"},
        {{good, "--a4", "300"}, 2, "--a4 «300»"},
        {{good, "--a4"}, 2, "--a4 «»"},
        {{good, "--tuning", "banjo"}, 2, "--tuning «banjo»"},
        {{good, "--loud"}, 2, "«--loud»"},
        {{good, "--strum", "--tuning", "none"}, 2, "--strum"},
        {{good, good}, 2, "нужен один файл"},
        {{PathOf("missing.wav")}, 1, "не найден"},
        {{PathOf("text.wav")}, 1, "не является звуковым файлом"},
        {{PathOf("cut.wav")}, 1, "cut.wav"},
        {{PathOf("folder.wav")}, 1, "папка"},
        {{PathOf("pipe.wav")}, 1, "pipe.wav"},
    };
    for (const Row& row : rows) {
        const ToolRun run = Start(row.Args);
        std::string args;
        for (const std::string& a : row.Args) {
            args += a + " ";
        }
        EXPECT_EQ(run.ExitCode, row.ExitCode) << args;
        // Stops the test here when nothing was printed, since the checks below index the first
        // line.
        ASSERT_FALSE(run.Lines.empty()) << args;
        EXPECT_NE(run.Lines[0].find(row.Says), std::string::npos) << args << ": " << run.Lines[0];
        EXPECT_EQ(run.Lines[0].rfind("guitar-tuner-pitch: ", 0), 0u) << run.Lines[0];
        // A usage error adds where help is; a bad file says only its cause.
        EXPECT_EQ(run.Lines.size(), row.ExitCode == 2 ? 2u : 1u) << args;
    }
}

// Joins the lines so that a name may stand on any of them. "nan" is not an option but the word
// printed for a reading without pitch, which the help must mention too.
TEST_F(PitchTool, HelpNamesEveryOption) {
    const ToolRun run = Start({"--help"});
    EXPECT_EQ(run.ExitCode, 0);
    std::string all;
    for (const std::string& line : run.Lines) {
        all += line + "\n";
    }
    for (const char* option : {"--a4", "--tuning", "--help", "nan"}) {
        EXPECT_NE(all.find(option), std::string::npos) << option;
    }
}

}  // namespace
