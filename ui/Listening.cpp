/*
 * Turns menu commands into work on a capture device and the device's answers into what the window
 * shows. A start runs from Start to StartOn on the device's thread and comes back as a queued call
 * to Started; a reading goes through Heard into FFigures, and Show then draws the panel and the
 * string's line. Jobs take copies of what they need and change the object's state only through
 * calls queued to the window's thread. FGeneration rises with each start and stop, so a result
 * that was overtaken is dropped on arrival.
 */
#include "ui/Listening.h"

#include "audio/SystemSoundDevice.h"
#include "core/Pitch.h"
#include "core/pitch/Notes.h"
#include "ui/ListenTexts.h"
#include "ui/ListeningThread.h"
#include "ui/StringTable.h"
#include "ui/TForm1.h"
#include "ui/ToneSettings.h"
#include "ui/TuningMenu.h"
#include "ui/components/TApplication.h"
#include "ui/components/TTuneMeter.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

const QString OnKey = QStringLiteral("Listening/On");
// An absent key stands for the default source: SaveSource removes both source keys rather than
// writing empty ones.
const QString SourceKey = QStringLiteral("Listening/Source");
const QString SourceNameKey = QStringLiteral("Listening/SourceDescription");

// Fill and outline change together; PaintLines later reads the brush alone to learn a line's
// colour.
void Paint(TShape& line, TColor color) {
    line.Brush().SetColor(color);
    line.Pen().SetColor(color);
}

QString NoteText(double hz, double a4Hz) {
    return QString::fromStdString(pitch::NoteName(pitch::NearestNoteOf(hz, a4Hz).Midi));
}

}  // namespace

// FForm is declared ahead of FFigures and so is set first, which StringsHz and A4Hz rely on; the
// form must already have its Tunings.
Listening::Listening(TForm1& form) : FForm(form), FFigures(StringsHz(), A4Hz(), 0.0) {
    // Device() calls this once, so a replacement has to be set before the first start or the first
    // opening of the sources submenu.
    MakeDevice = [] { return MakeSystemCaptureDevice(); };
    QWidget* const window = FForm.Window();

    // Before the menu's last part, back to standard, which keeps its place at the end.
    QMenu* const menu = FForm.Tunings->Menu();
    const QList<QAction*> items = menu->actions();
    // With five items this is the fourth, and the new ones go in ahead of it; with fewer than two
    // it is null and Qt appends them at the end.
    QAction* const before = items.size() >= 2 ? items[items.size() - 2] : nullptr;
    menu->insertSeparator(before);
    FItem = new QAction(QCoreApplication::translate("Listening", "Слушать"), menu);
    menu->insertAction(before, FItem);
    FItem->setCheckable(true);
    FItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    FItem->setShortcutVisibleInContextMenu(true);
    // The shortcut works with the menu closed too.
    window->addAction(FItem);
    // triggered, not toggled: the setChecked calls made in SetOn, Started and Failed do not emit
    // it and so cannot lead back here.
    connect(FItem, &QAction::triggered, this,
            [this](bool checked) { Guarded([this, checked] { SetOn(checked); })(); });
    FSources = new QMenu(QCoreApplication::translate("Listening", "Вход для слушания"), menu);
    menu->insertMenu(before, FSources);
    connect(FSources, &QMenu::aboutToShow, this, Guarded([this] { FillSources(); }));
    // One group for every filling: clear() deletes the items, which leave it as they go.
    FSourceGroup = new QActionGroup(FSources);

    FSpeakTimer = new QTimer(this);
    FSpeakTimer->setSingleShot(true);
    connect(FSpeakTimer, &QTimer::timeout, this, [this] { Speak(); });
    FQuietTimer = new QTimer(this);
    FQuietTimer->setSingleShot(true);
    connect(FQuietTimer, &QTimer::timeout, this, [this] { Quiet(); });
}

Listening::~Listening() {
    // No reading arrives once the device has stopped; those queued go with this object.
    // The wait is for the device's call under way, bounded by its own deadline.
    if (FThread) {
        // Close drops the jobs not begun, so this Stop is the device's last call from the thread.
        TCaptureDevice* const device = FDevice.get();
        FThread->Close([device] { device->Stop(); });
        // The reset joins the thread while FDevice and this object still exist, as a job under way
        // uses both.
        FThread.reset();
    }
}

