/*
 * Checks which tone choice is kept in QSettings and what a new window makes of it. A test chooses
 * through the menu or writes the settings itself, then Restart() replaces the window and restores
 * in one go, and the choice, folder, hints and errors are compared. The last two tests call
 * RestoreAtStart instead, whose outcome arrives through the event loop, so they run that loop
 * until it does. Errors belongs to the fixture and outlives the window, so a count still at 1
 * after a second Restart() means that nothing more was said.
 */
#include "tests/tuning/TuningFixture.h"
#include "ui/ToneChoice.h"
#include "ui/ToneSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Shared by the plain tests here and, as a base class, by BrokenSetting, which needs Restart()
// too.
class ToneSettings : public TuningFixture {
protected:
    // The program started again: a new window restores what the last one kept.
    void Restart() {
        Form.reset();
        auto device = std::make_unique<ScriptedSoundDevice>();
        // The form takes the device over in the next line, so the pointer is taken first. Left
        // unchanged, Device would point to the device destroyed with the last window.
        Device = device.get();
        Form = std::make_unique<TForm1>(std::move(device));
        QSettings settings;
        Menu().Restore(settings);
        // Restoring a tuning can set off the making of its tones, so the folder and hints are
        // looked at only after that has ended.
        WaitUntilReady();
    }
};

TEST_F(ToneSettings, ATuningAndPitchAreRestoredAtTheNextStart) {
    Choose("Open G");
    // Changes the pitch alone; the restored choice below must hold both the tuning and this A4.
    Choose("442 Гц");
    Restart();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
    EXPECT_EQ(Menu().Current(), ToneChoice::Tuned(Notes("open-g"), 442.0));
    EXPECT_EQ(Menu().ToneFolder(), ToneCacheFolder(Notes("open-g"), 442.0));
    EXPECT_EQ(Form->Button6->Hint(), "6-я струна — D2");
}

// Own notes written with H for си are shown so in the hints, after a new A4 and after a
// new start, and the dialog opens with them so again.
TEST_F(ToneSettings, OwnNotesComeBackAsTheyWereWritten) {
    // The list runs from string 6 to string 1: D2 at index 0 is string 6, and H3 at index 4 is
    // string 2, as the hints below expect.
    const QStringList written{"D2", "A2", "D3", "G3", "H3", "E4"};
    // Takes the place of the dialog and answers at once. The notes are those of drop-d, whose
    // second string is B3, so a hint with H3 can only come from the spelling kept beside them.
    Menu().AskNotes = [&](const OwnNotes&, double) { return OwnNotes{Notes("drop-d"), written}; };
    Choose("Свой строй…");
    EXPECT_EQ(Form->Button2->Hint(), "2-я струна — H3");
    Choose("442 Гц");
    EXPECT_EQ(Form->Button2->Hint(), "2-я струна — H3");
    Restart();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
    EXPECT_EQ(Menu().Current(), ToneChoice::Tuned(Notes("drop-d"), 442.0));
    EXPECT_EQ(Form->Button2->Hint(), "2-я струна — H3");
    EXPECT_EQ(Form->Button6->Hint(), "6-я струна — D2");
    QStringList offered;
    // Restart() made a new menu, so the answer has to be set again. This one notes the spelling
    // offered and returns nothing, as a cancelled dialog would, leaving the choice as it is.
    Menu().AskNotes = [&](const OwnNotes& current, double) -> std::optional<OwnNotes> {
        offered = current.Spelling;
        return std::nullopt;
    };
    Choose("Свой строй…");
    EXPECT_EQ(offered, written);
    // A named tuning chosen from the menu is spelt its own way again.
    Choose(DropD);
    EXPECT_EQ(Form->Button2->Hint(), "2-я струна — B3");
}

TEST_F(ToneSettings, AnOwnFolderIsRestoredAtTheNextStart) {
    // Must live past Restart(), since the folder is deleted with this object and would then be
    // reported as missing.
    QTemporaryDir own;
    WriteOwnTones(own, Notes("standard"));
    Menu().AskFolder = [&] { return own.path(); };
    Choose("Звуки из папки…");
    Restart();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
    EXPECT_EQ(Menu().ToneFolder(), own.path());
}

