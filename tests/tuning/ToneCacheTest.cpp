/*
 * Exercises the disk cache of generated guitar tones in two ways: directly, with MakeToneSetIn and
 * ToneSetComplete on a folder, and through the window, where Choose triggers a menu item and waits
 * for the work to end. The window tests compute the folder with ToneCacheFolder, put it into some
 * state (complete, damaged, blocked, linked, locked, read-only), choose a tuning and then look at
 * Menu().ToneFolder() and Errors. An empty ToneFolder() there means that the tones play by their
 * bare names. The tests near the end need no window and measure the length and pitch of the files
 * written.
 */
#include "ToneAnalysis.h"
#include "audio/SndfileWaveEncoder.h"
#include "tests/tuning/TuningFixture.h"
#include "ui/ToneChoice.h"
#include "ui/texts/ToneErrors.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace {

// Inode of each of the six files: a file written again (temporary file, then rename) gets
// a new one.
std::map<QString, ino_t> Inodes(const QString& folder) {
    std::map<QString, ino_t> inodes;
    for (const QString& name : ToneFileNames()) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        // A file that cannot be examined is entered as 0 instead of being left out, so two maps
        // differ when a file exists in one and not in the other.
        inodes[name] = ::stat(path.constData(), &st) == 0 ? st.st_ino : 0;
    }
    return inodes;
}

class ToneCache : public TuningFixture {};

TEST_F(ToneCache, OneFolderPerTuningAndPitchUnderTheUsersCache) {
    const QString root = CacheHome() + "/guitar-tuner/";
    // The first two differ only in A4, the second and third only in tuning, so a folder name that
    // ignored either value would appear twice in this list.
    const QStringList folders{
        ToneCacheFolder(Notes("drop-d"), 440.0), ToneCacheFolder(Notes("drop-d"), 442.0),
        ToneCacheFolder(Notes("standard"), 442.0), ToneCacheFolder(Notes("open-d"), 440.0)};
    for (const QString& folder : folders) {
        EXPECT_TRUE(folder.startsWith(root)) << folder.toStdString();
        // With the root cut off no slash may be left: each set lies directly in the program's
        // folder, not deeper.
        EXPECT_FALSE(folder.mid(static_cast<qsizetype>(root.size())).contains('/'));
        EXPECT_EQ(folders.count(folder), 1) << folder.toStdString();
    }
}

TEST_F(ToneCache, MadeOnceAndUsedAgainWithoutBeingWrittenAgain) {
    const QString folder = ToneCacheFolder(Notes("drop-d"), 440.0);
    KnowFolder(folder);
    Choose(DropD);
    const ToneSet set = MakeToneSet(Notes("drop-d"), 440.0);
    // Has to hold before the inodes are taken: for missing files both maps would hold zeros and
    // compare equal, proving nothing.
    ASSERT_TRUE(ToneSetComplete(folder, set));
    const auto first = Inodes(folder);
    // Going to another tuning in between makes the second DropD a real change of tones, not a
    // repeat of the current choice.
    Choose("Стандартный строй, 440 Гц");
    Choose(DropD);
    EXPECT_EQ(Menu().ToneFolder(), folder);
    EXPECT_EQ(Inodes(folder), first);
    // Hidden files are counted too, so a temporary file left beside the six tones would make this
    // 7 or more.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 6)
        << QDir(folder).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
}

// A set that some earlier start left incomplete is written again before it is used.
struct Damage {
    const char* Name;
    std::function<void(const QString& folder)> Apply;
};

// GoogleTest finds PrintTo by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.Name;
}

// ReadWrite opens the file without emptying it, so resize keeps the first size bytes. The function
// returns void because ASSERT needs that; a failed ASSERT leaves only this function, not the test
// that called it.
void Truncate(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(size));
}