void Listening::Restore(QSettings& settings) {
    FSource = settings.value(SourceKey).toString();
    // With no description stored, the source's name takes its place in messages.
    FSourceDescription = settings.value(SourceNameKey, FSource).toString();
    if (settings.value(OnKey, false).toBool()) {
        // Once the window shows: connecting may take a moment, and a message needs a window.
        QTimer::singleShot(0, this, Guarded([this] {
                               // The flag need last only for this call: Start takes it by value as
                               // byUser, and Started, which comes later, does not read it.
                               FRestoring = true;
                               SetOn(true);
                               FRestoring = false;
                           }));
    }
}

void Listening::SetOn(bool on) {
    FItem->setChecked(on);
    // A start under way counts as on, so switching off during it goes on to Stop, and switching on
    // again does nothing.
    if (on == (FOn || FStarting)) {
        return;
    }
    if (on) {
        Start({}, !FRestoring);
        return;
    }
    Stop();
    if (!FRestoring) {
        // Stop has cleared FOn by now, so false is what gets written; the on state is written
        // later, by Started.
        SaveOn();
    }
}

void Listening::ChooseSource(const QString& name, const QString& description) {
    FSource = name;
    FSourceDescription = description;
    // Saved before the start is tried, so the choice is kept even if the source fails to open.
    SaveSource();
    if (FOn || FStarting) {
        Start({}, false);
    }
}

void Listening::SaveOn() {
    if (SettingsUsable()) {
        QSettings().setValue(OnKey, FOn);
    }
}

void Listening::SaveSource() {
    if (!SettingsUsable()) {
        return;
    }
    QSettings settings;
    if (FSource.isEmpty()) {
        settings.remove(SourceKey);
        settings.remove(SourceNameKey);
    } else {
        settings.setValue(SourceKey, FSource);
        settings.setValue(SourceNameKey, FSourceDescription);
    }
}

TCaptureDevice& Listening::Device() {
    if (!FDevice) {
        FDevice = MakeDevice();
        // The reading is copied into a queued call, so Heard runs on the window's thread whichever
        // thread the device reports from.
        FDevice->OnReading = [this](const TCaptureDevice::TReading& reading) {
            QMetaObject::invokeMethod(
                this, [this, reading] { Heard(reading); }, Qt::QueuedConnection);
        };
        FDevice->OnEvent = [this](TCaptureDevice::TEvent event) {
            QMetaObject::invokeMethod(
                this, [this, event] { Happened(event); }, Qt::QueuedConnection);
        };
        // Read while the device has no thread yet, so no job can be inside it at the same time.
        FHoldSeconds = FDevice->HoldSeconds();
        FThread = std::make_unique<ListeningThread>();
    }
    return *FDevice;
}

// The job's own queued calls come back before the one that lowers the count.
void Listening::OnDeviceThread(std::function<void()> job) {
    // Raised before the job is queued and lowered by a call posted after the job's own, so Busy()
    // turns false only once the results have been taken.
    ++FPending;
    FThread->Run([this, job = std::move(job)] {
        job();
        QMetaObject::invokeMethod(
            this, [this] { --FPending; }, Qt::QueuedConnection);
    });
}

void Listening::Start(const QString& gone, bool byUser) {
    TCaptureDevice* const device = &Device();
    const int generation = ++FGeneration;
    FStarting = true;
    // Copied here because FSource may change on the window's thread while the job waits its turn.
    const QString source = FSource;
    const std::array<double, 6> strings = StringsHz();
    OnDeviceThread([this, device, generation, source, strings, gone, byUser] {
        const StartResult result = StartOn(*device, source, strings);
        QMetaObject::invokeMethod(
            this,
            [this, generation, result, gone, byUser] {
                // If this start was number 4 and a Stop has since made it 5, the result is
                // dropped; the device was stopped by Stop's own job.
                if (generation == FGeneration) {
                    Guarded([&] { Started(result, gone, byUser); })();
                }
            },
            Qt::QueuedConnection);
    });
}