TEST_F(ToneSettings, BackToStandardLeavesNothingKept) {
    Choose(DropD);
    Choose("Стандартный строй, 440 Гц");
    // No group at all may remain: going back to standard removes the kept choice instead of
    // storing standard as one.
    EXPECT_TRUE(QSettings().childGroups().isEmpty());
    Restart();
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(ToneSettings, NothingKeptMeansTheBareNamesAndNoFileWritten) {
    // The fixture's constructor has cleared the settings, so this start finds nothing to restore.
    Restart();
    EXPECT_EQ(Menu().Current(), ToneChoice{});
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(ToneSettings, TheWorkingFoldersOwnTonesWinOverTheKeptChoice) {
    Choose(DropD);
    QTemporaryDir working;
    WriteOwnTones(working, Notes("standard"));
    // The working folder belongs to the whole process, so it is noted here and put back at the
    // end, before the temporary folder is deleted and the next test runs.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    Restart();
    EXPECT_TRUE(Menu().WorkingFolderInUse());
    // Empty because the files are opened by their bare names, which lead into the working folder.
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    EXPECT_EQ(Form->Button6->Hint(), "6-я струна");
    // The menu is never really opened here, so the signal is sent by hand before the items'
    // visibility and check marks are read.
    Menu().Menu()->aboutToShow();
    EXPECT_TRUE(Item("Звуки из рабочей папки")->isVisible());
    EXPECT_TRUE(Item("Звуки из рабочей папки")->isChecked());
    EXPECT_FALSE(Item(DropD)->isChecked());
    // Chosen now, a tuning plays; the working folder's item takes its own files back.
    Choose(DropD);
    EXPECT_EQ(Menu().ToneFolder(), ToneCacheFolder(Notes("drop-d"), 440.0));
    Choose("Звуки из рабочей папки");
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    EXPECT_TRUE(Menu().WorkingFolderInUse());
    // Standard tones asked for while the working folder holds others: made, not those.
    Choose("Стандартный строй, 440 Гц");
    // With no such files in the working folder, standard at 440 Hz has an empty folder and plays
    // by bare names. Here those names would lead to the working folder's files, so a folder in the
    // cache is needed.
    EXPECT_EQ(Menu().ToneFolder(), ToneCacheFolder(Notes("standard"), 440.0));
    EXPECT_FALSE(Menu().WorkingFolderInUse());
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
}

TEST_F(ToneSettings, TheInstalledTonesFolderAsWorkingFolderDoesNotHideTheKeptChoice) {
    // Started from the desktop menu, the program runs in its installed tones folder.
    Choose(DropD);
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("guitar-tuner/tones"));
    QTemporaryDir made;
    // WriteOwnTones writes only to the top of a temporary folder, so the tones are made here and
    // then copied to the deeper installed place.
    WriteOwnTones(made, Notes("standard"));
    const QString tones = data.filePath("guitar-tuner/tones");
    for (const QString& name : ToneFileNames()) {
        ASSERT_TRUE(QFile::copy(QDir(made.path()).filePath(name), QDir(tones).filePath(name)));
    }
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // Set before Restart(), which has to recognise the folder below it as the installed one. The
    // environment is shared by the whole process, so the former value is put back at the end.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path()));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tones));
    Restart();
    // The same six names lie in the working folder as in the test above, but it is the installed
    // folder, so the kept drop-d wins.
    EXPECT_FALSE(Menu().WorkingFolderInUse());
    EXPECT_EQ(Menu().ToneFolder(), ToneCacheFolder(Notes("drop-d"), 440.0));
    Choose("Стандартный строй, 440 Гц");
    EXPECT_TRUE(Menu().ToneFolder().isEmpty()) << "the installed standard tones play by name";
    ASSERT_TRUE(QDir::setCurrent(before));
    qputenv("XDG_DATA_DIRS", dataDirs);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
}

TEST_F(ToneSettings, WithoutTonesInTheWorkingFolderItsItemIsHidden) {
    Menu().Menu()->aboutToShow();
    // Item() also finds hidden actions, so the test asks for visibility and not for the item being
    // absent.
    EXPECT_FALSE(Item("Звуки из рабочей папки")->isVisible());
}

// What was kept no longer works: standard tones, one message, and not again next time.
struct Broken {
    const char* Name;
    std::function<void(QSettings&)> Write;
    const char* Says;  // part of the message
};

void PrintTo(const Broken& b, std::ostream* out) {
    *out << b.Name;
}

// Writes the three keys of a kept tuning. The pitch is a QVariant so that a case can store a
// number such as 1000 or a text such as abc.
void KeepTuning(QSettings& s, const char* notes, const QVariant& a4) {
    s.setValue("Tones/Source", "tuning");
    s.setValue("Tones/Notes", notes);
    s.setValue("Tones/A4", a4);
}

// The tuning cases spoil one value and leave the other valid, so the message can be traced to it:
// with X2 in the notes the pitch is a good 440, and with a pitch of 1000 the notes are good.
const Broken BrokenCases[] = {
    {"NotANote", [](QSettings& s) { KeepTuning(s, "X2 A2 D3 G3 B3 E4", 440); }, "X2 A2"},
    {"FiveNotes", [](QSettings& s) { KeepTuning(s, "A2 D3 G3 B3 E4", 440); }, "шесть нот"},
    {"NoteOutOfRange", [](QSettings& s) { KeepTuning(s, "C9 A2 D3 G3 B3 E4", 440); }, "C9"},
    {"PitchOutOfRange", [](QSettings& s) { KeepTuning(s, "D2 A2 D3 G3 B3 E4", 1000); }, "400"},
    {"PitchNotANumber", [](QSettings& s) { KeepTuning(s, "D2 A2 D3 G3 B3 E4", "abc"); }, "abc"},
    {"UnknownSource", [](QSettings& s) { s.setValue("Tones/Source", "radio"); }, "radio"},
    {"DeletedFolder",
     [](QSettings& s) {
         s.setValue("Tones/Source", "folder");
         s.setValue("Tones/Folder", "/nonexistent/tones");
     },
     "/nonexistent/tones"},
    {"FolderWithoutAFolderName", [](QSettings& s) { s.setValue("Tones/Source", "folder"); },
     "папка"},
};

class BrokenSetting : public ToneSettings, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenSetting, FallsBackToStandardWithOneMessage) {
    {
        // The inner scope ends the QSettings object, whose destructor writes out what is pending,
        // before the new window reads the settings.
        QSettings settings;
        GetParam().Write(settings);
    }
    Restart();
    ASSERT_EQ(Errors.size(), 1) << Errors.join("; ").toStdString();
    EXPECT_TRUE(Errors[0].contains(GetParam().Says)) << Errors[0].toStdString();
    EXPECT_TRUE(Errors[0].contains("стандартные звуки")) << Errors[0].toStdString();
    EXPECT_EQ(Menu().Current(), ToneChoice{});
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    // The first start must have dealt with the broken value in the settings too; if it were still
    // there, this start would report it again and the count would be 2.
    Restart();
    EXPECT_EQ(Errors.size(), 1) << "said again at the next start";
}

