/*
 * Runs the context menu that picks what the six strings play: a tuning, an A4 pitch, a folder of
 * files or the working folder. A choice that needs new tones goes from Choose through MakeTones to
 * a worker and returns in TonesMade; one that succeeds ends in Use, which makes it current and
 * updates the hints. FRequest numbers the choices so that a late result can be recognised and
 * dropped. Looks at the working folder also run aside, one at a time, and ToneFile answers from
 * the last of them.
 */
#include "ui/TuningMenu.h"

#include "audio/ParseGuard.h"
#include "audio/Worker.h"
#include "ui/A4Dialog.h"
#include "ui/CustomTuningDialog.h"
#include "ui/FolderLook.h"
#include "ui/StringTable.h"
#include "ui/TForm1.h"
#include "ui/ToneSettings.h"
#include "ui/components/TApplication.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// The names the menu shows for the tone tool's tunings.
struct TTuningLabel {
    std::string_view Name;
    const char* Label;
};
constexpr std::array<TTuningLabel, 8> TuningLabels{{
    {"standard", QT_TRANSLATE_NOOP("TuningMenu", "Стандартный")},
    {"drop-d", "Drop D"},
    {"drop-c", "Drop C"},
    {"half-step-down", QT_TRANSLATE_NOOP("TuningMenu", "На полтона ниже")},
    {"full-step-down", QT_TRANSLATE_NOOP("TuningMenu", "На тон ниже")},
    {"open-g", "Open G"},
    {"open-d", "Open D"},
    {"dadgad", "DADGAD"},
}};

constexpr std::array<double, 7> Pitches{432, 435, 438, 440, 442, 443, 444};

QString LabelOf(std::string_view name) {
    for (const TTuningLabel& label : TuningLabels) {
        if (label.Name == name) {
            return QCoreApplication::translate("TuningMenu", label.Label);
        }
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// "Eb2 Ab2 Db3" -> "E♭ A♭ D♭": the letters a player reads, octaves left out.
QString Letters(const Pitch::Tuning& notes) {
    QStringList letters;
    for (const QString& name : SpelledNotes(notes)) {
        // The first letter is copied as it is and only later characters are read as signs, so
        // "Bb1" gives B♭ and the digit falls away.
        QString letter = name.left(1);
        for (const QChar c : name.mid(1)) {
            if (c == QLatin1Char('b')) {
                letter += QChar(0x266D);
            } else if (c == QLatin1Char('#')) {
                letter += QChar(0x266F);
            }
        }
        letters << letter;
    }
    return letters.join(QLatin1Char(' '));
}

QString HzText(double hz) {
    // Up to ten significant digits without trailing zeros, in the user's locale: 440 stays 440,
    // and 441.5 keeps its half.
    return QCoreApplication::translate("TuningMenu", "%1 Гц").arg(QLocale().toString(hz, 'g', 10));
}

std::optional<QString> AskFolderDialog(QWidget* parent) {
    const QString folder = QFileDialog::getExistingDirectory(
        parent, QCoreApplication::translate("TuningMenu", "Папка со звуками 1st.wav … 6th.wav"),
        QDir::homePath());
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace

TuningMenu::TuningMenu(TForm1& form)
    : FForm(form), FCancel(std::make_shared<std::atomic<bool>>(false)) {
    QWidget* const window = FForm.Window();
    AskFolder = [window] { return AskFolderDialog(window); };
    AskA4 = [window](double current) { return A4Dialog::Ask(window, current); };
    AskNotes = [window](const OwnNotes& current, double a4Hz) {
        return CustomTuningDialog::Ask(window, current, a4Hz);
    };
    Build();

    // A right click on any control that has no menu of its own reaches the window.
    window->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(window, &QWidget::customContextMenuRequested, this,
            [this, window](const QPoint& at) { Popup(window->mapToGlobal(at)); });
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, window);
        connect(shortcut, &QShortcut::activated, this, [this, window] {
            QWidget* at = QApplication::focusWidget();
            if (at == nullptr || at->window() != window) {
                at = window;
            }
            Popup(at->mapToGlobal(at->rect().center()));
        });
    }
    // A disabled control (the string buttons during a run) passes its right click on to
    // no one: the menu opens from here instead.
    for (int n = 1; n <= 6; ++n) {
        FForm.StringButton(n).Widget()->installEventFilter(this);
    }
    UpdateHints();
}

bool TuningMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* widget = static_cast<QWidget*>(watched);
        // An enabled button's event is left to go its normal way up to the window, whose own
        // policy opens the menu; opening it here as well would ask for it twice.
        if (!widget->isEnabled()) {
            Popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

TuningMenu::~TuningMenu() {
    *FCancel = true;  // checks of files end at once; writing goes on
    // One deadline serves all workers together: once the first has used up CloseWait, the rest are
    // given zero, never a negative time.
    const auto until = std::chrono::steady_clock::now() + CloseWait;
    for (const std::unique_ptr<Worker>& worker : FWorkers) {
        worker->Wait(std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
            until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{})));
    }
    FWorkers.clear();  // results that come later go nowhere
    // The override cursor belongs to the application, not to this menu, so a busy one left set
    // would stay after the menu is gone.
    SetBusy(false);
    delete FMenu.data();
}

