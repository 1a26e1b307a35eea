/*
 * Writes a tone choice to QSettings and rebuilds it from there, testing the kept values before
 * they are used. What fails a test comes back as the standard choice plus a message that says why,
 * so a caller gets a choice in either case. The path check at the end works on file names alone
 * and is meant to run before a QSettings object is built, because building one opens the files.
 * Its verdict is held in a process-wide flag that callers set and ask; loading and saving here do
 * not look at it.
 */
#include "ui/ToneSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

#include <atomic>

namespace {

const QString SourceKey = QStringLiteral("Tones/Source");
const QString NotesKey = QStringLiteral("Tones/Notes");
const QString A4Key = QStringLiteral("Tones/A4");
const QString FolderKey = QStringLiteral("Tones/Folder");

// A kept value as the message quotes it: one short line of printable text.
QString Quoted(const QString& value) {
    QString shown;
    // Counts UTF-16 units: a value of 45 gives its first 40 and an ellipsis, one of exactly 40 is
    // shown whole. A line break or other control character becomes a question mark, so the message
    // stays on one line.
    for (const QChar c : value.left(40)) {
        shown += c.isPrint() ? c : QChar(u'?');
    }
    return shown + (value.size() > 40 ? QStringLiteral("…") : QString());
}

TLoadedChoice Refused(const QString& why) {
    return {ToneChoice{}, QCoreApplication::translate(
                              "ToneSettings",
                              "Сохранённый выбор звуков не подходит: %1. Играют стандартные звуки.")
                              .arg(why)};
}

}  // namespace

void SaveToneChoice(QSettings& settings, const ToneChoice& choice) {
    // The kept keys all sit in the Tones group, so this clears them together: after a change from
    // a tuning to a folder, no old notes or A4 remain beside the new source.
    settings.remove(QStringLiteral("Tones"));
    switch (choice.Source) {
        case ToneChoice::TSource::Standard:
            break;
        case ToneChoice::TSource::Tuning:
            settings.setValue(SourceKey, QStringLiteral("tuning"));
            // As the user wrote them, so they come back so.
            settings.setValue(NotesKey, SpelledNotes(choice).join(QLatin1Char(' ')));
            settings.setValue(A4Key, choice.A4Hz);
            break;
        case ToneChoice::TSource::Folder:
            settings.setValue(SourceKey, QStringLiteral("folder"));
            settings.setValue(FolderKey, choice.Folder);
            break;
    }
    // Writes now instead of at some later turn of the event loop, so a crash right after the
    // choice does not lose it.
    settings.sync();
}

