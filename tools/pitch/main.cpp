// guitar-tuner-pitch FILE.wav [--a4 HZ] [--tuning NAME]: the listening tuner's engine on a
// wave file, one line per reading. The file goes through the same gate and reader as the
// tuner's own tones, so a hostile file is refused the same way.

#include "Notes.h"
#include "PitchTracker.h"
#include "StrumReader.h"
#include "core/Pitch.h"
#include "core/Tunings.h"

#include "audio/DeviceError.h"
#include "audio/WaveFile.h"
#include "ui/texts/DeviceErrors.h"

#include <QString>

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kToolName = PITCH_EXECUTABLE;
// Inclusive limits for --a4. The refusal message and the help text spell out 400 and 480 as
// literals, so a new limit has to be changed in all three places.
constexpr double kLowestA4Hz = 400.0;
constexpr double kHighestA4Hz = 480.0;
// Frames asked for in one read. A frame holds one sample per channel, so the read buffer in main
// is this number times the channel count.
constexpr std::int64_t kBlockFrames = 4096;

// What the command line asked for, with the defaults already in place, so Parse writes only what
// the user named.
struct Options {
    std::string FileName;
    double A4Hz = pitch::kStandardA4Hz;
    // The lookup result is dereferenced without a test, so the tuning table has to keep an entry
    // called "standard".
    Pitch::Tuning Tuning = *Pitch::FindTuning("standard");
    // When this is set, Tuning still holds whatever it held before. Code that wants the expected
    // strings must look at this flag first, as main does.
    bool Chromatic = false;  // --tuning none: no strings expected
    bool Help = false;
    bool Strum = false;  // every string of the tuning at once
};

// Options, or the one message that says what is wrong with them.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& options) {
    // One pass from left to right. A repeated option overwrites its earlier value, while a second
    // file name is refused.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string* {
            // Takes the next word as the value and moves i past it, so the loop does not read it
            // again as an option. The word is taken whatever it looks like. At the end of the
            // arguments the result is null, and the messages below then quote an empty string.
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
        } else if (arg == "--strum") {
            options.Strum = true;
        } else if (arg == "--a4") {
            const std::string* text = value();
            const auto hz = text ? core::ParseNumber(*text) : std::nullopt;
            if (!hz || *hz < kLowestA4Hz || *hz > kHighestA4Hz) {
                return "--a4 «" + (text ? *text : std::string()) +
                       "»: нужна частота ля первой октавы от 400 до 480 Гц";
            }
            options.A4Hz = *hz;
        } else if (arg == "--tuning") {
            const std::string* text = value();
            // Assigned on each --tuning rather than only switched on, so the last one decides:
            // "--tuning none --tuning standard" ends with false and strings expected.
            options.Chromatic = text && *text == "none";
            const auto tuning = text ? Pitch::FindTuning(*text) : std::nullopt;
            // "none" is no entry the table has to know, so the lookup result is ignored and the
            // loop goes on before the test for an unknown name.
            if (options.Chromatic) {
                continue;
            }
            if (!tuning) {
                std::string known;
                for (const auto& named : Pitch::NamedTunings()) {
                    known += (known.empty() ? "" : ", ") + std::string(named.Name);
                }
                return "--tuning «" + (text ? *text : std::string()) +
                       "»: неизвестный строй; известны: " + known + ", none";
            }
            options.Tuning = *tuning;
        } else if (arg.starts_with("-") && arg != "-") {
            // A lone "-" does not count as an option and falls through to be taken as the file
            // name.
            return "неизвестный параметр «" + arg + "»";
        } else if (!options.FileName.empty()) {
            return "нужен один файл, а названо два: «" + options.FileName + "» и «" + arg + "»";
        } else {
            options.FileName = arg;
        }
    }
    // Help needs no file. It does not end the parsing early either: a bad option beside --help is
    // still reported.
    if (!options.Help && options.FileName.empty()) {
        return "не назван файл WAV";
    }
    // Tested after the loop because the two options may come in either order.
    if (options.Strum && options.Chromatic) {
        return "--strum читает струны строя: с --tuning none их нет";
    }
    // An empty result means success here; a string is the refusal to print.
    return std::nullopt;
}

void PrintHelp() {
    // The format takes the tool's name three times. A literal percent sign added to this text
    // would have to be doubled.
    std::printf(
        "%s — высота звука струны в записи WAV, как её слышит настройщик гитары.\n"
        "%s — the pitch of a string in a WAV recording, as the guitar tuner hears it.\n"
        "\n"
        "Использование / usage: %s ФАЙЛ.wav [параметры / options]\n"
        "\n"
        "  --a4 ГЦ          частота ля первой октавы для нот и центов, от 400 до 480;\n"
        "                   по умолчанию 440 / reference A4 in Hz; default 440\n"
        "  --tuning СТРОЙ   ожидаемые струны, решают спор октав; по умолчанию standard\n"
        "                   the strings to expect, to settle octaves; default standard;\n"
        "                   none: любая нота / any note (chromatic)\n"
        "  --strum          все струны строя сразу, по одному удару по открытым струнам\n"
        "                   every string of the tuning at once, from a strum\n"
        "  --help           эта справка / this help\n"
        "\n"
        "Одна строка на отсчёт (каждые 43 мс): время в секундах, частота в герцах,\n"
        "ближайшая нота и отклонение в центах; «nan», когда уверенного отсчёта нет.\n"
        "One line per reading: t_s freq_hz note cents, or t_s nan.\n"
        "С --strum: время и частоты струн с 1-й по 6-ю, «nan» для не слышной струны.\n"
        "With --strum: t_s f1 f2 f3 f4 f5 f6, strings 1 (high E) to 6, nan where not heard.\n",
        kToolName, kToolName, kToolName);
}

}  // namespace

