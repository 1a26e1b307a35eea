// What a failed Open says, for each kind of bad file, and which wave variants open.
#include "tests/player/PlayerFixture.h"
#include "ui/texts/DeviceErrors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <QDir>

namespace {

using namespace std::chrono_literals;

// One row of the table of bad files. Case becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct BadFile {
    const char* Case;
    // Makes the file (or not) in the given folder and returns the name to open.
    std::function<QString(const std::string&)> Make;
    // The expected text for that name.
    std::function<QString(const QString&)> Text;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the row's
// raw bytes.
void PrintTo(const BadFile& row, std::ostream* out) {
    *out << row.Case;
}

class OpenErrors : public PlayerFixture, public ::testing::WithParamInterface<BadFile> {};

// Only joins the name to the folder; nothing is created, which is what the rows for missing files
// rely on.
QString Path(const std::string& folder, const std::string& name) {
    return QString::fromStdString(folder + "/" + name);
}

QString Bytes(const std::string& folder, const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its name is returned.
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    return Path(folder, name);
}

QString Tone(const std::string& folder, const std::string& name, const ToneSpec& spec) {
    EXPECT_TRUE(WriteTone(folder + "/" + name, spec));
    return Path(folder, name);
}

TEST_P(OpenErrors, NameTheFileAndTheCauseAndLeaveNothingOpen) {
    // A tone that plays while the bad file is tried must stop: Open closes first.
    Open(MakeTone("good.wav", {.Seconds = 5}));
    Player->Play();
    const QString name = GetParam().Make(Folder);
    Player->SetFileName(name);
    EXPECT_EQ(RaisedText([&] { Player->Open(); }), GetParam().Text(name));
    EXPECT_FALSE(Player->DeviceOpen());
    EXPECT_EQ(Player->FileName(), name);
    // This error shows that the good tone, started before the bad file was tried, is no longer
    // held either.
    EXPECT_EQ(RaisedText([&] { Player->Play(); }), QStringLiteral("No MCI device open"));
}

// The 44 bytes before the samples of a 16-bit mono 48 kHz wave file with dataSize bytes of them.
std::string WaveHeaderFor(std::uint32_t dataSize) {
    const auto le32 = [](std::uint32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        }
        return bytes;
    };
    return "RIFF" + le32(dataSize + 36) + "WAVEfmt " + le32(16) +
           std::string("\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0", 16) + "data" +
           le32(dataSize);
}

// The fixed seed gives the same 4000 bytes on every run, with unsigned arithmetic wrapping at
// 2^32. The top byte of the state is taken, as the low bits of such a generator repeat quickly.
// The first byte comes out as 0xD3, not the R of RIFF, which fits the expected NotWave.
std::string Garbage() {
    std::string bytes;
    unsigned state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    return bytes;
}

// A WAVE_FORMAT_EXTENSIBLE file, well formed, whose subformat GUID names no encoding known
// to libsndfile: not damaged, but an encoding that is not supported.
std::string UnknownSubformat() {
    return std::string(
               "RIFF\x50\0\0\0WAVEfmt \x28\0\0\0\xfe\xff\x01\0\x80\xbb\0\0\0\x77\x01\0"
               "\x02\0\x10\0\x16\0\x10\0\x04\0\0\0"
               "\x12\x34\x56\x78\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71"
               "data\x14\0\0\0",
               68) +
           std::string(20, '\0');
}

