/*
 * Works the tones menu over the scripted device and checks what the user hears, reads and sees.
 * Most tests choose an item and compare the device's log: "Open 6th.wav" is a tone played by its
 * bare name, a full path is one from a made or chosen folder. The dialogs are answered by
 * functions set on the menu (AskA4, AskNotes, AskFolder), and refusals are collected in Errors. A
 * second fixture shows the window and sends it real mouse and key events, to see that the menu
 * opens at all.
 */
#include "tests/tuning/TuningFixture.h"
#include "ui/ToneChoice.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace {

class TuningMenuTest : public TuningFixture {
protected:
    // Runs after the base class has pointed the cache at the test's own folder, so this path is
    // the one the window will use.
    TuningMenuTest() {
        DropDFolder = ToneCacheFolder(Notes("drop-d"), 440.0);
        KnowFolder(DropDFolder);
    }
    QString DropDFile(const char* name) const { return QDir(DropDFolder).filePath(name); }
    // Leaves out the Play entries, so that tests can compare the files and their order alone.
    QStringList Opened() const { return Device->Calls.filter("Open "); }
    QString DropDFolder;
};

TEST_F(TuningMenuTest, WithNothingChosenTheBareNamesPlayAsEver) {
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    ClickString(6);
    EXPECT_EQ(Device->Calls, (QStringList{"Open 6th.wav", "Play"}));
}

TEST_F(TuningMenuTest, TheNextStringPlaysTheChosenTuningsFile) {
    Choose(DropD);
    EXPECT_EQ(Menu().ToneFolder(), DropDFolder);
    EXPECT_TRUE(DropDFolder.startsWith(CacheHome() + "/guitar-tuner/"))
        << DropDFolder.toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
    ClickString(6);
    EXPECT_EQ(Device->Calls, (QStringList{"Open " + DropDFile("6th.wav"), "Play"}));

    Choose("Стандартный строй, 440 Гц");
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    ClickString(6);
    EXPECT_EQ(Opened().last(), "Open 6th.wav");
}

TEST_F(TuningMenuTest, AStringPressedWhileTheTonesAreMadePlaysThePreviousOnes) {
    // Done without Choose, which would return only after the tones are ready and so miss the time
    // this test is about.
    Menu().Menu()->aboutToShow();
    Item(DropD)->trigger();
    ASSERT_TRUE(Menu().Busy());
    // An assertion that ends the test, because the next line uses the pointer.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    ClickString(6);  // the result can only arrive through the event loop
    EXPECT_EQ(Opened().last(), "Open 6th.wav");
    WaitUntilReady();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ClickString(6);
    EXPECT_EQ(Opened().last(), "Open " + DropDFile("6th.wav"));
}

TEST_F(TuningMenuTest, AChoiceWhileAToneSoundsLetsItPlayOnAndTheReplayUsesTheNewTone) {
    SetRepeat(true);
    ClickString(6);
    Run(100);
    // Drops the first Open and Play, so whatever the choice itself does to the device would stand
    // alone in the log.
    Device->ClearLog();
    Choose(DropD);
    EXPECT_TRUE(Device->Calls.isEmpty()) << Device->Calls.join(", ").toStdString();
    EXPECT_TRUE(Device->IsPlaying());
    EXPECT_EQ(Device->OpenFile(), "6th.wav");
    RunUntilToneEnds();
    Run(50 * 50);
    // Just one Open since the log was emptied: the replay's, already with the new path.
    EXPECT_EQ(Opened(), QStringList{"Open " + DropDFile("6th.wav")});
}

TEST_F(TuningMenuTest, ARunUsesTheNewTonesFromItsNextStep) {
    Click(*Form->Button7);
    // Half a tone's length, so that the choice falls in the middle of the run's first string.
    Run(TunerFixture::ToneMs / 2);
    ASSERT_EQ(Tuner().RunStep, 1);
    Choose(DropD);
    EXPECT_EQ(Device->OpenFile(), "6th.wav") << "the sounding step was cut";
    // Goes on until the run leaves its first string, whenever that is. Two tone lengths more then
    // bring in 4th.wav and no further string, which gives the three entries expected below.
    while (Tuner().RunStep == 1) {
        Step();
    }
    Run(TunerFixture::ToneMs * 2);
    EXPECT_EQ(Opened(), (QStringList{"Open 6th.wav", "Open " + DropDFile("5th.wav"),
                                     "Open " + DropDFile("4th.wav")}));
}