int main(int argc, char** argv) {
    // System error texts in the user's language; numbers stay in the C locale.
    std::setlocale(LC_MESSAGES, "");
    Options options;
    if (const auto error = Parse(std::vector<std::string>(argv + 1, argv + argc), options)) {
        std::fprintf(stderr, "%s: %s\nСправка: %s --help\n", kToolName, error->c_str(), kToolName);
        // Exit code 2 stands for wrong parameters, 1 for a file that could not be processed or
        // output that could not be written.
        return 2;
    }
    if (options.Help) {
        PrintHelp();
        return 0;
    }
    // The tuner's own text for a missing file speaks of its six tones; this tool has one.
    if (struct stat info{}; ::stat(options.FileName.c_str(), &info) != 0 && errno == ENOENT) {
        // Only a missing file is answered here. Other failures of stat, such as a folder without
        // access, go on to the WaveFile constructor below.
        std::fprintf(stderr, "%s: файл «%s» не найден\n", kToolName, options.FileName.c_str());
        return 1;
    }
    try {
        WaveFile file(QString::fromLocal8Bit(options.FileName.c_str()));
        std::vector<double> targets;
        // Fills targets in the tuning's own order, string 6 first. For --tuning none the loop ends
        // at once and targets stays empty.
        for (const int note : options.Tuning) {
            if (options.Chromatic) {
                break;
            }
            targets.push_back(Pitch::Frequency(note, options.A4Hz));
        }
        pitch::PitchTracker tracker(file.SampleRate(), targets);
        // Made only when asked for: it takes a tuning's strings, which --tuning none has not.
        std::optional<pitch::StrumReader> strum;
        if (options.Strum) {
            strum.emplace(file.SampleRate(), targets);
        }
        // Prints the time and one column per string, with "nan" for a string not heard, so the
        // number of columns stays the same on every line. Strings run from 6 to 1 in targets,
        // hence the walk backwards: with six of them i goes 5, 4 … 0.
        const auto printStrum = [&](const pitch::StrumReading& r) {
            std::printf("%.3f", r.TimeSeconds);
            for (std::size_t i = targets.size(); i-- > 0;) {  // string 1 first
                if (r.Strings[i].HasPitch()) {
                    std::printf(" %.4f", r.Strings[i].FrequencyHz);
                } else {
                    std::printf(" nan");
                }
            }
            std::printf("\n");
        };
        const auto channels = static_cast<std::size_t>(file.Channels());
        std::vector<float> frames(static_cast<std::size_t>(kBlockFrames) * channels);
        std::vector<float> mono(static_cast<std::size_t>(kBlockFrames));
        const auto print = [&](const pitch::Reading& r) {
            if (!r.HasPitch()) {
                std::printf("%.3f nan\n", r.TimeSeconds);
                return;
            }
            const pitch::NearestNote note = pitch::NearestNoteOf(r.FrequencyHz, options.A4Hz);
            // The plus flag keeps the sign of the cents visible on both sides of the note: 3.93
            // prints as +3.93.
            std::printf("%.3f %.4f %s %+.2f\n", r.TimeSeconds, r.FrequencyHz,
                        pitch::NoteName(note.Midi).c_str(), note.Cents);
        };
        for (;;) {
            const std::int64_t got = file.Read(frames.data(), kBlockFrames);
            if (got <= 0) {
                break;
            }
            // Mixes the interleaved channels down to one. With two channels, frame 3 is samples 6
            // and 7. The sum is divided by the channel count to keep the level: 0.8 in both
            // channels gives 0.8, not 1.6.
            for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
                float sum = 0.0f;
                for (std::size_t c = 0; c < channels; ++c) {
                    sum += frames[i * channels + c];
                }
                mono[i] = sum / static_cast<float>(channels);
            }
            // Only the frames just read are passed on; after a short read the rest of mono still
            // holds the previous block.
            const std::span<const float> block(mono.data(), static_cast<std::size_t>(got));
            if (options.Strum) {
                // strum has a value here because it was made under the same condition before the
                // loop.
                strum->Push(block, printStrum);
            } else {
                tracker.Push(block, print);
            }
        }
    } catch (const DeviceError& error) {
        // The temporary byte array lives until the end of the full call, so the pointer into it
        // stays valid while fprintf reads it.
        std::fprintf(stderr, "%s: %s\n", kToolName,
                     DeviceErrors::Text(error.Failure()).toUtf8().constData());
        return 1;
    } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "%s: «%s»: частота дискретизации вне 8000 .. 384000 Гц\n", kToolName,
                     options.FileName.c_str());
        return 1;
    }
    // Standard output may be buffered, so a write failure can first show at this flush. It then
    // turns the exit code into 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