void TuningMenu::Build() {
    FMenu = new QMenu(FForm.Window());
    // A click flips an item's tick by itself, before the choice has succeeded; Refresh at each
    // opening sets the ticks again from what is in use.
    connect(FMenu, &QMenu::aboutToShow, this, [this] { Refresh(); });

    // Radio items: one of each list is in use, or none (own notes, own files).
    const auto Radios = [](QMenu* menu) {
        auto* group = new QActionGroup(menu);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        return group;
    };
    FTunings = FMenu->addMenu(QCoreApplication::translate("TuningMenu", "Строй"));
    QActionGroup* tunings = Radios(FTunings);
    for (const Pitch::NamedTuning& named : Pitch::NamedTunings()) {
        // Dereferenced without a test, so each name NamedTunings lists has to be one that
        // FindTuning knows.
        const Pitch::Tuning notes = *Pitch::FindTuning(named.Name);
        QAction* item =
            FTunings->addAction(LabelOf(named.Name) + QStringLiteral(" — ") + Letters(notes));
        item->setCheckable(true);
        item->setActionGroup(tunings);
        item->setData(QVariant::fromValue(NoteNames(notes)));
        // BaseA4 is asked at the click, not while the menu is built: with A4 at 442, Drop D is
        // made at 442 too.
        connect(item, &QAction::triggered, this,
                Guarded([this, notes] { Choose(ToneChoice::Tuned(notes, BaseA4())); }));
    }

    FOwnNotes = FMenu->addAction(QCoreApplication::translate("TuningMenu", "Свой строй…"));
    FOwnNotes->setCheckable(true);
    connect(FOwnNotes, &QAction::triggered, this, Guarded([this] {
                const double a4Hz = BaseA4();
                if (const auto notes = AskNotes({BaseNotes(), BaseSpelling()}, a4Hz)) {
                    Choose(ToneChoice::Tuned(notes->Notes, a4Hz, notes->Spelling));
                }
            }));

    FPitches = FMenu->addMenu(QCoreApplication::translate("TuningMenu", "Ля первой октавы"));
    QActionGroup* pitches = Radios(FPitches);
    for (const double hz : Pitches) {
        QAction* item = FPitches->addAction(HzText(hz));
        item->setCheckable(true);
        item->setActionGroup(pitches);
        item->setData(hz);
        connect(item, &QAction::triggered, this, Guarded([this, hz] {
                    Choose(ToneChoice::Tuned(BaseNotes(), hz, BaseSpelling()));
                }));
    }
    FOtherA4 = FPitches->addAction(QCoreApplication::translate("TuningMenu", "Другая…"));
    // Carries no pitch in its data, which is why Refresh leaves it out of the comparison and ticks
    // it when no listed pitch matches.
    FOtherA4->setCheckable(true);
    FOtherA4->setActionGroup(pitches);
    connect(FOtherA4, &QAction::triggered, this, Guarded([this] {
                if (const auto hz = AskA4(BaseA4())) {
                    // Another A4 moves the pitch of the notes, so notes that passed before are
                    // checked again with it; on an error the current tones stay.
                    if (const QString error = CheckTuning(BaseNotes(), *hz); !error.isEmpty()) {
                        Report(error);
                        return;
                    }
                    Choose(ToneChoice::Tuned(BaseNotes(), *hz, BaseSpelling()));
                }
            }));

    FOwnFolder = FMenu->addAction(QCoreApplication::translate("TuningMenu", "Звуки из папки…"));
    FOwnFolder->setCheckable(true);
    connect(FOwnFolder, &QAction::triggered, this, Guarded([this] {
                if (const auto folder = AskFolder()) {
                    Choose(ToneChoice::OwnFolder(*folder));
                }
            }));
    FWorkingFolderItem =
        FMenu->addAction(QCoreApplication::translate("TuningMenu", "Звуки из рабочей папки"));
    FWorkingFolderItem->setCheckable(true);
    connect(FWorkingFolderItem, &QAction::triggered, this, Guarded([this] { UseWorkingFolder(); }));

    FMenu->addSeparator();
    QAction* standard =
        FMenu->addAction(QCoreApplication::translate("TuningMenu", "Стандартный строй, 440 Гц"));
    connect(standard, &QAction::triggered, this, Guarded([this] { Choose(ToneChoice{}); }));
    // The working folder is looked at when the menu opens, not before the window shows.
    Refresh(false);
}

