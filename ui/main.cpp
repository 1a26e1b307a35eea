#include "audio/SystemSoundDevice.h"
#include "core/ProgramInfo.h"
#include "ui/CommandLine.h"
#include "ui/Listening.h"
#include "ui/TForm1.h"
#include "ui/TuningMenu.h"
#include "ui/components/TApplication.h"
#include "ui/texts/Console.h"
#include "ui/texts/Translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <cstdio>

int main(int argc, char** argv) {
    // Answered before the application object exists, so no display is needed.
    const std::vector<std::string> args = Console::Arguments(argc, argv);
    const QString title =
        Translations::Translate(QLocale::system(), "ProgramInfo", ProgramInfo::Title);
    if (const auto text = InfoRequested(args)) {
        return Console::Tell(stdout, *text, title) ? 0 : 1;
    }
    if (const auto line = UnknownOption(args)) {
        Console::Tell(stderr, *line, title);
        return 2;
    }
    // Qt aborts with a message of its own when no platform can open; this says why, once.
    if (const auto problem = NoDisplay(args)) {
        Console::Tell(stderr, *problem, title);
        return 1;
    }
    TApplication app(argc, argv);
    // Settings in ~/.config/guitar-tuner/guitar-tuner.conf (the registry on Windows).
    QCoreApplication::setOrganizationName(QString::fromUtf8(ProgramInfo::Executable));
#ifdef _WIN32
    // A portable copy (the zip) keeps them in its own settings folder, beside bin\.
    if (const QString portable =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../settings");
        QFileInfo(portable).isDir()) {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, portable);
    }
#endif
    TForm1 form(MakeSystemSoundDevice());
    // Nothing on the window's thread looks at a file before the window shows: the tones'
    // folders and the settings files are looked at on a thread of their own.
    form.Tunings->RestoreAtStart([&form](QSettings& settings) { form.Listen->Restore(settings); });
    return app.Run(form);
}