TLoadedChoice LoadToneChoice(QSettings& settings) {
    // The status is tested before any value, since a file that failed to load would look just like
    // one with nothing kept.
    if (settings.status() == QSettings::AccessError) {
        return Refused(QCoreApplication::translate("ToneSettings", "файл настроек «%1» не читается")
                           .arg(settings.fileName()));
    }
    if (settings.status() == QSettings::FormatError) {
        // Qt writes no file it could not read: put it aside, or every start would say this.
        const QString path = settings.fileName();
        const QString aside = path + QStringLiteral(".broken");
        // QFile::rename does not overwrite, so a copy put aside earlier has to go first; just the
        // latest broken file is kept.
        QFile::remove(aside);
        if (QFile::rename(path, aside)) {
            return Refused(
                QCoreApplication::translate("ToneSettings",
                                            "файл настроек «%1» повреждён (он сохранён как «%2»)")
                    .arg(path, aside));
        }
        return Refused(
            QCoreApplication::translate("ToneSettings", "файл настроек «%1» повреждён").arg(path));
    }
    const QString source = settings.value(SourceKey).toString();
    // A missing key means nothing was chosen and is no problem. A key that is there but empty
    // passes on and is refused at the end as an unknown source.
    if (source.isEmpty() && !settings.contains(SourceKey)) {
        return {};
    }
    if (source == QLatin1String("folder")) {
        const QString folder = settings.value(FolderKey).toString();
        if (folder.isEmpty()) {
            return Refused(
                QCoreApplication::translate("ToneSettings", "не указана папка со звуками"));
        }
        const QStringList missing = MissingToneFiles(folder);
        if (!missing.isEmpty()) {
            return Refused(QCoreApplication::translate("ToneSettings", "в папке «%1» нет %2")
                               .arg(folder, missing.join(QStringLiteral(", "))));
        }
        return {ToneChoice::OwnFolder(folder), {}};
    }
    if (source == QLatin1String("tuning")) {
        const QString notesText = settings.value(NotesKey).toString();
        const QStringList words = notesText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        Pitch::Tuning notes{};
        QStringList spelling;
        // With five or seven words the flag starts false and the loop never runs, which also keeps
        // both indexes within their six entries. The first word that ParseNote or SpellNote
        // rejects ends the loop.
        bool notesOk = words.size() == 6;
        for (qsizetype s = 0; notesOk && s < 6; ++s) {
            const auto note = Pitch::ParseNote(words[s].toStdString());
            const auto spelt = SpellNote(words[s]);
            notesOk = note.has_value() && spelt.has_value();
            if (notesOk) {
                notes[static_cast<std::size_t>(s)] = *note;
                spelling << *spelt;
            }
        }
        if (!notesOk) {
            return Refused(QCoreApplication::translate("ToneSettings", "строй «%1» — не шесть нот")
                               .arg(Quoted(notesText)));
        }
        bool a4Ok = false;
        const double a4Hz = settings.value(A4Key).toDouble(&a4Ok);
        if (!a4Ok) {
            return Refused(QCoreApplication::translate("ToneSettings", "частота ля «%1» — не число")
                               .arg(Quoted(settings.value(A4Key).toString())));
        }
        // Six readable notes and a readable number can still be refused together, so the pair is
        // tested as a whole before Tuned gets it.
        if (const QString error = CheckTuning(notes, a4Hz); !error.isEmpty()) {
            return Refused(error);
        }
        return {ToneChoice::Tuned(notes, a4Hz, spelling), {}};
    }
    return Refused(QCoreApplication::translate("ToneSettings", "неизвестный источник звуков «%1»")
                       .arg(Quoted(source)));
}

namespace {
// Atomic because TuningMenu reads it from a worker's job, while the window's thread is the one
// that sets it.
std::atomic<bool> gSettingsUsable{true};
}  // namespace

bool SettingsUsable() {
    return gSettingsUsable;
}

void SetSettingsUsable(bool usable) {
    gSettingsUsable = usable;
}

namespace {
// QSettings's own rule for a configuration folder's file: <organisation>/<application>.conf.
QString ApplicationFileIn(const QString& folder) {
    return folder + QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral(".conf");
}
}  // namespace

QString SettingsFilePath() {
    return ApplicationFileIn(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString SettingsFilesProblem() {
#ifdef _WIN32
    // The settings live in the registry there: no file that could hold an open up.
    return {};
#else
    // The user's file and those QSettings falls back on: the organisation's, and each in the
    // system's configuration folders.
    const QString organisation = QCoreApplication::organizationName();
    // standardLocations also lists the user's own folder, so the user's file turns up twice and
    // removeDuplicates drops the second. Being first in the list, it is the one reported when
    // several are wrong.
    QStringList files{SettingsFilePath()};
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        files << ApplicationFileIn(folder)
              << folder + QLatin1Char('/') + organisation + QStringLiteral(".conf");
    }
    files.removeDuplicates();
    for (const QString& file : files) {
        struct stat st {};
        // stat opens nothing, so a named pipe does not hold it up.
        if (::stat(QFile::encodeName(file).constData(), &st) != 0 || S_ISREG(st.st_mode)) {
            // A path that stat cannot look at counts as missing and passes. So does a link to a
            // regular file, since stat follows links.
            continue;
        }
        const QString kind =
            S_ISFIFO(st.st_mode) ? QCoreApplication::translate("ToneSettings", "именованный канал")
            : S_ISSOCK(st.st_mode) ? QCoreApplication::translate("ToneSettings", "сокет")
            : S_ISDIR(st.st_mode)  ? QCoreApplication::translate("ToneSettings", "папка")
                                  : QCoreApplication::translate("ToneSettings", "устройство");
        return QCoreApplication::translate("ToneSettings",
                                           "Файл настроек «%1» не прочитан: это %2, а не обычный "
                                           "файл. Выбор звуков сохраняться не будет")
            .arg(QDir::toNativeSeparators(file), kind);
    }
    return {};
#endif
}
