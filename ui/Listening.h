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

class QAction;
class QMenu;
class QSettings;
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
class Listening : public QObject {
public:
    explicit Listening(TForm1& form);
    ~Listening() override;

    // At start: listening on again if it was on, from the source chosen then.
    void Restore(QSettings& settings);

    bool On() const noexcept { return FOn; }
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

private:
    void Start();
    void Stop();
    // What the user set, written only from the user's own choices: a fault (a server
    // frozen or gone, a source unplugged) changes what runs now, never what is kept.
    void SaveOn();
    void SaveSource();
    void FillSources();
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
    std::unique_ptr<TTuneMeter> FMeter;
    std::unique_ptr<TCaptureDevice> FDevice;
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