INSTANTIATE_TEST_SUITE_P(Settings, BrokenSetting, ::testing::ValuesIn(BrokenCases),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(ToneSettings, AFolderDeletedSinceIsReportedAndStandardPlays) {
    // Held by pointer so that the folder can be deleted in the middle of the test. Its path is
    // copied before the reset, as the object cannot be asked afterwards.
    auto own = std::make_unique<QTemporaryDir>();
    WriteOwnTones(*own, Notes("standard"));
    Menu().AskFolder = [&] { return own->path(); };
    Choose("Звуки из папки…");
    const QString path = own->path();
    own.reset();
    Restart();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(path)) << Errors[0].toStdString();
    ClickString(1);
    // Restart() brought in a new device, so its first call belongs to this click, and the bare
    // name shows the standard tones.
    EXPECT_EQ(Device->Calls.first(), "Open 1st.wav");
}

TEST_F(ToneSettings, ADamagedSettingsFileFallsBackWithOneMessage) {
    Choose(DropD);
    const QString path = QSettings().fileName();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The length is given because the text holds a zero byte, where a plain C string would
        // end: 7 bytes for the first line, 14 for the second, 4 binary ones and 7 for the last
        // word make 32.
        file.write("[Tones\nSource=tuning\n\xff\xfe\x00\x01garbage", 32);
    }
    Restart();
    ASSERT_EQ(Errors.size(), 1) << Errors.join("; ").toStdString();
    EXPECT_TRUE(Errors[0].contains("повреждён")) << Errors[0].toStdString();
    EXPECT_TRUE(Errors[0].contains("стандартные звуки")) << Errors[0].toStdString();
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    EXPECT_TRUE(QFile::exists(path + ".broken")) << "the user's file is kept";
    Restart();
    EXPECT_EQ(Errors.size(), 1) << "said again at the next start";
    // After the damaged file has been put aside, a new choice must be kept and restored as usual.
    Choose("Open G");
    Restart();
    EXPECT_EQ(Menu().Current(), ToneChoice::Tuned(Notes("open-g"), 440.0));
}