// Each case spoils a different one of the six files and leaves the other five whole, so a
// completeness check that skipped any file would let one case through.
const Damage Damages[] = {
    {"OneFileMissing", [](const QString& f) { QFile::remove(f + "/5th.wav"); }},
    {"OneFileCutInHalf",
     [](const QString& f) { Truncate(f + "/3rd.wav", QFileInfo(f + "/3rd.wav").size() / 2); }},
    {"OneFileEmpty", [](const QString& f) { Truncate(f + "/1st.wav", 0); }},
    {"OneFileOnlyItsHeader", [](const QString& f) { Truncate(f + "/6th.wav", 44); }},
    {"OneFileNotWave",
     [](const QString& f) {
         Truncate(f + "/2nd.wav", 0);
         QFile file(f + "/2nd.wav");
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         // Neither missing nor empty, but nothing in it is a WAVE header, so the file's mere
         // presence must not count as a tone.
         file.write(QByteArray(200000, 'x'));
     }},
    // The 68 bytes whose LIST chunk sent libsndfile's parser round for ever.
    {"OneFileALoopingHeader",
     [](const QString& f) {
         QFile file(f + "/4th.wav");
         // Truncate drops the tone that stood here, so the file ends after the bytes written
         // below.
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write(
             QByteArray::fromBase64("UklGRjwAAABXQVZFZm10IBAAAAABAAEAgLsAAAB3AQACABAATElTVA"
                                    "ABAABhYmNk+P///wAAAAAAAAAAAAAAAAAAAAA="));
     }},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one TuningFixture already has.
class DamagedSet : public TuningFixture, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedSet, IsNeverUsedAndIsWrittenAgain) {
    const QString folder = ToneCacheFolder(Notes("drop-d"), 440.0);
    const ToneSet set = MakeToneSet(Notes("drop-d"), 440.0);
    // An empty string means success. The damage says something only if the set was whole before
    // it.
    ASSERT_EQ(MakeToneSetIn(folder, set), "");
    GetParam().Apply(folder);
    // Looked at before the window gets to the folder, so that the same check succeeding at the end
    // can only come from the set having been written again.
    EXPECT_FALSE(ToneSetComplete(folder, set));

    KnowFolder(folder);
    Choose(DropD);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
    EXPECT_EQ(Menu().ToneFolder(), folder);
    EXPECT_TRUE(ToneSetComplete(folder, set));
}

// The generated name becomes part of the test's name, where GoogleTest takes only letters, digits
// and underscores and wants no name twice.
INSTANTIATE_TEST_SUITE_P(Cache, DamagedSet, ::testing::ValuesIn(Damages),
                         [](const auto& row) { return std::string(row.param.Name); });

// What stands in the cache at a tone's name and cannot be replaced by a file: one message,
// the previous tones play on, and the window goes on working.
struct Obstacle {
    const char* Name;
    std::function<void(const QString& path)> Make;
};

void PrintTo(const Obstacle& o, std::ostream* out) {
    *out << o.Name;
}

class CacheObstacle : public TuningFixture, public ::testing::WithParamInterface<Obstacle> {};

TEST_P(CacheObstacle, GivesOneMessageAndTheWindowGoesOn) {
    const QString folder = ToneCacheFolder(Notes("drop-d"), 440.0);
    // The tone set was never made here, so its folder must be created first for the obstacle to
    // have a place to stand.
    ASSERT_TRUE(QDir().mkpath(folder));
    GetParam().Make(folder + "/1st.wav");
    Choose(DropD);
    ASSERT_EQ(Errors.size(), 1) << Errors.join("; ").toStdString();
    EXPECT_TRUE(Errors[0].contains("1st.wav")) << Errors[0].toStdString();
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    ClickString(1);
    // The bare name, without the cache folder before it, shows that the previous tones are still
    // the ones played.
    EXPECT_EQ(Device->Calls.filter("Open ").last(), "Open 1st.wav");

    // Another tuning has another folder, where nothing is in the way. The count of errors staying
    // at 1 shows that this choice adds no message.
    const QString openG = ToneCacheFolder(Notes("open-g"), 440.0);
    KnowFolder(openG);
    Choose("Open G");
    EXPECT_EQ(Menu().ToneFolder(), openG);
    EXPECT_EQ(Errors.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cache, CacheObstacle,
    ::testing::Values(Obstacle{"Fifo",
                               [](const QString& path) {
                                   // Opening a FIFO for reading normally waits until a writer
                                   // comes, and none does here, so this case also shows that the
                                   // choice comes to an end.
                                   ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644),
                                             0);
                               }},
                      Obstacle{"Folder",
                               [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }}),
    [](const auto& row) { return std::string(row.param.Name); });

