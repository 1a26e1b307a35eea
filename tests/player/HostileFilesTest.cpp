// Files that would hang or wear down a player that opened them on the caller's thread: each
// gives one error in well under the time Open may take, and the player goes on working.
#include "audio/ParseGuard.h"
#include "tests/audio/ProcessSeams.h"
#include "tests/player/PlayerFixture.h"
#include "ui/texts/DeviceErrors.h"

#include <QByteArray>
#include <QRegularExpression>

#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What Open may take at most while the user interface waits for it.
constexpr auto kOpenBound = 2s;

// The 68-byte file whose LIST chunk sends libsndfile 1.2.0's parser round for ever.
std::string LoopingListChunk() {
    return QByteArray::fromBase64(
               "UklGRjwAAABXQVZFZm10IBAAAAABAAEAgLsAAAB3AQACABAATElTVAABAABhYmNk+P///"
               "wAAAAAAAAAAAAAAAAAAAAA=")
        .toStdString();
}

// A 75-byte file with a top-level INFO chunk, and an 80-byte one with a LIST/INFO chunk: in
// both a sub-chunk size wraps libsndfile 1.2.0's 32-bit count back to where it began.
std::string TopLevelInfoChunk() {
    return QByteArray::fromBase64(
               "UklGRooAAABXQVZFZm10IBAAAAABAAEAJB8+gAAAAAEAJxAASU5GTx4AAAAAAACA9////"
               "wAAAAAAPld9TElTVB4AAAAAAACA9///")
        .toStdString();
}

std::string InfoSubChunkSizeWrap() {
    return QByteArray::fromBase64(
               "UklGRooAAABXQVZFZm10IBAAAAABAAABQB8AAIA+AAACABAATElTVB4AAABJTkZPSU5BTQQAAABBAAAAd"
               "gAAAAAAAAB0dW5l+P///3RtdCA=")
        .toStdString();
}

// An 80-byte RF64 file whose ds64 chunk gives a data size past 2^63: libsndfile 1.2.0 takes it
// as negative, seeks back over the chunks it has read and walks them for ever.
std::string NegativeWideDataSize() {
    return QByteArray::fromBase64(
               "UkY2NP////"
               "9XQVZFZHM2NBwAAACgAAAAAAAAUEAAAAAAAACuACAAAAA8AQAAAAAAZGF0YQIAEABMSVNUHgAAAA"
               "AAAID3////AAAAAAAABD0=")
        .toStdString();
}

// An RF64 file whose data chunk claims a megabyte past the end while its ds64 chunk gives the
// data 4 bytes: libsndfile goes by the ds64 size and walks on into the looping LIST chunk that
// stands where the data chunk's sound would be.
std::string ListInsideDataByDs64() {
    return QByteArray::fromBase64(
               "UkY2NP////"
               "9XQVZFZHM2NBwAAAAAAAAAAAAAAAQAAAAAAAAAAgAAAAAAAAAAAAAAZm10IBAAAAABAAEAgLsAAA"
               "B3AQACABAAZGF0YQAAEAAAAAAATElTVAABAABhYmNk+P///wAAAAAAAAAAAAAAAAAAAAA=")
        .toStdString();
}

// Descriptors and sockets a row keeps open while the test runs, and processes it keeps from
// being reaped.
struct Held {
    std::vector<int> Fds;
    ~Held() {
        for (int fd : Fds) {
            ::close(fd);
        }
        ProcessSeams::ReleaseExits();
    }
};

struct HostileFile {
    const char* Case;
    // Makes the file in the folder and returns the name to open.
    std::function<std::string(const std::string& folder, Held& held)> Make;
    std::function<QString(const QString&)> Text;
};

void PrintTo(const HostileFile& row, std::ostream* out) {
    *out << row.Case;
}

class HostileFiles : public PlayerFixture, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(HostileFiles, GiveOneErrorAtOnceAndThePlayerGoesOn) {
    Held held;
    const QString name = QString::fromStdString(GetParam().Make(Folder, held));
    Player->SetFileName(name);
    const auto start = Clock::now();
    const QString raised = RaisedText([&] { Player->Open(); });
    EXPECT_LT(Clock::now() - start, kOpenBound);
    EXPECT_EQ(raised, GetParam().Text(name));
    EXPECT_FALSE(Player->DeviceOpen());