// Standard counts as tuned here, so its notes and A4 are matched like a tuning's. The notes in the
// user's own files are not known, and while those play no tuning or pitch is ticked.
void TuningMenu::Refresh(bool lookAtFolder) {
    // What is ticked is what plays now; tones still being made are not ticked yet.
    const bool tuned = !FWorkingFolder && FChoice.Source != ToneChoice::TSource::Folder;
    const QStringList names = NoteNames(FChoice.Notes);
    bool named = false;
    for (QAction* item : FTunings->actions()) {
        const bool current = tuned && item->data().toStringList() == names;
        item->setChecked(current);
        named = named || current;
    }
    FOwnNotes->setChecked(tuned && !named);
    bool listed = false;
    for (QAction* item : FPitches->actions()) {
        if (item != FOtherA4) {
            // Exact comparison works because the item holds the same double that Choose was given:
            // 442 ticks its own item, while 441.5 matches none and goes to the last item, with its
            // value shown.
            const bool current = tuned && item->data().toDouble() == FChoice.A4Hz;
            item->setChecked(current);
            listed = listed || current;
        }
    }
    FOtherA4->setChecked(tuned && !listed);
    FOtherA4->setText(
        tuned && !listed
            ? QCoreApplication::translate("TuningMenu", "Другая… (%1)").arg(HzText(FChoice.A4Hz))
            : QCoreApplication::translate("TuningMenu", "Другая…"));
    FOwnFolder->setChecked(!FWorkingFolder && FChoice.Source == ToneChoice::TSource::Folder);
    FWorkingFolderItem->setChecked(FWorkingFolder);
    FWorkingFolderItem->setVisible(FWorkingFolder || FLook.HasTones);
    if (lookAtFolder) {
        LookAside();  // the item shows once the folder has answered
    }
}

void TuningMenu::Popup(const QPoint& globalPos) {
    FMenu->popup(globalPos);
}

void TuningMenu::Restore(QSettings& settings) {
    // Does the look and the load right here on the calling thread, unlike RestoreAtStart. Guarded
    // returns a callable, hence the second pair of brackets that runs it.
    Guarded([this, &settings] {
        FLook = FolderLook::Take(StandardTones);
        RestoreFrom(LoadToneChoice(settings), FLook.HasTones);
    })();
}

void TuningMenu::RestoreAtStart(std::function<void(QSettings&)> alsoFrom) {
    // Remembers the current number without taking a new one: if the user chooses something before
    // the answer comes, FRequest moves on and Restored leaves that choice alone.
    const unsigned request = FRequest;
    FLooking = true;
    const unsigned look = ++FLookAsked;
    // Turns true as soon as the folders have been looked at, before the settings are read, so slow
    // settings do not set off WatchLook's message about the working folder.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    RunAside([request, standard = StandardTones, finished,
              alsoFrom = std::move(alsoFrom)]() -> std::function<void(TuningMenu&)> {
        // Everything a kept choice needs is looked at here: the folders, the settings
        // files, and a kept folder's six files.
        const FolderLook found = FolderLook::Take(standard);
        *finished = true;
        const QString problem = SettingsFilesProblem();
        TLoadedChoice loaded;
        // The settings are opened only after the path check has found nothing; otherwise loaded
        // stays the standard choice.
        if (problem.isEmpty() && SettingsUsable()) {
            QSettings settings;
            loaded = LoadToneChoice(settings);
        }
        return [=](TuningMenu& menu) {
            // Looked has to go first, because Restored takes HasTones from the FLook it stores.
            menu.Looked(found);
            menu.Restored(request, problem, loaded, alsoFrom);
        };
    });
    WatchLook(look, finished);
}

