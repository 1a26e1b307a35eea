// The program's own standard tones, installed with it, play wherever it is started: a
// working folder's own files win string by string, and the standard choice asked for in the
// menu always means the installed tones.
#include "tests/tuning/TuningFixture.h"
#include "ui/ToneChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <vector>

namespace {

class StandardTones : public TuningFixture {
protected:
    StandardTones() {
        Installed = WriteOwnTones(InstalledDir, Notes("standard"));
        KnowFolder(Installed);
        Before = QDir::currentPath();
        EXPECT_TRUE(QDir::setCurrent(Working.path()));
        Menu().StandardTones = [this] { return Installed; };
    }
    ~StandardTones() override { QDir::setCurrent(Before); }

    // The program started again in the working folder.
    void Restart() {
        Form.reset();
        auto device = std::make_unique<ScriptedSoundDevice>();
        Device = device.get();
        Form = std::make_unique<TForm1>(std::move(device));
        for (const QString& name : ToneFileNames()) {
            Device->Files[name] = ToneMs;
        }
        KnowFolder(Installed);
        Menu().StandardTones = [this] { return Installed; };
        QSettings settings;
        Menu().Restore(settings);
        WaitUntilReady();
    }

    // What a click on string n opens.
    QString OpenedFor(int n) {
        Device->ClearLog();
        ClickString(n);
        const QStringList opened = Device->Calls.filter("Open ");
        Run(TunerFixture::ToneMs + 100);
        return opened.isEmpty() ? QString() : opened.first().mid(5);
    }
    QString InstalledFile(const char* name) const { return QDir(Installed).filePath(name); }
    void Put(const char* name) const {
        QFile file(QDir(Working.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir InstalledDir;
    QTemporaryDir Working;
    QString Installed;
    QString Before;
};

const char* const Names[] = {"", "1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"};

// Started in a folder without tones (a terminal in the home folder), every string plays the
// installed tone, with no message.
TEST_F(StandardTones, AWorkingFolderWithoutTonesPlaysTheInstalledOnes) {
    Restart();
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(OpenedFor(n), InstalledFile(Names[n])) << "string " << n;
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
}

// Where the working folder has a string's file, that one plays, as it always has; whatever
// stands at the name counts, even a folder, which the player then reports by name.
TEST_F(StandardTones, TheWorkingFoldersOwnFilesWinStringByString) {
    Put("6th.wav");
    Put("2nd.wav");
    ASSERT_TRUE(QDir(Working.path()).mkdir("4th.wav"));
    Restart();
    const std::vector<QString> expected{
        "",        InstalledFile("1st.wav"), "2nd.wav", InstalledFile("3rd.wav"),
        "4th.wav", InstalledFile("5th.wav"), "6th.wav"};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(OpenedFor(n), expected[static_cast<std::size_t>(n)]) << "string " << n;
    }
    // A file taken away while the window is open gives way to the installed one, from the
    // next look at the folder (each press and menu opening starts one, off the window's
    // thread).
    ASSERT_TRUE(QFile::remove(QDir(Working.path()).filePath("6th.wav")));
    Menu().LookAside();
    QElapsedTimer waited;
    waited.start();
    while (Menu().Looking() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_FALSE(Menu().Looking());
    EXPECT_EQ(OpenedFor(6), InstalledFile("6th.wav"));
}

// With nothing installed and nothing in the working folder, the bare name is opened, and the
// player says it is not found, as before.
TEST_F(StandardTones, WithNoToneAnywhereTheBareNameIsOpened) {
    Installed.clear();
    Restart();
    EXPECT_EQ(OpenedFor(1), "1st.wav");
}

// The standard choice in the menu means the installed tones, also beside a working folder of
// six tones of the user's own, and with a tuning in use before.
TEST_F(StandardTones, TheStandardChoiceAlwaysMeansTheInstalledTones) {
    QTemporaryDir own;
    WriteOwnTones(own, Notes("open-g"));
    for (const QString& name : ToneFileNames()) {
        ASSERT_TRUE(
            QFile::copy(QDir(own.path()).filePath(name), QDir(Working.path()).filePath(name)));
    }
    Restart();
    ASSERT_TRUE(Menu().WorkingFolderInUse());
    EXPECT_EQ(OpenedFor(6), "6th.wav");

    Choose("Стандартный строй, 440 Гц");
    EXPECT_FALSE(Menu().WorkingFolderInUse());
    EXPECT_EQ(Menu().ToneFolder(), Installed);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(OpenedFor(n), InstalledFile(Names[n])) << "string " << n;
    }
    Choose(DropD);
    Choose("Стандартный строй, 440 Гц");
    EXPECT_EQ(OpenedFor(5), InstalledFile("5th.wav"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
}

}  // namespace
