#include "audio/ParseGuard.h"
#include "audio/WaveReader.h"
#include "tests/audio/FileSeams.h"
#include "tests/audio/ProcessSeams.h"
#include "tests/player/ToneFile.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Long enough for any of these checks on a loaded machine; a reader that answers at all
// answers in microseconds.
constexpr auto kPatience = 10s;

struct Codec {
    const char* Case;
    int Format;
    int Rate = 48000;
};

void PrintTo(const Codec& row, std::ostream* out) {
    *out << row.Case;
}

class ReaderFixture : public ::testing::Test {
protected:
    ~ReaderFixture() override {
        FileSeams::ReleaseReads();
        FileSeams::FailReadsWith(0);
    }

    QString Tone(const ToneSpec& spec) {
        const std::string path = Folder.filePath(QStringLiteral("tone.wav")).toStdString();
        EXPECT_TRUE(WriteTone(path, spec));
        return QString::fromStdString(path);
    }

    // Takes frames until count were taken or the reader stops giving them.
    static std::vector<float> TakeFrames(WaveReader& reader, std::int64_t count) {
        std::vector<float> taken;
        std::vector<float> block(4096);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (static_cast<std::int64_t>(taken.size()) < count &&
               std::chrono::steady_clock::now() < deadline) {
            const std::int64_t got = reader.Take(
                block.data(),
                std::min<std::int64_t>(4096, count - static_cast<std::int64_t>(taken.size())));
            taken.insert(taken.end(), block.begin(), block.begin() + got);
            if (got == 0) {
                if (reader.AtEnd()) {
                    break;
                }
                std::this_thread::sleep_for(1ms);
            }
        }
        return taken;
    }

    QTemporaryDir Folder;
};

class StalledRewind : public ReaderFixture, public ::testing::WithParamInterface<Codec> {};

// The player takes frames under the sound server's main-loop lock, which the window's
// Position() also waits for: a rewind whose file stalls must leave the queue free to answer
// (empty) the whole time, and the tone starts again from its first frame once the file does.
TEST_P(StalledRewind, LeavesTheQueueAnsweringAndThenPlaysFromTheStart) {
    const ToneSpec spec{.Rate = GetParam().Rate, .Format = GetParam().Format, .Seconds = 0.3};
    WaveReader reader(Tone(spec), 2000);
    ASSERT_EQ(reader.WaitReady(std::chrono::steady_clock::now() + kPatience),
              WaveReader::Status::Ready);
    const std::int64_t frames = reader.Frames();
    const std::vector<float> first = TakeFrames(reader, frames);
    ASSERT_EQ(static_cast<std::int64_t>(first.size()), frames);
    ASSERT_TRUE(reader.AtEnd());

    FileSeams::StallReads();
    reader.Restart(0);
    ASSERT_TRUE(FileSeams::WaitUntilAReadStalls(kPatience));
    auto asked = std::async(std::launch::async, [&reader] {
        float block[64];
        const std::int64_t got = reader.Take(block, 16);
        return std::make_pair(got, reader.AtEnd());
    });
    const bool answered = asked.wait_for(kPatience) == std::future_status::ready;
    FileSeams::ReleaseReads();
    EXPECT_TRUE(answered) << "the queue waited for the stalled file";
    const auto [got, atEnd] = asked.get();
    EXPECT_EQ(got, 0) << "frames from before the rewind";
    EXPECT_FALSE(atEnd);

    const std::vector<float> again = TakeFrames(reader, frames);
    EXPECT_EQ(again, first);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, StalledRewind,
    ::testing::Values(
        // libsndfile seeks in PCM without reading; the stall then comes with the next read.
        Codec{"Pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        // Block codecs read the block they seek into.
        Codec{"ImaAdpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
        Codec{"MsAdpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
        Codec{"Gsm", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000}),
    [](const auto& row) { return std::string(row.param.Case); });

// A read that fails mid-file ends the tone and is logged with the system's words for the
// cause, formatted safely on the reader's own thread.
TEST_F(ReaderFixture, AReadThatFailsMidFileIsLoggedWithItsCauseFromTheReaderThread) {
    static QString logged;
    logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QStringLiteral("stopped at frame"))) {
                logged = text;
            }
        });
    WaveReader reader(Tone({.Seconds = 1.0}), 50);
    ASSERT_EQ(reader.WaitReady(std::chrono::steady_clock::now() + kPatience),
              WaveReader::Status::Ready);
    const std::int64_t frames = reader.Frames();
    FileSeams::FailReadsWith(EIO);
    const std::vector<float> taken = TakeFrames(reader, frames);
    qInstallMessageHandler(previous);

    EXPECT_TRUE(reader.AtEnd());
    EXPECT_LT(static_cast<std::int64_t>(taken.size()), frames);
    EXPECT_TRUE(logged.contains(QString::fromStdString(std::generic_category().message(EIO))))
        << logged.toStdString();
    EXPECT_EQ(FileSeams::StrerrorCallsOffTheMainThread(), 0);
}

