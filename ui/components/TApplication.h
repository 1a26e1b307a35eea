#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class HintManager;
class QApplication;
class QIcon;
class TForm;

// The application object: event loop, title, main icon, hints, and the error box for
// exceptions that escape an event handler.
class TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    QString Title() const;
    void SetTitle(const QString& title);
    void SetIcon(const QIcon& icon);
    bool ShowHint() const noexcept { return FShowHint; }
    void SetShowHint(bool show);

    // Shows the main form and runs the event loop until it closes; returns the exit code.
    int Run(TForm& mainForm);

    // Runs one event handler. An exception that escapes it ends the handler there and is
    // shown in the error box; none ever leaves this call.
    void Dispatch(const std::function<void()>& handler) noexcept;

    // The error box: message per ErrorBoxText, the title as caption, stop icon, one OK
    // button, modal to the application. It opens as soon as the event being handled is done.
    // While one box is open or about to open, further errors are dropped rather than stacked.
    void ShowException(const std::exception& error) noexcept;

    // The message with a full stop appended unless it is empty, ends in "." already, or
    // ends in a character below "." (space, "!", ",", "-", ")" ...).
    static QString ErrorBoxText(const QString& message);

    // Replaces the modal box, e.g. to record errors in tests. Empty restores the box.
    using ErrorBoxFn = std::function<void(const QString& caption, const QString& text)>;
    void SetErrorBox(ErrorBoxFn box);

private:
    void RunErrorBox(const QString& text) noexcept;

    std::unique_ptr<QApplication> FApp;
    std::unique_ptr<HintManager> FHints;  // declared after FApp, so destroyed before it
    int FExitCode = 0;                    // what Run returned
    ErrorBoxFn FErrorBox;
    bool FShowHint = true;
    bool FBoxOpen = false;
};

// The one application object, set while a TApplication exists.
extern TApplication* Application;

// A handler that runs as the window's others do: through the application's Dispatch, so an
// error ends up in the error box; run as it is while there is no application object.
std::function<void()> Guarded(std::function<void()> handler);