TEST_F(ToneSettings, TheSettingsFileIsFoundWhereQSettingsKeepsIt) {
    // The test with the named pipe puts it at SettingsFilePath(), which means something only if
    // QSettings uses that very path.
    EXPECT_EQ(SettingsFilePath(), QSettings().fileName());
    EXPECT_TRUE(SettingsFilesProblem().isEmpty());
}

// A named pipe in the settings file's place: opening it would wait for a writer for ever.
// The start says so once and goes on with the standard tones, keeping nothing.
TEST_F(ToneSettings, ANamedPipeForTheSettingsFileIsSaidOnceAndNeverOpened) {
    const QByteArray path = QFile::encodeName(SettingsFilePath());
    // mkfifo fails if the name is taken or its folder is missing, so both are seen to first.
    QFile::remove(SettingsFilePath());
    QDir().mkpath(QFileInfo(SettingsFilePath()).path());
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    // Should the program open it after all, a writer lets it go, and the test fails
    // instead of hanging.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        // 500 rounds of 20 ms give the program 10 seconds; once done is set, the thread ends
        // within about one round.
        for (int i = 0; i < 500 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!done) {
            ADD_FAILURE() << "the settings file was opened";
            // On Linux, opening a FIFO with O_RDWR does not wait for another end and counts as a
            // writer, which releases a blocked reader. The pause keeps that writer there long
            // enough for it to wake.
            const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::close(fd);
        }
    });
    // Declared after the thread and the flag, so it is destroyed before them, also when an ASSERT
    // leaves early. A std::thread destroyed without join would end the whole program.
    const struct Cleanup {
        QByteArray Path;
        std::atomic<bool>& Done;
        std::thread& Rescue;
        ~Cleanup() {
            Done = true;
            Rescue.join();
            ::unlink(Path.constData());
            // Puts the setting back to usable for the tests that follow. The pipe is already gone
            // by now, so the fixture's destructor can clear the settings without meeting it.
            SetSettingsUsable(true);
        }
    } cleanup{path, done, rescue};

    // Restart() will not do here: it creates a QSettings itself and calls Restore directly, while
    // this test is about RestoreAtStart.
    Form.reset();
    auto device = std::make_unique<ScriptedSoundDevice>();
    Device = device.get();
    Form = std::make_unique<TForm1>(std::move(device));
    bool alsoRestored = false;
    Menu().RestoreAtStart([&](QSettings&) { alsoRestored = true; });
    QElapsedTimer waited;
    waited.start();
    while (Errors.isEmpty() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], QStringLiteral("Файл настроек «%1» не прочитан: это именованный канал, а "
                                        "не обычный файл. Выбор звуков сохраняться не будет.")
                             .arg(SettingsFilePath()));
    EXPECT_FALSE(alsoRestored);
    EXPECT_EQ(Menu().Current(), ToneChoice{});
    // A choice plays, and is not kept.
    Choose(DropD);
    EXPECT_EQ(Menu().ToneFolder(), ToneCacheFolder(Notes("drop-d"), 440.0));
    EXPECT_EQ(Errors.size(), 1) << Errors.join("; ").toStdString();
    struct stat st {};
    // stat looks at the pipe without opening it. Still a FIFO, it was not replaced by a settings
    // file when the tuning was chosen.
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ToneSettings, AtStartTheKeptChoiceComesBackFromAThreadOfItsOwn) {
    Choose("Open G");
    Form.reset();
    auto device = std::make_unique<ScriptedSoundDevice>();
    Device = device.get();
    Form = std::make_unique<TForm1>(std::move(device));
    bool alsoRestored = false;
    Menu().RestoreAtStart([&](QSettings&) { alsoRestored = true; });
    // No event has been processed since the call, so a result from another thread cannot have
    // arrived; a choice already in place would have been read right here.
    EXPECT_EQ(Menu().Current(), ToneChoice{}) << "looked at on the window's thread";
    QElapsedTimer waited;
    waited.start();
    while (!alsoRestored && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The callback tells that the settings were read; the tones of the restored tuning may still
    // be in the making.
    WaitUntilReady();
    EXPECT_TRUE(alsoRestored);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
    EXPECT_EQ(Menu().Current(), ToneChoice::Tuned(Notes("open-g"), 440.0));
}

}  // namespace