// On the device's thread: the source named or, when it is not there, the default.
Listening::StartResult Listening::StartOn(TCaptureDevice& device, const QString& source,
                                          const std::array<double, 6>& strings) noexcept {
    using TError = TCaptureDevice::TError;
    StartResult result;
    try {
        result.Error = device.Start(source, strings);
        // An empty source already means the default, so a second try would only repeat the first.
        if (result.Error == TError::SourceGone && !source.isEmpty()) {
            result.FellBack = true;
            result.Error = device.Start(QString(), strings);
        }
        if (result.Error == TError::None) {
            // Read in the same job as the start, so no other queued call can come between and
            // change the source they describe.
            result.Name = device.SourceName();
            result.Description = device.SourceDescription();
            return result;
        }
    } catch (const std::bad_alloc&) {
        // The function is noexcept: an exception other than this one would end the program.
        result.Error = TError::OutOfMemory;
    }
    // Reached after every failure, also when memory ran out reading the names of a source that had
    // started, so a failed start leaves nothing recording.
    device.Stop();
    return result;
}

void Listening::Started(const StartResult& result, const QString& gone, bool byUser) {
    using TError = TCaptureDevice::TError;
    FStarting = false;
    // Worked out before the fields are cleared below. The source that went while recording comes
    // first, then the chosen one's description, then its bare name.
    const QString missing = !gone.isEmpty()                ? gone
                            : FSourceDescription.isEmpty() ? FSource
                                                           : FSourceDescription;
    if (result.FellBack) {
        // For now: the source kept is tried again at the next start.
        FSource.clear();
        FSourceDescription.clear();
    }
    if (result.Error != TError::None) {
        // The panel is up only if this was a restart; a first start that fails has nothing to take
        // down.
        if (FOn) {
            Hide();
        }
        FItem->setChecked(false);
        Report(CaptureErrorText(result.Error, missing));
        return;
    }
    FRecording = result.Name;
    FSuspended = false;
    FQuiet = false;
    // Runs until the first reading, when Heard puts the shorter QuietLimit in its place.
    FQuietTimer->start(FirstQuietLimit);
    FFigures.SetTuning(StringsHz(), A4Hz());
    FFigures.Reset();
    // A restart finds the panel already there, and growing the window again would add a second
    // strip.
    if (!FOn) {
        FOn = true;
        // Made when first needed: a window that never listens has no meter at all.
        if (!FMeter) {
            FMeter = std::make_unique<TTuneMeter>(FForm.Window());
            FMeter->SetAccessibleName(
                QCoreApplication::translate("Listening", "Отклонение от струны"));
        }
        // Taken before the window grows: the old height is the top edge of the meter's strip.
        const QSize size = FForm.Window()->size();
        FMeter->SetBounds(0, size.height(), size.width(), TTuneMeter::PanelHeight);
        FForm.SetClientSize(size.width(), size.height() + TTuneMeter::PanelHeight);
        FMeter->SetVisible(true);
    }
    FItem->setChecked(true);
    Show();
    if (byUser) {
        SaveOn();
    }
    if (result.FellBack || !gone.isEmpty()) {
        Report(SourceFallbackText(missing, result.Description));
    }
}

void Listening::Stop() {
    // Makes the result of a start still under way stale before the device is told to stop.
    ++FGeneration;
    FStarting = false;
    if (FDevice) {
        TCaptureDevice* const device = FDevice.get();
        // Queued behind a start that may still be running, so the device gets the two in order and
        // the window does not wait.
        OnDeviceThread([device] { device->Stop(); });
    }
    if (FOn) {
        Hide();
    }
}

// Call only while FOn is true: the meter exists then, and the height taken off is the one Started
// added.
void Listening::Hide() {
    FOn = false;
    FSpeakTimer->stop();
    FQuietTimer->stop();
    FQuiet = false;
    FMeter->SetVisible(false);

    const QSize size = FForm.Window()->size();
    FForm.SetClientSize(size.width(), size.height() - TTuneMeter::PanelHeight);
    // During the reference tone the window itself paints the sounding string's line, so it is left
    // alone.
    if (FPainted != 0 && FFigures.View().State != core::MeterView::TState::Reference) {
        Paint(FForm.Line(StringTable[FPainted].Line), clWhite);
    }
    FPainted = 0;
}

