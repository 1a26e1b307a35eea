#pragma once

#include "audio/TCaptureDevice.h"
#include "core/ListenMeter.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QSettings;
class ListeningThread;
class QTimer;
class TForm1;
class TTuneMeter;

// Listening through a microphone: the "Слушать" item of the window's menu with its
// shortcut, the sources submenu, the meter panel that the window grows by while it is on,
// and the target string's line on the neck. Off, it holds no connection and no timer.
//
// While the program's own reference tone sounds, and for the capture's hold time after,
// the meter shows that it hears the reference and takes no reading: a microphone near the
// speaker hears the reference itself, which is in tune by definition.
//
// The capture device's calls wait for the sound server; they run on a thread of their own,
// and the window hears of each result when it comes: the item is checked at once, the panel
// shows once the server records, the sources submenu fills once the list comes.
class Listening : public QObject {
public:
    explicit Listening(TForm1& form);
    ~Listening() override;

    // At start: listening on again if it was on, from the source chosen then.
    void Restore(QSettings& settings);

    bool On() const noexcept { return FOn; }
    // A call to the device under way, or its result not yet taken.
    bool Busy() const noexcept { return FPending > 0; }
    // Turns listening on or off, as the menu item does; remembered in the settings once it
    // took.
    void SetOn(bool on);
    // Listens to source (empty: the default) from now on; remembered with its description.
    void ChooseSource(const QString& name, const QString& description);

    // From the window: a string button pressed; the player's reference tone for string n
    // starts, or ends.
    void StringPressed(int n);
    void ReferenceStarted(int n);
    void ReferenceEnded();

    QAction* Item() const noexcept { return FItem; }
    QMenu* SourceMenu() const noexcept { return FSources; }
    TTuneMeter* Meter() const noexcept { return FMeter.get(); }
    const core::ListenMeter& Figures() const noexcept { return FFigures; }

    // The capture device, made when listening first starts; replaceable in tests.
    std::function<std::unique_ptr<TCaptureDevice>()> MakeDevice;

    // A screen reader hears of a new reading at most this often.
    static constexpr std::chrono::milliseconds SpokenEvery{250};
    // Readings come about 23 times a second while the input records; none for this long
    // (a frozen server, a stalled source) and the meter says the input does not answer
    // rather than keep showing the last one. Shorter in tests.
    std::chrono::milliseconds QuietLimit{1000};
    // The first reading of a recording can take longer: a source woken from suspension
    // gave its first sound 2 s after the stream was ready (bench/window).
    std::chrono::milliseconds FirstQuietLimit{5000};

private:
    struct StartResult {
        TCaptureDevice::TError Error = TCaptureDevice::TError::None;
        bool FellBack = false;  // the source named was not there; the default records
        QString Name;
        QString Description;
    };

    TCaptureDevice& Device();
    void OnDeviceThread(std::function<void()> job);
    // gone: the description of a source that went while recording, to be said once the
    // default records. byUser: the user turned listening on, to be kept once it took.
    void Start(const QString& gone, bool byUser);
    static StartResult StartOn(TCaptureDevice& device, const QString& source,
                               const std::array<double, 6>& strings) noexcept;
    void Started(const StartResult& result, const QString& gone, bool byUser);
    void Stop();
    void Hide();
    void Failed(TCaptureDevice::TError error, const QString& source);
    // What the user set, written only from the user's own choices: a fault (a server
    // frozen or gone, a source unplugged) changes what runs now, never what is kept.
    void SaveOn();
    void SaveSource();
    void FillSources();
    void SourcesCame(const std::vector<TCaptureDevice::TSource>& sources,
                     TCaptureDevice::TError error);
    void PutSources(const std::vector<TCaptureDevice::TSource>& sources);
    void Heard(const TCaptureDevice::TReading& reading);
    void Happened(TCaptureDevice::TEvent event);
    void TakeTuning();
    void Show();
    void PaintLines();
    void Speak();
    void Quiet();
    void Report(const QString& message);
    std::array<double, 6> StringsHz() const;
    double A4Hz() const;
    double Now() const;

    TForm1& FForm;
    QAction* FItem = nullptr;
    QMenu* FSources = nullptr;
    QActionGroup* FSourceGroup = nullptr;
    bool FSourcesShown = false;  // the submenu shows FSourceList as it is
    std::unique_ptr<TTuneMeter> FMeter;
    std::unique_ptr<TCaptureDevice> FDevice;
    std::unique_ptr<ListeningThread> FThread;  // the device's calls; made with it
    double FHoldSeconds = 0.0;
    int FGeneration = 0;  // each start and stop; a result of an older one is not taken
    int FPending = 0;
    bool FStarting = false;
    bool FListing = false;
    QString FRecording;  // the source recorded, as the server names it
    std::vector<TCaptureDevice::TSource> FSourceList;  // the one last listed
    core::ListenMeter FFigures;
    QTimer* FSpeakTimer = nullptr;
    QTimer* FQuietTimer = nullptr;  // runs while readings are due
    bool FOn = false;
    bool FSuspended = false;
    bool FQuiet = false;  // no reading for QuietLimit: the input does not answer
    bool FRestoring = false;
    QString FSource;  // chosen; empty for the default
    QString FSourceDescription;
    int FPainted = 0;  // the string whose line shows the tuning state, 0 for none
    std::chrono::steady_clock::time_point FSpokenAt;
};
