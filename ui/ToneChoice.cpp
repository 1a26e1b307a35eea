#include "ui/ToneChoice.h"

#include "audio/DeviceError.h"
#include "audio/ParseGuard.h"
#include "audio/SndfileWaveEncoder.h"
#include "audio/WaveFile.h"
#include "core/ProgramInfo.h"
#include "core/Tunings.h"
#include "platform/ToneFolder.h"
#include "ui/texts/SystemCauses.h"
#include "ui/texts/ToneErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The shortest text that reads back as the same number: "440", "442.5".
std::string NumberText(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, hence the length taken from result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

Pitch::Tuning ToneChoice::StandardNotes() {
    // The first named tuning counts as the standard one, so reordering that list would change
    // which notes Tuned treats as the default.
    return *Pitch::FindTuning(Pitch::NamedTunings()[0].Name);
}

ToneChoice ToneChoice::Tuned(const Pitch::Tuning& notes, double a4Hz, const QStringList& spelling) {
    ToneChoice choice;
    choice.Notes = notes;
    choice.A4Hz = a4Hz;
    // Either difference is enough: the standard notes at 442 Hz are a tuning of their own, while
    // at exactly 440 Hz Source keeps its initial value.
    if (notes != StandardNotes() || a4Hz != 440.0) {
        choice.Source = TSource::Tuning;
    }
    // Kept only where it says more than the usual names.
    if (spelling.size() == 6 && spelling != SpelledNotes(notes)) {
        choice.Spelling = spelling;
    }
    return choice;
}

std::optional<QString> SpellNote(const QString& text) {
    QString note = text.trimmed();
    if (!Pitch::ParseNote(note.toStdString())) {
        return std::nullopt;
    }
    // Index 0 must exist, so this comes after the parse and relies on ParseNote refusing empty
    // text. Only the first letter is raised, which keeps a flat sign as a small b.
    note[0] = note[0].toUpper();
    return note;
}

QStringList SpelledNotes(const ToneChoice& choice) {
    return choice.Spelling.size() == 6 ? choice.Spelling : SpelledNotes(choice.Notes);
}

ToneChoice ToneChoice::OwnFolder(const QString& folder) {
    ToneChoice choice;
    choice.Source = TSource::Folder;
    choice.Folder = folder;
    return choice;
}

QStringList NoteNames(const Pitch::Tuning& notes) {
    QStringList names;
    for (const int note : notes) {
        names << QString::fromStdString(Pitch::NoteName(note));
    }
    return names;
}

QStringList SpelledNotes(const Pitch::Tuning& notes) {
    for (const Pitch::NamedTuning& named : Pitch::NamedTunings()) {
        // FindTuning gives an optional, and an empty one compares unequal to notes, so a name it
        // does not find is simply passed over.
        if (Pitch::FindTuning(named.Name) == notes) {
            return QString::fromUtf8(named.Notes.data(), static_cast<qsizetype>(named.Notes.size()))
                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }
    return NoteNames(notes);
}

QString CheckTuning(const Pitch::Tuning& notes, double a4Hz) {
    // Worded as the tone tool words it, without its option names.
    const core::TuningCheck check = core::CheckTuning(notes, a4Hz);
    const QString note = QString::fromStdString(Pitch::NoteName(check.Note));
    // There is no default case, so a compiler that checks enum switches can point out a new error
    // without a text. Such a value would reach the empty result below, which means the tuning is
    // accepted.
    switch (check.Error) {
        case core::TuningError::None:
            break;
        case core::TuningError::NotANote:
            return QStringLiteral("«%1» — не нота; пишите букву, знак и октаву: E2, F#3, Bb3")
                .arg(note);
        case core::TuningError::A4OutOfRange:
            return QStringLiteral("«%1»: нужна частота ля первой октавы от 400 до 480 Гц")
                .arg(QString::fromStdString(NumberText(a4Hz)));
        case core::TuningError::NoteOutOfRange:
            return QStringLiteral("Нота %1 вне диапазона гитары (от 20 до 2000 Гц)").arg(note);
    }
    return {};
}

QStringList ToneFileNames() {
    QStringList names;
    for (const char* name : ProgramInfo::ToneFiles) {
        names << QString::fromUtf8(name);
    }
    return names;
}

QStringList MissingToneFiles(const QString& folder) {
    QStringList missing;
    const QDir dir(folder);
    for (const QString& name : ToneFileNames()) {
        const QFileInfo file(dir.filePath(name));
        // A folder that bears a tone file's name counts as missing too.
        if (!file.isFile() || !file.isReadable()) {
            missing << name;
        }
    }
    return missing;
}

QString ToneCacheRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/") + QString::fromUtf8(ProgramInfo::Executable);
}

QString ToneCacheFolder(const Pitch::Tuning& notes, double a4Hz) {
    // Built from the notes themselves and not from the user's spelling, so one pitch written two
    // ways shares a folder. An A4 of 442.5 gives the ending _A4-442.5Hz.
    return ToneCacheRoot() + QStringLiteral("/") + NoteNames(notes).join(QLatin1Char('-')) +
           QStringLiteral("_A4-") + QString::fromStdString(NumberText(a4Hz)) + QStringLiteral("Hz");
}

ToneSet MakeToneSet(const Pitch::Tuning& notes, double a4Hz) {
    ToneSet set;
    set.Notes = notes;
    set.A4Hz = a4Hz;
    set.TuningLabel = NoteNames(notes).join(QLatin1Char(' ')).toStdString();
    for (const Pitch::NamedTuning& named : Pitch::NamedTunings()) {
        if (Pitch::FindTuning(named.Name) == notes) {
            set.TuningLabel = std::string(named.Name);
        }
    }
    return set;
}

bool ToneSetComplete(const QString& folder, const ToneSet& set, const std::atomic<bool>* cancel) {
    using Clock = std::chrono::steady_clock;
    const auto frames = std::llround(set.LengthSeconds * set.SampleRate);
    // Set at the deadline, or soon after the caller cancels: the probe then gives up on the
    // file, and reads of a file opened here fail at once.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable_any wake;
    const std::jthread watch([&](std::stop_token done) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ToneCheckWaitMs);
        std::unique_lock lock(mutex);
        while (!done.stop_requested() && !(cancel && cancel->load()) && Clock::now() < deadline) {
            const auto next = std::min(deadline, Clock::now() + std::chrono::milliseconds(20));
            wake.wait_until(lock, done, next, [] { return false; });
        }
        stop = true;
    });
    const QDir dir(folder);
    for (const QString& name : ToneFileNames()) {
        const QString path = dir.filePath(name);
        if (!QFileInfo(path).isFile()) {
            return false;
        }
        switch (ParseGuard::Check(path, stop)) {
            case ParseGuard::Result::Finished:
                break;
            // Never parsed here without the probe's word first.
            case ParseGuard::Result::Unavailable:
            case ParseGuard::Result::Missing:
            case ParseGuard::Result::Crashed:
            case ParseGuard::Result::Abandoned:
                return false;
        }
        try {
            const WaveFile file(path, &stop);
            if (file.Channels() != 1 || file.SampleRate() != set.SampleRate ||
                file.Frames() != frames) {
                return false;
            }
        } catch (const DeviceError&) {
            return false;
        }
    }
    return true;
}