// The list is asked for on the device's thread each time the submenu opens; until it comes
// the submenu shows the one last known, or says that it is being looked for.
void Listening::FillSources() {
    // One request at a time: opening the submenu again while an answer is awaited leaves what it
    // shows.
    if (FListing) {
        return;
    }
    if (FSourceList.empty()) {
        FSources->clear();
        FSourcesShown = false;
        FSources->addAction(LookingForSourcesText())->setEnabled(false);
    } else {
        PutSources(FSourceList);
    }
    TCaptureDevice* const device = &Device();
    FListing = true;
    OnDeviceThread([this, device] {
        auto error = TCaptureDevice::TError::None;
        std::vector<TCaptureDevice::TSource> sources;
        try {
            sources = device->Sources(error);
        } catch (const std::bad_alloc&) {
            // The list stays empty here, so SourcesCame shows this error as the submenu's one
            // item.
            error = TCaptureDevice::TError::OutOfMemory;
        }
        QMetaObject::invokeMethod(
            this,
            [this, sources = std::move(sources), error] {
                // Cleared before the submenu is filled, so that trouble there cannot keep later
                // openings from asking again.
                FListing = false;
                Guarded([&] { SourcesCame(sources, error); })();
            },
            Qt::QueuedConnection);
    });
}

void Listening::SourcesCame(const std::vector<TCaptureDevice::TSource>& sources,
                            TCaptureDevice::TError error) {
    if (sources.empty()) {
        FSourceList.clear();
        FSources->clear();
        FSourcesShown = false;
        FSources->addAction(CaptureErrorText(error, FSource))->setEnabled(false);
        return;
    }
    const auto same = [](const TCaptureDevice::TSource& a, const TCaptureDevice::TSource& b) {
        return a.Name == b.Name && a.Description == b.Description;
    };
    // An unchanged list keeps the items of a submenu that may be open. FSourcesShown is tested
    // too, as the submenu may hold a message instead of the list.
    if (FSourcesShown &&
        std::equal(sources.begin(), sources.end(), FSourceList.begin(), FSourceList.end(), same)) {
        return;
    }
    FSourceList = sources;
    PutSources(sources);
}

void Listening::PutSources(const std::vector<TCaptureDevice::TSource>& sources) {
    FSources->clear();
    FSourcesShown = true;
    // While on, the source really recorded is marked, which after a fallback is not the one asked
    // for; while off, the chosen one.
    const QString current = FOn ? FRecording : FSource;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TCaptureDevice::TSource& source = sources[i];
        QAction* item = FSources->addAction(source.Description);
        item->setCheckable(true);
        item->setActionGroup(FSourceGroup);
        // With no name to match, the first row is marked; otherwise the row whose name is equal,
        // or none if it has gone.
        item->setChecked(current.isEmpty() ? i == 0 : source.Name == current);
        // The handler keeps its own copy of the source, since the list it came from is replaced at
        // a later listing.
        connect(item, &QAction::triggered, this,
                Guarded([this, source] { ChooseSource(source.Name, source.Description); }));
    }
}

void Listening::StringPressed(int n) {
    // The figures learn of the press even while listening is off; only the drawing depends on FOn.
    FFigures.PinString(n);
    if (FOn) {
        Show();
    }
}

void Listening::ReferenceStarted(int n) {
    FFigures.ReferenceStarted(n);
    if (FOn) {
        Show();
    }
}

void Listening::ReferenceEnded() {
    // The end of the hold is a moment on Now()'s clock: a tone ending at 100.0 with a hold of 0.3
    // gives 100.3. Heard passes times from the same clock, so the two can be compared.
    FFigures.ReferenceEnded(Now() + FHoldSeconds);
    // The window has just painted every line white.
    FPainted = 0;
    if (FOn) {
        Show();
    }
}

void Listening::Heard(const TCaptureDevice::TReading& reading) {
    // Readings queued before a stop still arrive after it and are dropped here.
    if (!FOn) {
        return;
    }
    // Comes before Take, so that the reading is measured against the tuning now in use.
    TakeTuning();
    if (!FSuspended) {
        // Each reading pushes the deadline on, so the timer fires only after a full QuietLimit
        // without one.
        FQuietTimer->start(QuietLimit);
    }
    // A reading that changes no figure must still redraw if the panel was saying that the input
    // does not answer.
    const bool wasQuiet = std::exchange(FQuiet, false);
    if (FFigures.Take(reading.FrequencyHz, reading.SoundSeconds, Now()) || wasQuiet) {
        Show();
    }
}