    // A good tone plays right after.
    StartRecording();
    const std::int64_t before = Recorder->Frames();
    Open(MakeTone("good.wav", {.Seconds = 0.3}));
    Player->Play();
    ASSERT_TRUE(PlayToEnd());
    ASSERT_TRUE(Recorder->WaitUntilRecorded(Clock::now()));
    EXPECT_GE(Recorder->FirstSound(before, 0.05f), 0) << "nothing heard after the bad file";
}

std::string Write(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    return folder + "/" + name;
}

// The first bytes of a 16-bit mono wave file whose data chunk claims a second of sound.
std::string WaveHeader() {
    std::string header(
        "RIFF\xa4\x77\x01\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0"
        "\x02\0\x10\0data\x80\xbb\0\0",
        44);
    return header;
}

std::string Fifo(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
    return path;
}

// A damaged Ogg Vorbis file with a wave file's name.
std::string DamagedOgg(const std::string& folder) {
    const std::string ogg = folder + "/real.ogg";
    EXPECT_TRUE(WriteTone(ogg, {.Format = SF_FORMAT_OGG | SF_FORMAT_VORBIS, .Seconds = 0.5}));
    std::ifstream in(ogg, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t i = bytes.size() / 3; i < bytes.size(); i += 97) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    }
    return Write(folder, "1st.wav", bytes);
}