namespace {

// The user's cache folder and, below it, the folders that are the program's own; a folder
// elsewhere (a test's) is its parent's own.
std::pair<std::string, std::vector<std::string>> OwnPath(const QString& folder) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QString base = QFileInfo(folder).path();
    QString own = QFileInfo(folder).fileName();
    if (!cache.isEmpty() && folder.startsWith(cache + QLatin1Char('/'))) {
        base = cache;
        own = folder.mid(cache.size() + 1);
    }
    std::vector<std::string> below;
    for (const QString& name : own.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        below.push_back(QFile::encodeName(name).toStdString());
    }
    return {QFile::encodeName(base).toStdString(), below};
}

}  // namespace

QString MakeToneSetIn(const QString& folder, const ToneSet& set, const std::atomic<bool>* cancel) {
    // Opened before a file in it is read, folder by folder below the user's cache: a link
    // put in place of one (to a folder of the user's own tones, say) is refused, never
    // followed, so the files there are neither taken for the program's nor replaced.
    const auto [base, below] = OwnPath(folder);
    auto opened = ToneFolder::OpenBelow(base, below, ToneSetNames());
    if (const auto* refusal = std::get_if<ToneFolder::Refusal>(&opened)) {
        switch (refusal->Is) {
            case ToneFolder::Refusal::Kind::Link:
                return QCoreApplication::translate(
                           "ToneChoice",
                           "На месте папки «%1» для звуков строя стоит символическая ссылка; "
                           "по ссылке звуки не пишутся")
                    .arg(QFile::decodeName(refusal->Path.c_str()));
            case ToneFolder::Refusal::Kind::Locked:
                return ToneErrors::Text(ToneWriteError::Of(ToneFault::FolderLocked, refusal->Path));
            case ToneFolder::Refusal::Kind::NotAFolder:
            case ToneFolder::Refusal::Kind::Unavailable:
                break;
        }
        if (refusal->Errno != 0) {
            return QCoreApplication::translate("ToneChoice",
                                               "Не удалось создать папку «%1» для звуков строя: %2")
                .arg(folder, SystemCauses::Of(refusal->Errno, SystemCauses::Context::Writing));
        }
        return QCoreApplication::translate("ToneChoice",
                                           "Не удалось создать папку «%1» для звуков строя")
            .arg(folder);
    }
    if (ToneSetComplete(folder, set, cancel)) {
        return {};
    }
    if (cancel && cancel->load()) {
        return QCoreApplication::translate("ToneChoice", "Звуки строя в папке «%1» не проверены")
            .arg(folder);
    }
    // The cache folder is the program's own: a damaged file there (an empty one, a cut one)
    // is replaced like any other, still all six or none.
    const ToneWriteError error =
        WriteToneSet(SndfileWaveEncoder(), std::get<ToneFolder>(opened), set, true);
    if (error.Failed()) {
        // Another start of the program may have written the same set meanwhile: the tool
        // then leaves its files in place and says so.
        return ToneSetComplete(folder, set, cancel) ? QString() : ToneErrors::Text(error);
    }
    // Written all or none; checked again all the same, as another program may share the folder.
    if (!ToneSetComplete(folder, set, cancel)) {
        return QCoreApplication::translate("ToneChoice",
                                           "Звуки строя в папке «%1» записаны не полностью")
            .arg(folder);
    }
    return {};
}