void TuningMenu::RunAside(std::function<std::function<void(TuningMenu&)>()> job) {
    std::erase_if(FWorkers, [](const std::unique_ptr<Worker>& worker) { return worker->Done(); });
    FWorkers.push_back(Worker::Aside(
        this,
        [this, job = std::move(job)]() -> std::function<void()> {
            // The job runs in the worker and must not touch the menu; the function it returns is
            // handed the menu and does that part, with Guarded round it.
            std::function<void(TuningMenu&)> deliver = job();
            return [this, deliver = std::move(deliver)] { Guarded([&] { deliver(*this); })(); };
        },
        [](const QString& failure) { Report(failure); }));
}

void TuningMenu::Restored(unsigned request, const QString& settingsProblem,
                          const TLoadedChoice& loaded,
                          const std::function<void(QSettings&)>& alsoFrom) {
    const bool workingFolderHasTones = FLook.HasTones;
    if (!settingsProblem.isEmpty()) {
        SetSettingsUsable(false);
        Report(settingsProblem);
    }
    if (!SettingsUsable()) {
        // Without settings the standard choice is put in use, unless the user has chosen something
        // meanwhile; alsoFrom is not called, as there are no settings to give it.
        if (request == FRequest) {
            FRestoring = true;
            Use(ToneChoice{}, QString(), workingFolderHasTones);
            FRestoring = false;
        }
        return;
    }
    QSettings settings;
    if (request == FRequest) {  // else chosen meanwhile
        RestoreFrom(loaded, workingFolderHasTones);
    }
    if (alsoFrom) {
        alsoFrom(settings);
    }
}

void TuningMenu::RestoreFrom(const TLoadedChoice& loaded, bool workingFolderHasTones) {
    if (workingFolderHasTones) {
        // Tones in the working folder win over the kept choice, which stays in the settings
        // untouched, since Use keeps nothing for a working folder. A problem with the kept choice
        // is not reported in this case either.
        Use(ToneChoice{}, QString(), true);
        return;
    }
    if (!loaded.Problem.isEmpty()) {
        Report(loaded.Problem);
        // Said once: the next start does not say it again.
        QSettings settings;
        SaveToneChoice(settings, ToneChoice{});
    }
    // Keeps the Use calls below from writing back what was just read. A tuning goes through a
    // worker, so its Use comes later from TonesMade, with the flag cleared, and stores the same
    // choice again.
    FRestoring = true;
    if (loaded.Choice.Source == ToneChoice::TSource::Standard) {
        // Nothing chosen: string by string, the working folder's file where it has one.
        Use(ToneChoice{}, QString(), false);
    } else if (loaded.Choice.Source == ToneChoice::TSource::Folder) {
        // Its six files were looked at with the settings, off the window's thread.
        const QString folder = QDir(loaded.Choice.Folder).absolutePath();
        // A new number makes results still on their way stale. TonesMade drops those before it
        // reaches its SetBusy(false), so code that moves FRequest without starting a job has to
        // clear the busy state itself.
        ++FRequest;
        SetBusy(false);
        Use(ToneChoice::OwnFolder(folder), folder, false);
    } else {
        Choose(loaded.Choice);
    }
    FRestoring = false;
}

void TuningMenu::Choose(const ToneChoice& choice) {
    switch (choice.Source) {
        case ToneChoice::TSource::Folder: {
            const QStringList missing = MissingToneFiles(choice.Folder);
            if (!missing.isEmpty()) {
                Report(QCoreApplication::translate(
                           "TuningMenu",
                           "В папке «%1» нет %2: нужны все шесть файлов, 1st.wav … "
                           "6th.wav")
                           .arg(QDir::toNativeSeparators(choice.Folder),
                                missing.join(QStringLiteral(", "))));
                return;
            }
            ++FRequest;
            SetBusy(false);
            Use(ToneChoice::OwnFolder(QDir(choice.Folder).absolutePath()),
                QDir(choice.Folder).absolutePath(), false);
            return;
        }
        case ToneChoice::TSource::Standard: {
            // Asked for, standard means the program's own tones, wherever it was started.
            // From the last look at the folders: no stat on the window's thread.
            const QString installed = FLook.Installed;
            // Installed tones play from their own folder. With none installed and none in the
            // working folder, the folder stays empty and ToneFile gives bare names. Only an empty
            // Installed with HasTones set goes on to MakeTones, as bare names would then play the
            // working folder's tones.
            if (!installed.isEmpty() || !FLook.HasTones) {
                ++FRequest;
                SetBusy(false);
                Use(choice, installed, false);
                return;
            }
            // None installed beside a working folder of other tones: made like a tuning's.
            break;
        }
        case ToneChoice::TSource::Tuning:
            break;
    }
    MakeTones(choice);
}