void Listening::Quiet() {
    if (!FOn || FSuspended) {
        return;
    }
    FQuiet = true;
    Show();
}

void Listening::Happened(TCaptureDevice::TEvent event) {
    if (!FOn) {
        return;
    }
    using TEvent = TCaptureDevice::TEvent;
    if (event == TEvent::Suspended || event == TEvent::Resumed) {
        FSuspended = event == TEvent::Suspended;
        // A suspended source gives no sound by design; the wait for readings starts anew.
        if (FSuspended) {
            FQuietTimer->stop();
        } else {
            FQuietTimer->start(QuietLimit);
        }
        FQuiet = false;
        Show();
        return;
    }
    // Why, asked on the device's thread, which may still be in a call of its own.
    TCaptureDevice* const device = FDevice.get();
    // Copied, not raised: a start or stop made before the answer comes makes that answer stale.
    const int generation = FGeneration;
    OnDeviceThread([this, device, generation] {
        const TCaptureDevice::TError error = device->LastError();
        const QString source = device->SourceDescription();
        QMetaObject::invokeMethod(
            this,
            [this, generation, error, source] {
                if (generation == FGeneration && FOn) {
                    Guarded([&] { Failed(error, source); })();
                }
            },
            Qt::QueuedConnection);
    });
}

void Listening::Failed(TCaptureDevice::TError error, const QString& source) {
    if (error == TCaptureDevice::TError::SourceGone) {
        // The default or another one, with one message; off with one if there is none.
        FSource.clear();
        FSourceDescription.clear();
        // FOn stays true, so the panel remains during the restart; Started hides it if the default
        // fails too. SaveSource is not called, so the settings keep the user's choice.
        Start(source, false);
        return;
    }
    Stop();
    FItem->setChecked(false);
    Report(CaptureErrorText(error, source));
}

// The tuning can change while listening (the menu, or its tones made later).
void Listening::TakeTuning() {
    const std::array<double, 6> strings = StringsHz();
    // Runs at each reading and mostly ends here. Exact comparison will do, as an unchanged tuning
    // yields the same numbers again.
    if (strings == FFigures.StringsHz()) {
        return;
    }
    // The figures change at once and the device when its thread gets to it, so a few readings may
    // still come from the old targets.
    FFigures.SetTuning(strings, A4Hz());
    if (FDevice) {
        TCaptureDevice* const device = FDevice.get();
        OnDeviceThread([device, strings] {
            try {
                device->SetTargets(strings);
            } catch (const std::bad_alloc&) {
                // The engine keeps the notes it had; octaves may be read as before.
            }
        });
    }
}

void Listening::Show() {
    if (!FOn) {
        return;
    }
    const core::MeterView& view = FFigures.View();
    using TState = core::MeterView::TState;
    TMeterFace face;
    if (view.TargetString != 0) {
        face.Target = TargetText(view.TargetString, NoteText(view.TargetHz, A4Hz()));
    }
    // The program's own tone shows no reading either, and it is what the user hears.
    if (FSuspended) {
        face.Note = SuspendedText();
    } else if (view.State == TState::Reference) {
        face.Note = ReferenceText();
    } else if (FQuiet) {
        face.Note = NotAnsweringText();
    } else if (view.State == TState::Silent) {
        face.Note = NotHeardText();
    } else {
        face.Note = QString::fromStdString(pitch::NoteName(view.HeardMidi));
        // Without a finite deviation the note and frequency still show, but no cents text or
        // needle position is set.
        if (std::isfinite(view.Cents)) {
            face.Cents = CentsText(view.Cents);
            face.NeedleCents = view.Cents;
        }
        face.Frequency = FrequencyText(view.FrequencyHz);
        face.InTune = view.InTune;
        face.Mark = InTuneMark();
    }
    FMeter->SetFace(face);
    PaintLines();

    // A screen reader is told a few times a second at most.
    const auto now = std::chrono::steady_clock::now();
    // If the last speech was at 10.00 s, a change at 10.10 s starts the timer for 150 ms. Changes
    // until then find it running, and Speak reads the figures afresh, so the newest is spoken.
    const auto due = FSpokenAt + SpokenEvery;
    if (now >= due) {
        Speak();
    } else if (!FSpeakTimer->isActive()) {
        // Rounded up to whole milliseconds, so that the wait is not cut short of the due moment.
        FSpeakTimer->start(std::chrono::ceil<std::chrono::milliseconds>(due - now));
    }
}

