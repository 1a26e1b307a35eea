#include "audio/SndfileWaveEncoder.h"
#include "platform/PosixOnWindows.h"
#include "platform/ToneSet.h"
#include "tools/tonegen/Options.h"
#include "ui/texts/Console.h"
#include "ui/texts/ToneErrors.h"
#include "ui/texts/Translations.h"

#include <QCoreApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

using Console::Write;

int main(int argc, char** argv) {
    const std::vector<std::string> args = Console::Arguments(argc, argv);
    // The tool speaks the user's language as the window does (Russian, or English for a user
    // of another language): the application object carries the translation.
    QCoreApplication application(argc, argv);
    Translations::Install(QLocale::system());
    // Qt set every category from the environment: system error texts stay in the user's
    // language, numbers (the files' titles) in the C locale.
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_MESSAGES, "");
    const QString tool = QString::fromUtf8(kToolName);

    const auto parsed = ParseOptions(args);
    if (const auto* error = std::get_if<OptionError>(&parsed)) {
        Write(stderr,
              tool + QStringLiteral(": ") + QString::fromStdString(error->Message) +
                  QLatin1Char('\n') +
                  QCoreApplication::translate("ToneOptions", "Справка: %1 --help").arg(tool) +
                  QLatin1Char('\n'));
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.Help) {
        return Write(stdout, QString::fromStdString(HelpText())) ? 0 : 1;
    }

    const ToneSet set{options.Notes,         options.A4Hz,       options.TuningLabel,
                      options.LengthSeconds, options.SampleRate, options.Bits};
    if (const ToneWriteError error =
            WriteToneSet(SndfileWaveEncoder(), options.OutputDir, set, options.Force);
        error.Failed()) {
        Write(stderr, tool + QStringLiteral(": ") + ToneErrors::Text(error) + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}
