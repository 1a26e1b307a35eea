#pragma once

#include <QString>
#include <QStringList>

class QLocale;

// The language the program speaks, and Qt's own dialogs with it. Russian is the program's
// own language: its texts are in the code. Other languages come from translations built
// into the program (:/i18n/guitar-tuner_<language>.qm, made from translations/*.ts).
namespace Translations {

// The first of the user's languages, in QLocale::uiLanguages() order (LANGUAGE, then
// LC_ALL, LC_MESSAGES, LANG), that the program speaks: "ru" or one of `available`. Languages
// it has no translation for are passed over; when none is left, a user of another language
// reads English ("en"), and the C locale, which names no language, Russian.
QString ChosenLanguage(const QStringList& uiLanguages, const QStringList& available);
// The translations built into the program, by language ("en").
QStringList Available();
// Installs the program's texts and Qt's own (qtbase_<language>.qm from Qt's translations
// folder) for the locale's language into the application, in place of those installed
// before; returns the language chosen.
QString Install(const QLocale& locale);
// A text marked with QT_TRANSLATE_NOOP, in the locale's language, where no application
// object exists yet (the command line's answers).
QString Translate(const QLocale& locale, const char* context, const char* text);

}  // namespace Translations
