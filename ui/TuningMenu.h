#pragma once

#include "ui/FolderLook.h"
#include "ui/ToneChoice.h"
#include "ui/ToneSettings.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <vector>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QPoint;
class QSettings;
class TForm1;
class Worker;

// The window's context menu (right click anywhere on it, the Menu key, Shift+F10) that
// chooses the tones: a named tuning, six notes of one's own, A4, a folder of one's own
// files, back to standard; and the tones that go with the choice.
//
// Tones for a tuning are made in the user's cache folder on a worker thread while the
// window goes on working with the previous tones; they are used, and the choice is
// remembered in the user's settings, only once all six are there complete. A choice takes
// effect from the next tone: a sounding tone is never cut. The cache is checked with the
// player's rules for hostile files, and a worker held up by its files never holds up the
// window: closing waits for it at most CloseWait.
class TuningMenu : public QObject {
public:
    explicit TuningMenu(TForm1& form);
    // Tones being made are given CloseWait to be finished rather than left as temporary
    // files; a worker still busy then is let go.
    ~TuningMenu() override;
    static constexpr std::chrono::milliseconds CloseWait{1500};

    QMenu* Menu() const { return FMenu.data(); }
    // Opens the menu with its ticks brought up to date.
    void Popup(const QPoint& globalPos);

    // At start: a working folder that holds all six files wins, as it always has; else the
    // remembered choice. One that no longer works falls back to standard with one message.
    void Restore(QSettings& settings);
    // The same for the program's start, the window's thread left free: the folders and
    // the settings files are looked at on a thread of their own, and the choice follows
    // when they have answered (unless one was made meanwhile). Settings files that must
    // not be opened (SettingsFilesProblem) are said so once, and no choice is kept then;
    // otherwise alsoFrom restores more from the same settings.
    void RestoreAtStart(std::function<void(QSettings&)> alsoFrom = {});

    // Every item ends in one of these.
    void Choose(const ToneChoice& choice);
    void UseWorkingFolder();

    // The choice in use, and whether the working folder's own files are in use instead.
    const ToneChoice& Current() const noexcept { return FChoice; }
    bool WorkingFolderInUse() const noexcept { return FWorkingFolder; }
    // Tones are being made.
    bool Busy() const noexcept { return FBusy; }
    // The folder of the tones in use; empty when nothing is chosen (or the working folder's
    // own files are in use), which plays each string's file from the working folder.
    const QString& ToneFolder() const noexcept { return FFolder; }
    // What the player opens for string n: the folder's path to it; with no folder, the bare
    // name where the working folder had that file at the last look (or nothing has the file,
    // which the player then reports as missing; or the folder has not answered yet), else
    // the program's own standard tone. Looks at no file: it starts the next look aside.
    QString ToneFile(std::uint8_t n);
    // The last look at the folders (FolderLook), and a new one started aside.
    const FolderLook& LastLook() const noexcept { return FLook; }
    void LookAside();
    bool Looking() const noexcept { return FLooking; }
    // How long a look at the folders may take before the window says it does not answer.
    static constexpr std::chrono::milliseconds LookPatience{2000};

    // The dialogs, replaceable in tests. Each returns nothing when cancelled.
    std::function<std::optional<QString>()> AskFolder;
    std::function<std::optional<double>(double current)> AskA4;
    std::function<std::optional<OwnNotes>(const OwnNotes& current, double a4Hz)> AskNotes;
    // Where the program's own standard tones are; InstalledTones unless replaced in tests.
    std::function<QString()> StandardTones = &Folders::InstalledTones;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void RestoreFrom(const TLoadedChoice& loaded, bool workingFolderHasTones);
    void Restored(unsigned request, const QString& settingsProblem, const TLoadedChoice& loaded,
                  const std::function<void(QSettings&)>& alsoFrom);
    void Looked(const FolderLook& look);
    void WatchLook(unsigned look, std::shared_ptr<const std::atomic<bool>> finished);
    void Refresh(bool lookAtFolder = true);
    void UpdateHints();
    void Use(const ToneChoice& choice, const QString& folder, bool workingFolder);
    void MakeTones(const ToneChoice& choice);
    void TonesMade(unsigned request, const ToneChoice& choice, const QString& folder,
                   const QString& error);
    void SetBusy(bool busy);
    // Runs job on a Worker: one held up by a hung folder or a stalled file is let go when
    // the menu goes. What job returns is called on the window's thread, unless the menu is
    // gone by then; the menu's end waits a while for every job. A job that fails is said.
    void RunAside(std::function<std::function<void(TuningMenu&)>()> job);
    // Base of a new A4 or a new tuning: what is in use when it is a tuning, else standard.
    Pitch::Tuning BaseNotes() const;
    QStringList BaseSpelling() const;
    double BaseA4() const;
    static void Report(const QString& message);

    TForm1& FForm;
    QPointer<QMenu> FMenu;  // a child of the window
    QMenu* FTunings = nullptr;
    QMenu* FPitches = nullptr;
    QAction* FOwnNotes = nullptr;
    QAction* FOtherA4 = nullptr;
    QAction* FOwnFolder = nullptr;
    QAction* FWorkingFolderItem = nullptr;

    ToneChoice FChoice;
    QString FFolder;
    bool FWorkingFolder = false;
    bool FBusy = false;
    bool FRestoring = false;  // a restored choice is kept already
    unsigned FRequest = 0;    // the latest choice that makes tones; older results are dropped
    std::shared_ptr<std::atomic<bool>> FCancel;  // the menu is going: checks of files end
    std::vector<std::unique_ptr<Worker>> FWorkers;
    FolderLook FLook;
    bool FLooking = false;    // a look is under way
    bool FLookAgain = false;  // and another is wanted once it answers
    unsigned FLookAsked = 0;  // looks started, and the last that answered
    unsigned FLookAnswered = 0;
    bool FSaidNoAnswer = false;
};