TEST_F(TuningMenuTest, HintsAndAccessibleDescriptionsNameTheNotesOfTheTuning) {
    EXPECT_EQ(Form->Button6->Hint(), "6-я струна — E2");
    Choose(DropD);
    // The empty first entry lets the string's number serve as the index. The text after the dash
    // is the description: "6-я струна — D2" gives "D2".
    const char* const expected[] = {"",
                                    "1-я струна — E4",
                                    "2-я струна — B3",
                                    "3-я струна — G3",
                                    "4-я струна — D3",
                                    "5-я струна — A2",
                                    "6-я струна — D2"};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(Form->StringButton(n).Hint(), expected[n]);
        // Read after the name ("6-я струна"), the description is the note alone.
        EXPECT_EQ(Form->StringButton(n).Widget()->accessibleDescription(),
                  QString::fromUtf8(expected[n]).section(QStringLiteral(" — "), 1));
    }
    // Own files: their notes are unknown, so the hint says only the string.
    QTemporaryDir own;
    // The files do hold Open G, yet the hint must not name its notes, as the menu is given only a
    // folder.
    WriteOwnTones(own, Notes("open-g"));
    Menu().AskFolder = [&] { return own.path(); };
    Choose("Звуки из папки…");
    EXPECT_EQ(Form->Button6->Hint(), "6-я струна");
}

TEST_F(TuningMenuTest, TicksTheTuningAndThePitchInUse) {
    // aboutToShow comes first, as it does before a real menu appears, so the ticks read here are
    // those the user would see.
    const auto checked = [&](const QString& text) {
        Menu().Menu()->aboutToShow();
        return Item(text)->isChecked();
    };
    EXPECT_TRUE(checked("Стандартный — E A D G B E"));
    // Item compares the beginning of the text, so this finds the pitch and not "Стандартный строй,
    // 440 Гц".
    EXPECT_TRUE(checked("440 Гц"));
    EXPECT_FALSE(checked(DropD));
    Choose(DropD);
    Choose("442 Гц");
    EXPECT_EQ(Menu().ToneFolder(), ToneCacheFolder(Notes("drop-d"), 442.0));
    EXPECT_TRUE(checked(DropD));
    EXPECT_FALSE(checked("Стандартный — E A D G B E"));
    EXPECT_TRUE(checked("442 Гц"));
    EXPECT_FALSE(checked("440 Гц"));
    // Drop D has an item of its own, so the one for own notes stays without a tick.
    EXPECT_FALSE(checked("Свой строй…"));
}

TEST_F(TuningMenuTest, OtherPitchAndOwnNotesComeFromTheirDialogs) {
    Menu().AskA4 = [](double current) {
        EXPECT_EQ(current, 440.0);
        return 441.5;
    };
    Choose("Другая…");
    EXPECT_EQ(Menu().ToneFolder(), ToneCacheFolder(Notes("standard"), 441.5));
    Menu().Menu()->aboutToShow();
    EXPECT_TRUE(Item("Другая…")->isChecked());
    // The number is written as the system's locale writes it, 441.5 or 441,5, so the expected text
    // is built with QLocale too. Item still finds it, as the text begins as before.
    EXPECT_EQ(Item("Другая…")->text(), "Другая… (" + QLocale().toString(441.5) + " Гц)");

    // Semitones from A4, string 6 first: -31 is D2 and -26 is G2, so string 5 is the one to show
    // G2 in its hint.
    const Pitch::Tuning own{-31, -26, -21, -14, -10, -5};  // D2 G2 C3 G3 B3 E4
    Menu().AskNotes = [&](const OwnNotes& current, double a4Hz) {
        EXPECT_EQ(current.Notes, Notes("standard"));
        EXPECT_EQ(a4Hz, 441.5);
        // With no spelling given, the hint falls back on the usual name of the note.
        return OwnNotes{own, {}};
    };
    Choose("Свой строй…");
    EXPECT_EQ(Menu().Current(), ToneChoice::Tuned(own, 441.5));
    Menu().Menu()->aboutToShow();
    EXPECT_TRUE(Item("Свой строй…")->isChecked());
    EXPECT_EQ(Form->Button5->Hint(), "5-я струна — G2");
}

TEST_F(TuningMenuTest, APitchTheToneToolRefusesIsReportedAndChangesNothing) {
    Menu().AskA4 = [](double) { return 500.0; };
    Choose("Другая…");
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("от 400 до 480 Гц")) << Errors[0].toStdString();
    // The refused pitch must not stay behind as the current choice, or it would be used with the
    // next tuning.
    EXPECT_EQ(Menu().Current(), ToneChoice{});
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
}