// With no probe to be had, a file is refused, never parsed on the reader's thread, where one
// that loops libsndfile would spin for the rest of the program's life.
TEST_F(ReaderFixture, NoFileIsParsedWithoutAProbe) {
    const QString tone = Tone({.Seconds = 0.1});
    ParseGuard::EnsureStarted();
    const pid_t probe = ProcessSeams::TheProbe();
    ASSERT_GT(probe, 0);
    ProcessSeams::FailSpawns(true);
    ::kill(probe, SIGKILL);
    // Gone, its socket closed, before the reader asks it.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string state = "R";
    while (state != "Z" && std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(probe) + "/stat");
        std::string skip;
        if (!(stat >> skip >> skip >> state)) {
            state = "Z";
        }
        std::this_thread::sleep_for(5ms);
    }
    {
        WaveReader reader(tone, 50);
        EXPECT_EQ(reader.WaitReady(std::chrono::steady_clock::now() + kPatience),
                  WaveReader::Status::Failed);
        EXPECT_EQ(reader.Error().Fault, DeviceFault::CheckUnavailable);
    }
    ProcessSeams::FailSpawns(false);
    WaveReader reader(tone, 50);
    EXPECT_EQ(reader.WaitReady(std::chrono::steady_clock::now() + kPatience),
              WaveReader::Status::Ready);
}

// A floating-point file of the given width (4 or 8 bytes) holding these samples, mono at
// 48 kHz, written byte for byte: libsndfile would not write every one of them.
std::string FloatFile(int width, const std::vector<double>& samples) {
    const auto le = [](std::uint64_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>(value >> (8 * i)));
        }
        return out;
    };
    std::string data;
    for (const double sample : samples) {
        if (width == 4) {
            const auto narrow = static_cast<float>(sample);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &narrow, 4);
            data += le(bits, 4);
        } else {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &sample, 8);
            data += le(bits, 8);
        }
    }
    const auto w = static_cast<std::uint64_t>(width);
    const std::string fmt =
        le(3, 2) + le(1, 2) + le(48000, 4) + le(48000 * w, 4) + le(w, 2) + le(8 * w, 2);
    const std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(data.size(), 4) + data;
    return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

class FloatSamples : public ReaderFixture, public ::testing::WithParamInterface<int> {};

// What a floating-point file holds reaches the sound server finite and within full scale: not
// a number as silence, infinities and values past full scale as full scale, the rest as it is.
TEST_P(FloatSamples, ReachTheQueueFiniteAndWithinFullScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> held{0.5, nan, inf, -inf, 1e300, -1e300, 1.5, -2.0, -0.25, -nan};
    const std::vector<float> heard{0.5f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -0.25f, 0.0f};
    const std::string path = Folder.filePath(QStringLiteral("float.wav")).toStdString();
    std::ofstream(path, std::ios::binary) << FloatFile(GetParam(), held);
    WaveReader reader(QString::fromStdString(path), 2000);
    ASSERT_EQ(reader.WaitReady(std::chrono::steady_clock::now() + kPatience),
              WaveReader::Status::Ready);
    EXPECT_EQ(TakeFrames(reader, static_cast<std::int64_t>(held.size())), heard);
}

INSTANTIATE_TEST_SUITE_P(Widths, FloatSamples, ::testing::Values(4, 8),
                         [](const auto& row) { return row.param == 4 ? "Float32" : "Float64"; });

}  // namespace
