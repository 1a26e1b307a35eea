#include "ui/components/TApplication.h"

#include "audio/Worker.h"
#include "core/ProgramInfo.h"
#include "ui/components/HintManager.h"
#include "ui/components/TForm.h"
#include "ui/texts/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

TApplication* Application = nullptr;

namespace {

// The XDG base directory rules: a relative path in one of these is invalid and ignored, as if
// unset (Qt would take it relative to the working folder, and write the tones' cache there).
void IgnoreRelativeXdgFolders() {
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty() && !value.startsWith('/')) {
            qunsetenv(name);
        }
    }
    for (const char* name : {"XDG_CONFIG_DIRS", "XDG_DATA_DIRS"}) {
        if (!qEnvironmentVariableIsSet(name)) {
            continue;
        }
        QByteArrayList kept;
        for (const QByteArray& folder : qgetenv(name).split(':')) {
            if (folder.startsWith('/')) {
                kept << folder;
            }
        }
        if (kept.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, kept.join(':'));
        }
    }
}

// Set before the application object exists, as Qt reads it when it connects to X.
int& BeforeQt(int& argc) {
#ifndef _WIN32
    IgnoreRelativeXdgFolders();
#endif
    // With shared memory, X11 makes Qt wait for the server (a round trip) before each
    // repaint of an area it showed last; the window is small enough to send its pixels.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
    return argc;
}

// What the workers still running at the end are given to end.
constexpr std::chrono::milliseconds kEndWait{1000};

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : FApp(std::make_unique<QApplication>(BeforeQt(argc), argv)) {
    Application = this;
    QApplication::setApplicationName(QString::fromUtf8(ProgramInfo::Executable));
    QApplication::setApplicationVersion(QString::fromUtf8(ProgramInfo::Version));
    QApplication::setDesktopFileName(QString::fromUtf8(ProgramInfo::Id));
    // Before any text is made: the title, the form's controls and Qt's dialogs read them.
    Translations::Install(QLocale::system());
    SetTitle(QCoreApplication::translate("ProgramInfo", ProgramInfo::Title));
    FHints = std::make_unique<HintManager>();
}

TApplication::~TApplication() {
    FHints.reset();
    // The window and its parts are gone, so every worker has been asked to stop. Nothing of
    // the program may run once main returns: a worker still held up in the kernel then
    // (a read from a hung network folder) ends with the process, before static objects go.
    if (!Worker::EndAll(kEndWait)) {
        std::fflush(nullptr);
        std::_Exit(FExitCode);
    }
    if (Application == this) {
        Application = nullptr;
    }
}

QString TApplication::Title() const {
    return QApplication::applicationDisplayName();
}

void TApplication::SetTitle(const QString& title) {
    // Qt appends the display name to every window title unless the title already ends in
    // it; as the window's caption is the title itself, nothing is appended.
    QApplication::setApplicationDisplayName(title);
}

void TApplication::SetIcon(const QIcon& icon) {
    QApplication::setWindowIcon(icon);
}

void TApplication::SetShowHint(bool show) {
    FShowHint = show;
    if (!show) {
        FHints->Cancel();
    }
}

int TApplication::Run(TForm& mainForm) {
    mainForm.Show();
    FExitCode = QApplication::exec();
    return FExitCode;
}

void TApplication::Dispatch(const std::function<void()>& handler) noexcept {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error(
            QCoreApplication::translate("TApplication", "Неизвестная ошибка").toStdString()));
    }
}

std::function<void()> Guarded(std::function<void()> handler) {
    return [handler = std::move(handler)] {
        if (Application) {
            Application->Dispatch(handler);
        } else {
            handler();
        }
    };
}

void TApplication::ShowException(const std::exception& error) noexcept {
    // The timers keep ticking under the modal box; their errors are dropped meanwhile.
    if (FBoxOpen) {
        return;
    }
    try {
        const QString text = ErrorBoxText(QString::fromUtf8(error.what()));
        if (FErrorBox) {
            FBoxOpen = true;
            FErrorBox(Title(), text);
            FBoxOpen = false;
            return;
        }
        // The box opens once the event that raised has been handled: a timer whose tick
        // raised goes on ticking under it, as the others do.
        FBoxOpen = true;
        QMetaObject::invokeMethod(
            FApp.get(), [this, text] { RunErrorBox(text); }, Qt::QueuedConnection);
    } catch (...) {
        // Nothing may leave an event handler, not even a failure to report one.
        FBoxOpen = false;
    }
}

void TApplication::RunErrorBox(const QString& text) noexcept {
    try {
        QPointer<QWidget> active = QApplication::activeWindow();
        // On the heap: should its parent go while it is open, the box goes with it.
        QPointer<QMessageBox> box =
            new QMessageBox(QMessageBox::Critical, Title(), text, QMessageBox::Ok, active);
        box->setWindowModality(Qt::ApplicationModal);
        // Qt's Russian says "OK" in Latin letters; the program's other dialogs say "ОК".
        box->button(QMessageBox::Ok)->setText(QCoreApplication::translate("TApplication", "ОК"));
        box->exec();
        delete box.data();
        if (active) {
            active->activateWindow();
        }
    } catch (...) {
    }
    FBoxOpen = false;
}

QString TApplication::ErrorBoxText(const QString& message) {
    if (message.isEmpty() || message.back() <= QLatin1Char('.')) {
        return message;
    }
    return message + QLatin1Char('.');
}

void TApplication::SetErrorBox(ErrorBoxFn box) {
    FErrorBox = std::move(box);
}