QString ReadFailed(int error, const QString& name) {
    return DeviceErrors::ReadFailed(name, error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFiles,
    ::testing::Values(
        HostileFile{
            "LoopingListChunk",
            [](const std::string& f, Held&) { return Write(f, "5th.wav", LoopingListChunk()); },
            DeviceErrors::Damaged},
        HostileFile{
            "TopLevelInfoChunk",
            [](const std::string& f, Held&) { return Write(f, "1st.wav", TopLevelInfoChunk()); },
            DeviceErrors::Damaged},
        HostileFile{
            "InfoSubChunkSizeWrap",
            [](const std::string& f, Held&) { return Write(f, "2nd.wav", InfoSubChunkSizeWrap()); },
            DeviceErrors::Damaged},
        HostileFile{
            "WideDataSizePastTwoToThe63",
            [](const std::string& f, Held&) { return Write(f, "3rd.wav", NegativeWideDataSize()); },
            DeviceErrors::Damaged},
        HostileFile{
            "ListInsideDataByDs64",
            [](const std::string& f, Held&) { return Write(f, "4th.wav", ListInsideDataByDs64()); },
            DeviceErrors::Damaged},
        // A good file, but the probe that checks it hangs: stopped, and, as one stuck in the
        // kernel on a hung network or FUSE file system would be, not ending when killed. The
        // check took too long: one that truly waits in the kernel (state D, which a test
        // cannot make) reads as the file system not answering.
        HostileFile{"ProbeStuckInTheKernel",
                    [](const std::string& f, Held&) {
                        ParseGuard::EnsureStarted();
                        const pid_t probe = ProcessSeams::TheProbe();
                        EXPECT_GT(probe, 0);
                        ProcessSeams::HoldExitOf(probe);
                        ::kill(probe, SIGSTOP);
                        const std::string path = f + "/3rd.wav";
                        EXPECT_TRUE(WriteTone(path, {.Seconds = 0.3}));
                        return path;
                    },
                    DeviceErrors::CheckTooLong},
        HostileFile{"ListSubChunkPastItsList",
                    [](const std::string& f, Held&) {
                        return Write(f, "5th.wav",
                                     WaveHeader().substr(0, 36) +
                                         std::string("LIST\x10\0\0\0INFOINAM\xf0\xff\0\0abcd", 24));
                    },
                    DeviceErrors::Damaged},
        HostileFile{"Fifo", [](const std::string& f, Held&) { return Fifo(f, "1st.wav"); },
                    DeviceErrors::Pipe},
        // A writer that has sent the header and part of a tone, then stalls.
        HostileFile{"FifoWhoseWriterStallsMidTone",
                    [](const std::string& f, Held& held) {
                        const std::string path = Fifo(f, "2nd.wav");
                        // Read-write, so the open neither blocks nor makes the reader's
                        // refusal a broken pipe.
                        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
                        EXPECT_GE(fd, 0);
                        held.Fds.push_back(fd);
                        const std::string part = WaveHeader() + std::string(20000, '\x11');
                        EXPECT_EQ(::write(fd, part.data(), part.size()),
                                  static_cast<ssize_t>(part.size()));
                        return path;
                    },
                    DeviceErrors::Pipe},
        HostileFile{
            "Socket",
            [](const std::string& f, Held& held) {
                const std::string path = f + "/3rd.wav";
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                held.Fds.push_back(fd);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                path.copy(address.sun_path, sizeof address.sun_path - 1);
                EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
                    << path;
                ::listen(fd, 1);
                return path;
            },
            DeviceErrors::Socket},
        HostileFile{"DevZeroBySymlink",
                    [](const std::string& f, Held&) {
                        EXPECT_EQ(::symlink("/dev/zero", (f + "/4th.wav").c_str()), 0);
                        return f + "/4th.wav";
                    },
                    DeviceErrors::Device},
        HostileFile{"SymlinkLoop",
                    [](const std::string& f, Held&) {
                        EXPECT_EQ(::symlink("6th.wav", (f + "/loop.wav").c_str()), 0);
                        EXPECT_EQ(::symlink("loop.wav", (f + "/6th.wav").c_str()), 0);
                        return f + "/6th.wav";
                    },
                    [](const QString& name) { return ReadFailed(ELOOP, name); }},
        HostileFile{"NameTooLong",
                    [](const std::string& f, Held&) { return f + "/" + std::string(300, 'a'); },
                    [](const QString& name) { return ReadFailed(ENAMETOOLONG, name); }},
        HostileFile{"DamagedOggNamedWav", [](const std::string& f, Held&) { return DamagedOgg(f); },
                    DeviceErrors::NotWave}),
    [](const auto& row) { return std::string(row.param.Case); });

// The gate keeps libsndfile's other decoders away from a file named .wav: a damaged Ogg file
// once leaked some kilobytes inside the Vorbis decoder at every click.
class ForeignFile : public PlayerFixture {};

TEST_F(ForeignFile, ManyOpensOfADamagedOggFileLeaveMemoryFlat) {
    const QString name = QString::fromStdString(DamagedOgg(Folder));
    Player->SetFileName(name);
    const auto warm = [&] { (void)RaisedText([&] { Player->Open(); }); };
    for (int i = 0; i < 20; ++i) {
        warm();
    }
    const std::size_t before = ::mallinfo2().uordblks;
    constexpr int kOpens = 300;
    for (int i = 0; i < kOpens; ++i) {
        warm();
    }
    const std::size_t after = ::mallinfo2().uordblks;
    // The leak was about 5.8 KB an open; allow a tenth of it for the allocator's noise.
    EXPECT_LT(after > before ? after - before : 0, std::size_t{kOpens} * 580)
        << "memory grew by " << (after - before) << " bytes over " << kOpens << " opens";
}

// The texts say what the system said, in words, for every cause an open can meet.
TEST(OpenFailedTexts, NameTheCauseInWords) {
    const QString name = QStringLiteral("1st.wav");
    for (int error : {ELOOP,    ENAMETOOLONG, EIO,    ENXIO,     ENODEV, EMFILE,  ENFILE,
                      ENOMEM,   EOVERFLOW,    EFBIG,  EAGAIN,    EBUSY,  EINTR,   ESTALE,
                      ENOTCONN, ETIMEDOUT,    EINVAL, ENOMEDIUM, EROFS,  ETXTBSY, EKEYEXPIRED}) {
        const QString text = DeviceErrors::OpenFailed(name, error);
        const QString prefix = QStringLiteral("Не удалось прочитать файл «1st.wav»: ");
        EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
        // Russian words, no number or name of the system's.
        const QRegularExpression words(QStringLiteral("^[а-яё ,:—-]+$"));
        EXPECT_TRUE(words.match(text.mid(prefix.size())).hasMatch()) << text.toStdString();
    }
    EXPECT_EQ(DeviceErrors::OpenFailed(name, ENOENT), DeviceErrors::Missing(name));
    EXPECT_EQ(DeviceErrors::OpenFailed(name, EACCES), DeviceErrors::Unreadable(name));
    EXPECT_EQ(DeviceErrors::OpenFailed(name, EISDIR), DeviceErrors::Folder(name));
}

}  // namespace