void Listening::Speak() {
    FSpokenAt = std::chrono::steady_clock::now();
    const core::MeterView& view = FFigures.View();
    const TMeterFace& face = FMeter->Face();
    if (view.State == core::MeterView::TState::Hearing && !FSuspended && !FQuiet &&
        std::isfinite(view.Cents)) {
        // Rounded to the one decimal shown: −3.24 becomes −32.4, then −32, then −3.2. InTune still
        // comes from the unrounded figure.
        const double cents = std::round(view.Cents * 10.0) / 10.0;
        FMeter->SetSpoken(cents, SpokenText(NoteText(view.TargetHz, A4Hz()), cents, view.InTune));
    } else {
        // Without a reading the panel's note is spoken, followed by the target if there is one:
        // "Не слышно, 6-я струна — E2".
        FMeter->SetSpoken(std::nullopt, face.Target.isEmpty()
                                            ? face.Note
                                            : face.Note + QStringLiteral(", ") + face.Target);
    }
}

void Listening::PaintLines() {
    const core::MeterView& view = FFigures.View();
    if (view.State == core::MeterView::TState::Reference) {
        // The window's red line shows the sounding string; only an older mark goes.
        if (FPainted != 0 && !(FForm.Line(StringTable[FPainted].Line).Brush().Color() == clRed)) {
            Paint(FForm.Line(StringTable[FPainted].Line), clWhite);
        }
        // Forgetting the mark keeps later calls from whitening the line that the window painted.
        FPainted = 0;
        return;
    }
    // One line at most carries the mark: when the target moves from string 6 to 5, the sixth is
    // whitened before the fifth is coloured.
    if (FPainted != 0 && FPainted != view.TargetString) {
        Paint(FForm.Line(StringTable[FPainted].Line), clWhite);
    }
    FPainted = view.TargetString;
    if (FPainted == 0) {
        return;
    }
    const bool noReading = view.State == core::MeterView::TState::Silent || FSuspended || FQuiet;
    // No reading outranks the rest, so an InTune left from an earlier reading cannot show as lime.
    const TColor color = noReading ? clAqua : view.InTune ? clLime : clYellow;
    Paint(FForm.Line(StringTable[FPainted].Line), color);
}

void Listening::Report(const QString& message) {
    // Without an Application object the message is dropped.
    if (Application) {
        Application->ShowException(std::runtime_error(message.toStdString()));
    }
}

std::array<double, 6> Listening::StringsHz() const {
    const TuningMenu& menu = *FForm.Tunings;
    const ToneChoice& choice = menu.Current();
    const bool standard = menu.WorkingFolderInUse();
    const Pitch::Tuning notes = standard ? ToneChoice::StandardNotes() : choice.Notes;
    const double a4Hz = A4Hz();
    std::array<double, 6> hz{};
    for (int n = 1; n <= 6; ++n) {
        // The notes run from string 6 to string 1, the result from 1 to 6: n = 1 reads notes[5]
        // into hz[0], and n = 6 reads notes[0] into hz[5].
        hz[static_cast<std::size_t>(n - 1)] =
            Pitch::Frequency(notes[static_cast<std::size_t>(6 - n)], a4Hz);
    }
    return hz;
}

double Listening::A4Hz() const {
    // The same test as in StringsHz, so the notes and the A4 they are computed from belong to one
    // tuning.
    return FForm.Tunings->WorkingFolderInUse() ? pitch::kStandardA4Hz
                                               : FForm.Tunings->Current().A4Hz;
}

double Listening::Now() const {
    // The steady clock does not jump when the system time is set, so hold times stay true.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