void TuningMenu::UseWorkingFolder() {
    // The item may have been shown by an earlier look, so the files are checked again at the
    // click.
    const QStringList missing = MissingToneFiles(QDir::currentPath());
    if (!missing.isEmpty()) {
        Report(QCoreApplication::translate("TuningMenu", "В рабочей папке «%1» больше нет %2")
                   .arg(QDir::toNativeSeparators(QDir::currentPath()),
                        missing.join(QStringLiteral(", "))));
        return;
    }
    ++FRequest;
    SetBusy(false);
    Use(ToneChoice{}, QString(), true);
}

void TuningMenu::MakeTones(const ToneChoice& choice) {
    const ToneSet set = MakeToneSet(choice.Notes, choice.A4Hz);
    const QString folder = ToneCacheFolder(choice.Notes, choice.A4Hz);
    // The number travels with the job and is compared in TonesMade: if request 5 finishes when
    // FRequest is already 6, its tones are not put in use.
    const unsigned request = ++FRequest;
    SetBusy(true);
    // The cache's files go through the probe process before libsndfile parses them here.
    ParseGuard::EnsureStarted();
    // The job holds its own share of FCancel, so the flag outlives the menu when a worker is still
    // writing after the destructor's wait.
    RunAside(
        [request, choice, folder, set, cancel = FCancel]() -> std::function<void(TuningMenu&)> {
            QString error;
            // A standard exception becomes an error text, so TonesMade still gets a result and can
            // end the busy state.
            try {
                error = MakeToneSetIn(folder, set, cancel.get());
            } catch (const std::exception& failure) {
                error = QString::fromUtf8(failure.what());
            }
            return [=](TuningMenu& menu) { menu.TonesMade(request, choice, folder, error); };
        });
}

void TuningMenu::TonesMade(unsigned request, const ToneChoice& choice, const QString& folder,
                           const QString& error) {
    if (request != FRequest) {
        return;  // a later choice came meanwhile
    }
    // Reached for the newest request alone, so the busy cursor stays while a later choice is still
    // being made.
    SetBusy(false);
    if (!error.isEmpty()) {
        Report(QCoreApplication::translate("TuningMenu",
                                           "Звуки строя не записаны: %1. Играют прежние звуки.")
                   .arg(error));
        return;
    }
    Use(choice, folder, false);
}

void TuningMenu::Use(const ToneChoice& choice, const QString& folder, bool workingFolder) {
    // These three change together, and before ToneFile is called below, since it picks the file
    // from FFolder and FWorkingFolder.
    FChoice = choice;
    FFolder = folder;
    FWorkingFolder = workingFolder;
    if (!workingFolder && !FRestoring && SettingsUsable()) {
        QSettings settings;
        SaveToneChoice(settings, choice);
    }
    // A replay after the repeat pause opens FileName again: from now on it is the new
    // tone. A sounding tone plays on; the next string or run step assigns its own file.
    TMediaPlayer& player = *FForm.MediaPlayer1;
    const std::uint8_t current = FForm.Tuner->CurrentString;
    if (!player.FileName().isEmpty() && IsStringNumber(current)) {
        player.SetFileName(ToneFile(current));
    }
    UpdateHints();
}

void TuningMenu::UpdateHints() {
    const bool known = !FWorkingFolder && FChoice.Source != ToneChoice::TSource::Folder;
    const QStringList names = SpelledNotes(FChoice);
    for (int n = 1; n <= 6; ++n) {
        QString hint =
            QCoreApplication::translate("TForm1", StringTable[static_cast<std::size_t>(n)].Hint);
        if (known) {
            // The names run from the sixth string to the first: button 6 takes names[0], button 1
            // takes names[5].
            hint += QStringLiteral(" — ") + names[6 - n];
        }
        // The accessible description follows the hint; the name stays the string's.
        FForm.StringButton(n).SetHint(hint);
    }
}