TEST_F(TuningMenuTest, AnOwnFolderPlaysItsFilesAndOneLackingFilesIsRefusedByName) {
    QTemporaryDir own;
    WriteOwnTones(own, Notes("standard"));
    KnowFolder(own.path());
    Menu().AskFolder = [&] { return own.path(); };
    Choose("Звуки из папки…");
    ClickString(2);
    EXPECT_EQ(Opened().last(), "Open " + QDir(own.path()).filePath("2nd.wav"));

    QTemporaryDir lacking;
    WriteOwnTones(lacking, Notes("standard"));
    // Two files are taken away, so the message has to list every lacking name and not stop at the
    // first.
    QFile::remove(QDir(lacking.path()).filePath("2nd.wav"));
    QFile::remove(QDir(lacking.path()).filePath("5th.wav"));
    Menu().AskFolder = [&] { return lacking.path(); };
    Choose("Звуки из папки…");
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("2nd.wav, 5th.wav")) << Errors[0].toStdString();
    // 1st.wav is there, so it must not appear in the list of lacking files.
    EXPECT_FALSE(Errors[0].contains("1st.wav,")) << Errors[0].toStdString();
    EXPECT_EQ(Menu().ToneFolder(), own.path()) << "the refused folder replaced the one in use";
}

TEST_F(TuningMenuTest, ATuningThatCannotBeWrittenKeepsThePreviousTonesWithOneMessage) {
    // The cache's place taken by a file: no folder can be made there.
    QFile blocker(CacheHome() + "/guitar-tuner");
    // Opening for writing creates an empty file. No folder can be made below a file, whatever
    // rights the user running the test has, which could not be said of a folder made read-only.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Choose(DropD);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith("Звуки строя не записаны")) << Errors[0].toStdString();
    EXPECT_TRUE(Menu().ToneFolder().isEmpty());
    // The hints still name standard's low E: they change only along with the tones.
    EXPECT_EQ(Form->Button6->Hint(), "6-я струна — E2");
}

// The menu opens where users look for it.
class TuningMenuOnScreen : public TuningFixture {
protected:
    TuningMenuOnScreen() {
        Form->Show();
        QWidget* window = Form->Window();
        window->activateWindow();
        // The window must be on screen before events are sent: windowHandle is null until the
        // native window exists.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // Runs before the base class destroys the window, so no open menu is left when its owner goes.
    ~TuningMenuOnScreen() override { Menu().Menu()->hide(); }
    bool MenuOpens() {
        // Runs the event loop for up to 2 s and returns as soon as the menu is visible, since it
        // need not open within the click itself.
        return QTest::qWaitFor([&] { return Menu().Menu()->isVisible(); }, 2000);
    }
    void RightClickAt(QPoint at) {
        // Sent to the native window and not to a widget, so Qt itself finds what lies under the
        // point, as with a real click.
        QTest::mouseClick(Form->Window()->windowHandle(), Qt::RightButton, {}, at);
    }
};

TEST_F(TuningMenuOnScreen, ARightClickOnAStringButtonOpensIt) {
    RightClickAt({20, 160});
    EXPECT_TRUE(MenuOpens());
    EXPECT_TRUE(Device->Calls.isEmpty()) << "the right click played a string";
}

TEST_F(TuningMenuOnScreen, ARightClickOnThePictureOpensIt) {
    RightClickAt({220, 60});
    EXPECT_TRUE(MenuOpens());
}

TEST_F(TuningMenuOnScreen, ARightClickOnADisabledButtonDuringARunOpensIt) {
    Click(*Form->Button7);
    // The run is what disables the button; if it did not, the click below would only repeat the
    // test of an enabled one.
    ASSERT_FALSE(Form->Button3->Enabled());
    // Qt gives a disabled widget no mouse clicks to handle, so a menu opened by the button alone
    // would not appear here.
    RightClickAt({84, 164});
    EXPECT_TRUE(MenuOpens());
}

TEST_F(TuningMenuOnScreen, ShiftF10OpensIt) {
    // Goes to whichever widget has the focus, so the key has to work without a button being
    // clicked first.
    QTest::keyClick(Form->Window()->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(MenuOpens());
}

TEST_F(TuningMenuOnScreen, TheMenuKeyOpensIt) {
    QTest::keyClick(Form->Window()->windowHandle(), Qt::Key_Menu);
    EXPECT_TRUE(MenuOpens());
}

}  // namespace