// A symbolic link put in the cache where one of the program's folders belongs, leading to the
// user's own tones: refused with one message, and nothing where it leads is written.
struct LinkedPlace {
    const char* Name;
    // The place the link takes, given the cache's home and the tone set's folder.
    std::function<QString(const QString& home, const QString& set)> Place;
};

void PrintTo(const LinkedPlace& p, std::ostream* out) {
    *out << p.Name;
}

class CacheLink : public TuningFixture, public ::testing::WithParamInterface<LinkedPlace> {};

TEST_P(CacheLink, IsRefusedAndWhatItLeadsToStaysAsItWas) {
    QTemporaryDir users;
    for (const QString& name : ToneFileNames()) {
        QFile file(users.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own " + name.toUtf8());
    }
    // Names and contents are compared separately: the list, hidden files included, shows files
    // added or removed, and the reading below shows files overwritten under their old names.
    const QStringList before = QDir(users.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const QString link = GetParam().Place(CacheHome(), ToneCacheFolder(Notes("drop-d"), 440.0));
    // Only the parent is created, since symlink fails if the name itself exists. For the set's
    // folder that parent is guitar-tuner, for the program's folder it is the cache home.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(users.path()).constData(), QFile::encodeName(link).constData()),
        0);

    Choose(DropD);
    ASSERT_EQ(Errors.size(), 1) << Errors.join("; ").toStdString();
    EXPECT_TRUE(Errors[0].contains("символическая ссылка")) << Errors[0].toStdString();
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    EXPECT_EQ(QDir(users.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    for (const QString& name : ToneFileNames()) {
        QFile file(users.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "the user's own " + name.toUtf8()) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cache, CacheLink,
                         ::testing::Values(LinkedPlace{"TheToneSetsFolder",
                                                       [](const QString&, const QString& set) {
                                                           return set;
                                                       }},
                                           LinkedPlace{"TheProgramsFolder",
                                                       [](const QString& home, const QString&) {
                                                           // One level higher than the other case: the set's
                                                           // folder would be reached through the link without
                                                           // being a link itself, so looking at the last folder
                                                           // alone would not be enough.
                                                           return home + "/guitar-tuner";
                                                       }}),
                         [](const auto& row) { return std::string(row.param.Name); });

// A worker held up by the cache (here another program holding its folder locked, which the
// writer waits out for some seconds) does not hold up closing the window.
TEST_F(ToneCache, ClosingTheWindowDoesNotWaitForAWorkerHeldUp) {
    const QString folder = ToneCacheFolder(Notes("drop-d"), 440.0);
    ASSERT_TRUE(QDir().mkpath(folder));
    // flock belongs to the open file description, so a lock taken through this descriptor also
    // shuts out a separate open of the folder in the same process, just as another program's
    // would.
    const int held = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Choose cannot be used here: it waits until the menu is no longer busy, and the lock keeps it
    // busy.
    Menu().Menu()->aboutToShow();
    Item(DropD)->trigger();
    ASSERT_TRUE(Menu().Busy());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // waiting for the lock

    const auto start = std::chrono::steady_clock::now();
    Form.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    // Closing may take as long as CloseWait; the extra second allows for a slow machine.
    EXPECT_LT(took, TuningMenu::CloseWait + std::chrono::seconds(1))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    ::close(held);

    // A new window works as ever.
    auto device = std::make_unique<ScriptedSoundDevice>();
    // Taken before the move, because the form then owns the device. KnowFolder below writes into
    // this device, so it has to come after the change.
    Device = device.get();
    Form = std::make_unique<TForm1>(std::move(device));
    KnowFolder(folder);
    Choose(DropD);
    EXPECT_EQ(Menu().ToneFolder(), folder);
}

// The user's cache on a file system mounted read-only: the message says so.
TEST_F(ToneCache, OnAReadOnlyFileSystemTheMessageSaysReadOnly) {
    const QString cache = CacheHome();
    ASSERT_TRUE(QDir().mkpath(cache));
    if (::mount("tuner-ro", QFile::encodeName(cache).constData(), "tmpfs", MS_RDONLY, nullptr) !=
        0) {
        GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    }
    // Its destructor also runs when an ASSERT leaves the test early, and runs before the fixture
    // removes the cache folder, which must no longer be a mount point by then. MNT_DETACH lets go
    // even if something still uses the mount.
    struct Unmount {
        QString Path;
        ~Unmount() { ::umount2(QFile::encodeName(Path).constData(), MNT_DETACH); }
    } unmount{cache};
    Choose(DropD);
    ASSERT_EQ(Errors.size(), 1) << Errors.join("; ").toStdString();
    EXPECT_TRUE(Errors[0].contains("только для чтения")) << Errors[0].toStdString();
}

TEST_F(ToneCache, TwoMakersOfOneSetAtOnceBothGetIt) {
    // Two windows (two starts of the program) choosing the same tuning together.
    const QString folder = ToneCacheFolder(Notes("open-d"), 440.0);
    const ToneSet set = MakeToneSet(Notes("open-d"), 440.0);
    QString first, second;
    // Each thread writes its own string and both only read set, so no lock is needed. second may
    // be read only after join.
    std::thread other([&] { second = MakeToneSetIn(folder, set); });
    first = MakeToneSetIn(folder, set);
    other.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
    EXPECT_TRUE(ToneSetComplete(folder, set));
}

TEST(ToneSetCompleteness, NeedsTheSetsFullLength) {
    QTemporaryDir dir;
    ToneSet shorter = MakeToneSet(Notes("drop-d"), 440.0);
    // Changed before writing, so the files last 1 second. They are complete for this set and
    // incomplete for the same tuning at its normal length, checked below.
    shorter.LengthSeconds = 1.0;
    ASSERT_EQ(ToneErrors::Text(
                  WriteToneSet(SndfileWaveEncoder(), dir.path().toStdString(), shorter, false))
                  .toStdString(),
              "");
    EXPECT_TRUE(ToneSetComplete(dir.path(), shorter));
    EXPECT_FALSE(ToneSetComplete(dir.path(), MakeToneSet(Notes("drop-d"), 440.0)));
}

// The made tones measured by the project's own analysis, which shares nothing with the
// synthesis.
struct LowString {
    const char* Tuning;
    double A4Hz;
    // Equal temperament counted from A4: D2 is 31 semitones below, so 440 * 2^(-31/12) gives about
    // 73.416 Hz, and 442 gives about 73.750. C2 is 33 below, about 65.406 Hz.
    double Hz;  // string 6
};

void PrintTo(const LowString& s, std::ostream* out) {
    *out << s.Tuning << " at " << s.A4Hz << " Hz";
}

class MadeLowString : public ::testing::TestWithParam<LowString> {};

TEST_P(MadeLowString, SoundsAtItsPitchWithinAHundredthOfACent) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("set");
    ASSERT_EQ(MakeToneSetIn(folder, MakeToneSet(Notes(GetParam().Tuning), GetParam().A4Hz)), "");
    const Tone tone = ReadTone((folder + "/6th.wav").toStdString());
    const double hz = PhaseSlopeFrequency(tone.Samples, tone.SampleRate, GetParam().Hz, 0.05, 3.8);
    // A hundredth of a cent at 73.416 Hz is about 0.0004 Hz. Without abs any tone that is too low
    // would pass.
    EXPECT_LT(std::abs(Cents(hz, GetParam().Hz)), 0.01) << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Cache, MadeLowString,
                         ::testing::Values(LowString{"drop-d", 440.0, 73.41619197935188},
                                           LowString{"drop-d", 442.0, 73.74990194289438},
                                           LowString{"drop-c", 440.0, 65.40639132514966}),
                         [](const auto& row) {
                             // Compared as std::string, since comparing two const char* would
                             // compare addresses. The hyphen of drop-d is not allowed in a test
                             // name, and the pitch tells the two drop-d rows apart: DropD440 and
                             // DropD442.
                             return std::string(row.param.Tuning == std::string("drop-d")
                                                    ? "DropD"
                                                    : "DropC") +
                                    std::to_string(static_cast<int>(row.param.A4Hz));
                         });

}  // namespace