void TuningMenu::SetBusy(bool busy) {
    // Qt stacks override cursors, so each one set needs one restore. Two tunings picked in a row
    // call this with true twice but push one cursor, which a single false takes off.
    if (busy == FBusy) {
        return;
    }
    FBusy = busy;
    if (busy) {
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// The starting point when one part of the tuning is changed. This, BaseSpelling and BaseA4 use the
// same test, so they agree: with the user's own files playing, they give the standard notes, no
// spelling and 440.
Pitch::Tuning TuningMenu::BaseNotes() const {
    const bool tuned = !FWorkingFolder && FChoice.Source != ToneChoice::TSource::Folder;
    return tuned ? FChoice.Notes : ToneChoice::StandardNotes();
}

QStringList TuningMenu::BaseSpelling() const {
    const bool tuned = !FWorkingFolder && FChoice.Source != ToneChoice::TSource::Folder;
    return tuned ? FChoice.Spelling : QStringList();
}

double TuningMenu::BaseA4() const {
    const bool tuned = !FWorkingFolder && FChoice.Source != ToneChoice::TSource::Folder;
    return tuned ? FChoice.A4Hz : 440.0;
}

QString TuningMenu::ToneFile(std::uint8_t n) {
    const QString name = QString::fromUtf8(StringTable[n].ToneFile);
    if (!FFolder.isEmpty()) {
        return QDir(FFolder).filePath(name);
    }
    // From the last look, never a stat here; looked at again for the next press. Whatever
    // stands at the name in the working folder is the user's and wins, even one that will
    // not play (the player says why); only a name that is free falls back.
    const FolderLook look = FLook;
    LookAside();
    // A bare name is resolved against the working folder. The installed file is taken only after
    // an answered look that found string n's name free and an installed folder to go to, and never
    // while the working folder itself is the choice.
    if (FWorkingFolder || !look.Answered || look.Present[n] || look.Installed.isEmpty()) {
        return name;
    }
    return QDir(look.Installed).filePath(name);
}

void TuningMenu::LookAside() {
    // Several calls during one look set the same flag and lead to a single further look.
    if (FLooking) {
        FLookAgain = true;  // it may have looked before what is asked about now
        return;
    }
    FLooking = true;
    const unsigned look = ++FLookAsked;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    RunAside([standard = StandardTones, finished]() -> std::function<void(TuningMenu&)> {
        FolderLook found = FolderLook::Take(standard);
        *finished = true;
        return [found](TuningMenu& menu) { menu.Looked(found); };
    });
    WatchLook(look, finished);
}

void TuningMenu::WatchLook(unsigned look, std::shared_ptr<const std::atomic<bool>> finished) {
    // Said once while the folder does not answer; said again after it has answered once more.
    // A look that has ended but whose answer waits in the event loop has answered.
    QTimer::singleShot(LookPatience, this, [this, look, finished] {
        // If look 3 is still out when the timer fires, FLookAnswered is at most 2 and the message
        // can appear; once Looked has run for it, the number is 3 and the timer ends silently.
        if (FLookAnswered < look && !*finished && !FSaidNoAnswer) {
            FSaidNoAnswer = true;
            Report(QCoreApplication::translate(
                       "TuningMenu",
                       "Рабочая папка «%1» не отвечает (сетевой или подключаемый диск?): "
                       "файлы в ней не проверены")
                       .arg(QDir::toNativeSeparators(QDir::currentPath())));
        }
    });
}

void TuningMenu::Looked(const FolderLook& look) {
    FLooking = false;
    // One look runs at a time, so the last number asked is the one that has just answered.
    FLookAnswered = FLookAsked;
    FSaidNoAnswer = false;
    FLook = look;
    FWorkingFolderItem->setVisible(FWorkingFolder || FLook.HasTones);
    // The flag is cleared as it is read. FLooking has to be false by now, or LookAside would only
    // set the flag again instead of starting a look.
    if (std::exchange(FLookAgain, false)) {
        LookAside();
    }
}

void TuningMenu::Report(const QString& message) {
    // With no Application object the message is dropped.
    if (Application) {
        Application->ShowException(std::runtime_error(message.toStdString()));
    }
}