INSTANTIATE_TEST_SUITE_P(
    BadFiles, OpenErrors,
    ::testing::Values(
        BadFile{"Missing", [](const std::string& f) { return Path(f, "1st.wav"); },
                DeviceErrors::Missing},
        BadFile{"MissingFolder", [](const std::string& f) { return Path(f, "no/1st.wav"); },
                DeviceErrors::Missing},
        BadFile{"Folder",
                [](const std::string& f) {
                    std::filesystem::create_directory(f + "/2nd.wav");
                    return Path(f, "2nd.wav");
                },
                DeviceErrors::Folder},
        BadFile{"Empty", [](const std::string& f) { return Bytes(f, "3rd.wav", ""); },
                DeviceErrors::Empty},
        BadFile{"TruncatedHeader",
                [](const std::string& f) {
                    return Bytes(f, "4th.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
                },
                DeviceErrors::Damaged},
        BadFile{"Garbage", [](const std::string& f) { return Bytes(f, "5th.wav", Garbage()); },
                DeviceErrors::NotWave},
        BadFile{"TextNamedWav",
                [](const std::string& f) { return Bytes(f, "6th.wav", "Not a sound at all.\n"); },
                DeviceErrors::NotWave},
        BadFile{"AiffNamedWav",
                [](const std::string& f) {
                    return Tone(f, "aiff.wav",
                                {.Format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16, .Seconds = 0.1});
                },
                DeviceErrors::NotWave},
        BadFile{"FlacNamedWav",
                [](const std::string& f) {
                    return Tone(f, "flac.wav",
                                {.Format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16, .Seconds = 0.1});
                },
                DeviceErrors::NotWave},
        BadFile{"UnknownExtensibleSubformat",
                [](const std::string& f) { return Bytes(f, "2nd.wav", UnknownSubformat()); },
                DeviceErrors::Unsupported},
        BadFile{"NoFrames", [](const std::string& f) { return Tone(f, "3rd.wav", {.Seconds = 0}); },
                DeviceErrors::NoSound},
        BadFile{"TooManyChannels",
                [](const std::string& f) {
                    return Tone(f, "wide.wav",
                                {.Channels = 40,
                                 .Format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
                                 .Seconds = 0.05});
                },
                DeviceErrors::CannotPlay},
        BadFile{"RateTooHigh",
                [](const std::string& f) {
                    return Tone(f, "fast.wav", {.Rate = 768000, .Seconds = 0.05});
                },
                DeviceErrors::CannotPlay}),
    [](const auto& row) { return std::string(row.param.Case); });

class MissingTone : public PlayerFixture {};

// A missing tone says where it was looked for and what belongs there, so that a user who
// started the program elsewhere knows what to put where.
TEST_F(MissingTone, AMissingBareNameNamesTheFolderAndTheSixFiles) {
    // The name has no folder, so it is looked up in the working directory. That belongs to the
    // whole process, so it is changed only around Open and put back before the checks.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder);
    Player->SetFileName(QStringLiteral("1st.wav"));
    const QString raised = RaisedText([&] { Player->Open(); });
    std::filesystem::current_path(previous);
    EXPECT_TRUE(raised.startsWith(QStringLiteral("Файл «1st.wav» не найден")))
        << raised.toStdString();
    // canonical resolves symbolic links, as the system does when it reports the working directory;
    // the plain Folder might not match.
    EXPECT_TRUE(raised.contains(QStringLiteral("«%1»").arg(
        QString::fromStdString(std::filesystem::canonical(Folder).string()))))
        << raised.toStdString();
    // All six names must appear, although only 1st.wav was asked for.
    for (const char* file : {"1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"}) {
        EXPECT_TRUE(raised.contains(QLatin1String(file))) << file;
    }
}

// Root reads any file whatever its permissions, so as root the check runs with the
// effective user switched to nobody for the Open.
class UnreadableFile : public PlayerFixture {};

TEST_F(UnreadableFile, OpenSaysItCannotBeRead) {
    const QString name = MakeTone("1st.wav", {.Seconds = 0.1});
    ASSERT_EQ(::chmod(PathOf("1st.wav").c_str(), 0), 0);
    const uid_t user = ::geteuid();
    if (user == 0) {
        // nobody must reach the file, so open up its folders.
        ::chmod(Server.Folder().c_str(), 0755);
        ::chmod(Folder.c_str(), 0755);
        // Only the effective user changes; the real and saved ones stay root, which is what allows
        // the return to root below. Where the switch is refused the test is skipped, since root
        // would read the file.
        if (::seteuid(65534) != 0) {
            GTEST_SKIP() << "cannot drop root to test an unreadable file";
        }
    }
    Player->SetFileName(name);
    const QString raised = RaisedText([&] { Player->Open(); });
    if (user == 0) {
        // Root must be back before the checks, since later tests run in this same process; without
        // it the test stops here.
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_EQ(raised, DeviceErrors::Unreadable(name));
    EXPECT_FALSE(Player->DeviceOpen());
}

struct Variant {
    const char* Case;
    ToneSpec Spec;
};

void PrintTo(const Variant& row, std::ostream* out) {
    *out << row.Case;
}

class WaveVariants : public PlayerFixture, public ::testing::WithParamInterface<Variant> {};

TEST_P(WaveVariants, OpenWithTheirLengthAndPlayToTheEnd) {
    const ToneSpec& spec = GetParam().Spec;
    const QString name = MakeTone("tone.wav", spec);
    SF_INFO info{};
    // The expected length comes from libsndfile's own frame count, since the file can hold more
    // than was asked for. For example, 13230 frames at 44100 Hz make 300 ms.
    SNDFILE* file = sf_open(name.toUtf8().constData(), SFM_READ, &info);
    ASSERT_TRUE(file);
    sf_close(file);
    // Block codecs round the length up to whole blocks.
    const auto expected = static_cast<std::int32_t>(info.frames * 1000 / spec.Rate);
    EXPECT_NEAR(expected, spec.Seconds * 1000, 50);

    StartRecording();
    // The search for the onset starts from this frame, so that earlier sound is not taken for the
    // tone.
    const std::int64_t before = Recorder->Frames();
    Open(name);
    EXPECT_EQ(Player->Length(), expected);
    Player->Play();
    ASSERT_TRUE(PlayToEnd());
    // Waits until the recording reaches 100 ms beyond the end of play, so that the last of the
    // tone is in it before LastSound looks.
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 100ms));
    const std::int64_t onset = Recorder->FirstSound(before, 0.05f);
    // FirstSound gives -1 for silence, which would spoil the subtraction below, so the test stops
    // here.
    ASSERT_GE(onset, 0) << "nothing was heard";
    // Block codecs pad the last block with silence.
    const double heardMs = static_cast<double>(Recorder->LastSound(0.01f) - onset) / 48.0;
    // The division by 48 turns frames at 48000 Hz into milliseconds: 14400 frames between first
    // and last sound give 300 ms.
    EXPECT_NEAR(heardMs, spec.Seconds * 1000, 50);
}

