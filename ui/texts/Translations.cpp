/*
 * Chooses the program's language from the user's list and puts the matching translations into the
 * application. Install asks ChosenLanguage for a name, loads the program's texts and Qt's own, and
 * hands each to Replace, which swaps it into a slot that lives as long as the process. Translate
 * makes the same choice but uses a translator of its own and leaves the slots alone.
 */
#include "ui/texts/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace Translations {

namespace {

const QString kProgramPrefix = QStringLiteral("guitar-tuner_");
const QString kFolder = QStringLiteral(":/i18n");

// Those installed last, so that a new choice replaces them.
std::unique_ptr<QTranslator>& ProgramTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& QtTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

bool LoadProgram(QTranslator& translator, const QString& language) {
    return translator.load(kProgramPrefix + language, kFolder);
}

// installTranslator takes no ownership, so the slot must hold the object while it is in use. A
// null next just empties the slot, which removes the former language.
void Replace(std::unique_ptr<QTranslator>& slot, std::unique_ptr<QTranslator> next) {
    if (slot) {
        QCoreApplication::removeTranslator(slot.get());
    }
    slot = std::move(next);
    if (slot) {
        QCoreApplication::installTranslator(slot.get());
    }
}

}  // namespace

// With {"de-DE", "en-US"} and {"en"} available, de_DE, de and en_US are passed over and "en" is
// returned. With "de-DE" alone the answer is "en" too, whether or not it is available.
QString ChosenLanguage(const QStringList& uiLanguages, const QStringList& available) {
    bool namesALanguage = false;
    for (const QString& entry : uiLanguages) {
        // "en-US" or "en_US.UTF-8": the language with its country, then the language alone.
        const QString name =
            entry.section(QLatin1Char('.'), 0, 0).replace(QLatin1Char('-'), QLatin1Char('_'));
        const QString language = name.section(QLatin1Char('_'), 0, 0).toLower();
        // "C.UTF-8" ends up here as "c". Skipping it before the flag is set lets a list of nothing
        // else end in Russian.
        if (language.isEmpty() || language == QLatin1String("c") ||
            language == QLatin1String("posix")) {
            continue;
        }
        namesALanguage = true;
        // Accepted without looking in available, as Russian needs no translation file.
        if (language == QLatin1String("ru")) {
            return language;
        }
        // The country's form goes first, so pt_BR is preferred to pt. It keeps its case and must
        // match the file name exactly.
        for (const QString& candidate : {name, language}) {
            if (available.contains(candidate)) {
                return candidate;
            }
        }
    }
    return namesALanguage ? QStringLiteral("en") : QStringLiteral("ru");
}

QStringList Available() {
    QStringList languages;
    const QStringList files =
        QDir(kFolder).entryList({kProgramPrefix + QStringLiteral("*.qm")}, QDir::Files);
    for (const QString& file : files) {
        // "guitar-tuner_en.qm" loses its 13-character prefix and then ".qm", leaving "en".
        languages << file.mid(kProgramPrefix.size()).chopped(3);
    }
    return languages;
}

QString Install(const QLocale& locale) {
    const QString language = ChosenLanguage(locale.uiLanguages(), Available());
    auto program = std::make_unique<QTranslator>();
    // A failed load passes null, so the texts written in the code show through.
    Replace(ProgramTranslator(), LoadProgram(*program, language) ? std::move(program) : nullptr);
    // Qt's dialogs (the folder dialog, the text fields' menus) speak the program's language.
    auto qt = std::make_unique<QTranslator>();
    // Failure here affects neither the program's own texts nor the language returned.
    const bool qtLoaded = qt->load(QStringLiteral("qtbase_") + language,
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    Replace(QtTranslator(), qtLoaded ? std::move(qt) : nullptr);
    return language;
}

QString Translate(const QLocale& locale, const char* context, const char* text) {
    QTranslator translator;
    if (LoadProgram(translator, ChosenLanguage(locale.uiLanguages(), Available()))) {
        // An empty result means the text has no translation, and the source words are returned
        // instead.
        const QString translated = translator.translate(context, text);
        if (!translated.isEmpty()) {
            return translated;
        }
    }
    return QString::fromUtf8(text);
}

}  // namespace Translations