// The rows run through sample codings, containers, channel counts and rates. Gsm is written at
// 8000 Hz, the rate that codec is made for.
INSTANTIATE_TEST_SUITE_P(
    Formats, WaveVariants,
    ::testing::Values(
        Variant{"Unsigned8", {.Format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8, .Seconds = 0.3}},
        Variant{"Pcm16", {.Format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, .Seconds = 0.3}},
        Variant{"Pcm24", {.Format = SF_FORMAT_WAV | SF_FORMAT_PCM_24, .Seconds = 0.3}},
        Variant{"Pcm32", {.Format = SF_FORMAT_WAV | SF_FORMAT_PCM_32, .Seconds = 0.3}},
        Variant{"Float", {.Format = SF_FORMAT_WAV | SF_FORMAT_FLOAT, .Seconds = 0.3}},
        Variant{"Double", {.Format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE, .Seconds = 0.3}},
        Variant{"MuLaw", {.Format = SF_FORMAT_WAV | SF_FORMAT_ULAW, .Seconds = 0.3}},
        Variant{"ALaw", {.Format = SF_FORMAT_WAV | SF_FORMAT_ALAW, .Seconds = 0.3}},
        Variant{"ImaAdpcm", {.Format = SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, .Seconds = 0.3}},
        Variant{"MsAdpcm", {.Format = SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, .Seconds = 0.3}},
        Variant{"Gsm", {.Rate = 8000, .Format = SF_FORMAT_WAV | SF_FORMAT_GSM610, .Seconds = 0.3}},
        Variant{"Extensible", {.Format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, .Seconds = 0.3}},
        Variant{"Rf64", {.Format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16, .Seconds = 0.3}},
        Variant{"Stereo", {.Channels = 2, .Seconds = 0.3}},
        Variant{"SixChannels",
                {.Channels = 6, .Format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, .Seconds = 0.3}},
        Variant{"Rate44100", {.Rate = 44100, .Seconds = 0.3}},
        Variant{"Rate8000", {.Rate = 8000, .Seconds = 0.3}},
        Variant{"Rate96000", {.Rate = 96000, .Seconds = 0.3}},
        // Shorter than the buffer that Open fills before Play.
        Variant{"VeryShort", {.Seconds = 0.02}}),
    [](const auto& row) { return std::string(row.param.Case); });

// Bytes past the last chunk that libsndfile reads as the end of the file: zeros where a chunk
// header would be, in any amount.
class PaddedWave : public PlayerFixture {};

TEST_F(PaddedWave, ATonePaddedWithZerosPlaysToItsEnd) {
    const QString name = MakeTone("padded.wav", {.Seconds = 0.3});
    std::ofstream(name.toStdString(), std::ios::binary | std::ios::app)
        << std::string(100 * 1024, '\0');
    StartRecording();
    const std::int64_t before = Recorder->Frames();
    Open(name);
    EXPECT_EQ(Player->Length(), 300);
    Player->Play();
    ASSERT_TRUE(PlayToEnd());
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now() + 100ms));
    EXPECT_GE(Recorder->FirstSound(before, 0.05f), 0) << "nothing was heard";
}

// A data chunk of nearly 4 GiB in a file of 5 GiB, held sparse: no disk space is used.
TEST_F(PaddedWave, AFourGiBToneInAFiveGiBFileOpensWithItsLength) {
    const std::string path = Folder + "/long.wav";
    {
        constexpr std::uint32_t kData = 0xFFFFFFF0;
        std::string header = WaveHeaderFor(kData);
        std::ofstream(path, std::ios::binary) << header;
    }
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{5} << 30), 0);
    Open(QString::fromStdString(path));
    EXPECT_EQ(Player->Length(),
              static_cast<std::int32_t>(std::int64_t{0xFFFFFFF0} / 2 * 1000 / 48000));
}

// The working folder deleted while the program runs: the message names its real path and
// says it is gone, not "the folder «.»".
TEST(WorkingFolderGone, TheMessageNamesItsPathAndThatItIsGone) {
    const QString former = QDir::currentPath();
    const std::string gone =
        (std::filesystem::temp_directory_path() / "tuner-gone-XXXXXX").string();
    std::string made = gone;
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(made)));
    std::filesystem::remove(made);
    const QString text = DeviceErrors::Missing(QStringLiteral("1st.wav"));
    QDir::setCurrent(former);
    EXPECT_TRUE(text.contains(QString::fromStdString(made))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("больше нет"))) << text.toStdString();
}

}  // namespace
