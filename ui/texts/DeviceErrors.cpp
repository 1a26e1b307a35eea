/*
 * Words each playback failure as a sentence for the user. Text is the way in from a DeviceFailure:
 * it picks the function for the fault, and OpenFailed picks further by the system's error number,
 * ending in Missing, Unreadable, Folder or ReadFailed. Missing does the most work, since it looks
 * at the file system to say which folder lacks the file, or that the working folder itself is
 * gone. The functions keep no state, and where the sound system is to blame the wording differs
 * between Windows and other systems.
 */
#include "ui/texts/DeviceErrors.h"

#include "core/ProgramInfo.h"
#include "ui/texts/PathText.h"
#include "ui/texts/SystemCauses.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace DeviceErrors {

namespace {

using PathText::Shown;

// Joins the tone files' names as a sentence would: a, b, c becomes "a, b и c". The joining word is
// translated with its spaces, so a translation must keep them.
QString SixFiles() {
    QStringList names;
    for (const char* name : ProgramInfo::ToneFiles) {
        names << QString::fromUtf8(name);
    }
    // takeLast needs a list that is not empty, so ToneFiles must hold at least one name.
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QCoreApplication::translate("DeviceErrors", " и ") +
           last;
}

// The working folder's real path, and whether it is gone (deleted or moved away while the
// program runs: it then has no path that getcwd could give, and Linux keeps the last one).
std::pair<QString, bool> WorkingFolder() {
#ifdef _WIN32
    // Windows adds no mark to a vanished folder's path, so asking whether the path still exists
    // decides.
    const QString here = QDir::currentPath();
    return {here, !QFileInfo::exists(here)};
#else
    char link[4096] = {};
    // readlink writes no terminating zero; the length it returns marks the end of the path. A path
    // longer than 4095 bytes would be cut there.
    const ssize_t got = ::readlink("/proc/self/cwd", link, sizeof link - 1);
    // Without a readable /proc nothing can be said about the folder, so it is reported as still
    // there and Missing uses its ordinary wording.
    if (got <= 0) {
        return {QDir::currentPath(), false};
    }
    // The link holds raw bytes in the file system's encoding, which decodeName turns into text.
    QString here = QFile::decodeName(QByteArray(link, static_cast<qsizetype>(got)));
    const QString deleted = QStringLiteral(" (deleted)");
    // The ending alone proves nothing: a folder may really be named "tones (deleted)", and then it
    // exists under that very path. Only the ending together with a path that does not exist means
    // the folder is gone.
    const bool gone = here.endsWith(deleted) && !QFileInfo::exists(here);
    if (gone) {
        // Takes off the kernel's mark: "/home/u/tones (deleted)" is shown as "/home/u/tones".
        here.chop(deleted.size());
    }
    return {here, gone};
#endif
}

}  // namespace

// Chooses between two explanations. Putting files into a folder that no longer exists is no help,
// so that case is told apart first and advises starting the program again elsewhere.
QString Missing(const QString& fileName) {
    // An absolute name does not depend on the working folder, so its state is not looked up.
    if (QFileInfo(fileName).isRelative()) {
        if (const auto [here, gone] = WorkingFolder(); gone) {
            // All three values go into one arg call, which replaces the markers in a single pass:
            // a file name that itself contains "%2" is shown as it is. Chained calls would fill it
            // in.
            return QCoreApplication::translate(
                       "DeviceErrors",
                       "Файл «%1» не найден: рабочей папки «%2» больше нет (её удалили или "
                       "переместили). Запустите программу заново в папке с шестью звуковыми "
                       "файлами WAVE: %3")
                .arg(Shown(fileName), Shown(QDir::toNativeSeparators(here)), SixFiles());
        }
    }
    // The folder that would hold the file, not always the working folder: "sub/a.wav" asked for in
    // "/srv" gives "/srv/sub". Native separators show it with backslashes on Windows.
    const QString folder = QDir::toNativeSeparators(QFileInfo(fileName).absolutePath());
    return QCoreApplication::translate(
               "DeviceErrors",
               "Файл «%1» не найден: его нет в папке «%2». Положите в эту папку шесть "
               "звуковых файлов WAVE, по одному на струну: %3")
        .arg(Shown(fileName), Shown(folder), SixFiles());
}

QString Folder(const QString& fileName) {
    // The Russian sentence is also the key under which Qt finds the translation, together with the
    // context "DeviceErrors". Changing a letter of either here and in the functions below needs
    // the same change in the translations, or the Russian text is shown.
    return QCoreApplication::translate("DeviceErrors", "«%1» — это папка, а не звуковой файл")
        .arg(Shown(fileName));
}

QString Unreadable(const QString& fileName) {
    // Reached both from a fault found directly and through OpenFailed for EACCES and EPERM.
    return QCoreApplication::translate("DeviceErrors", "Нет прав на чтение файла «%1»")
        .arg(Shown(fileName));
}

QString Empty(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "Файл «%1» пуст").arg(Shown(fileName));
}

QString NotWave(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "Файл «%1» не является звуковым файлом WAVE")
        .arg(Shown(fileName));
}

QString Damaged(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "Файл «%1» повреждён или обрезан")
        .arg(Shown(fileName));
}

QString Unsupported(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors",
                                       "Способ кодирования звука в файле «%1» не поддерживается")
        .arg(Shown(fileName));
}

QString Pipe(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors",
                                       "«%1» — это именованный канал, а не звуковой файл")
        .arg(Shown(fileName));
}

QString Socket(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "«%1» — это сокет, а не звуковой файл")
        .arg(Shown(fileName));
}

QString Device(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "«%1» — это устройство, а не звуковой файл")
        .arg(Shown(fileName));
}

QString TooSlow(const QString& fileName) {
    // Blames the disk or network folder, not the file: the reading did not finish in time, which
    // says nothing about the contents.
    return QCoreApplication::translate(
               "DeviceErrors",
               "Файл «%1» не удалось прочитать вовремя: диск или сетевая папка, где он лежит, "
               "не отвечает")
        .arg(Shown(fileName));
}

// The general message for a file that could not be read, and the last resort of both OpenFailed
// and Text. It must therefore accept any error number.
QString ReadFailed(const QString& fileName, int errorNumber) {
    // 0 means that no system error is known; the sentence then ends without a colon and a cause.
    if (errorNumber == 0) {
        return QCoreApplication::translate("DeviceErrors", "Не удалось прочитать файл «%1»")
            .arg(Shown(fileName));
    }
    // The context tells SystemCauses that the error came up while reading. As both values are
    // filled in one pass, a "%2" in the file name does not take the cause's place.
    return QCoreApplication::translate("DeviceErrors", "Не удалось прочитать файл «%1»: %2")
        .arg(Shown(fileName), SystemCauses::Of(errorNumber, SystemCauses::Context::Reading));
}

// Turns an errno value from opening a file into the most helpful message, so that the caller need
// not sort the numbers.
QString OpenFailed(const QString& fileName, int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
        // ENOTDIR comes when a part of the path is a file, as in "a.wav/b.wav": nothing can exist
        // there, so for the user the file is missing.
        case ENOTDIR:
            return Missing(fileName);
        case EACCES:
        case EPERM:
            return Unreadable(fileName);
        case EISDIR:
            return Folder(fileName);
        // Every other number, 0 included, is passed on, so the system's cause is still named where
        // there is one. EMFILE also lands here: the wording of TooManyFiles is reached through its
        // own fault.
        default:
            return ReadFailed(fileName, errorNumber);
    }
}

QString CannotPlay(const QString& fileName) {
    // The file itself was understood; it is the device that does not accept its channel count or
    // sample rate. Unsupported is the message for an unknown encoding.
    return QCoreApplication::translate(
               "DeviceErrors",
               "Звуковое устройство не может воспроизвести файл «%1»: "
               "такое число каналов или частота дискретизации ему не подходят")
        .arg(Shown(fileName));
}

// Windows plays through its audio service, which its users know by that name, not a server.
QString NoServer(const QString& fileName) {
#ifdef _WIN32
    // The wordings for the two systems are separate source texts, so each needs its own
    // translation, here and in the other functions that have both.
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: служба звука Windows не запущена или недоступна")
        .arg(Shown(fileName));
#else
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: звуковой сервер не запущен или недоступен")
        .arg(Shown(fileName));
#endif
}

// Differs from NoServer in that the sound service gives no answer, rather than being stopped or
// out of reach.
QString NotAnswering(const QString& fileName) {
#ifdef _WIN32
    return QCoreApplication::translate(
               "DeviceErrors", "Не удалось воспроизвести «%1»: служба звука Windows не отвечает")
        .arg(Shown(fileName));
#else
    return QCoreApplication::translate("DeviceErrors",
                                       "Не удалось воспроизвести «%1»: звуковой сервер не отвечает")
        .arg(Shown(fileName));
#endif
}

// The sound service is there but has no output device to play through.
QString NoOutput(const QString& fileName) {
#ifdef _WIN32
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: в Windows нет устройства вывода звука")
        .arg(Shown(fileName));
#else
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: у звукового сервера нет устройства вывода")
        .arg(Shown(fileName));
#endif
}

// The service answered and said no, unlike NoServer and NotAnswering.
QString ServerRefused(const QString& fileName) {
#ifdef _WIN32
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: служба звука Windows отказала в воспроизведении")
        .arg(Shown(fileName));
#else
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: звуковой сервер отказал в воспроизведении")
        .arg(Shown(fileName));
#endif
}

QString NoSound(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "В файле «%1» нет звука")
        .arg(Shown(fileName));
}

QString CheckTooLong(const QString& fileName) {
    // Says that the file is possibly damaged, no more: a check that ran out of time has proved
    // nothing.
    return QCoreApplication::translate(
               "DeviceErrors", "Проверка файла «%1» длилась слишком долго: возможно, он повреждён")
        .arg(Shown(fileName));
}

QString CheckUnavailable(const QString& fileName) {
    // The checking program could not be started, so the file was not opened and the message passes
    // no judgement on it.
    return QCoreApplication::translate(
               "DeviceErrors",
               "Файл «%1» не открыт: не удалось запустить программу, которая проверяет файлы")
        .arg(fileName);
}

QString CheckMissing(const QString& fileName) {
    // Apart from CheckUnavailable because the user can act on it: the checking program is absent,
    // and installing again brings it back.
    return QCoreApplication::translate("DeviceErrors",
                                       "Файл «%1» не открыт: нет программы guitar-tuner-probe, "
                                       "которая проверяет файлы; установите программу заново")
        .arg(fileName);
}

QString TooManyFiles(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors", "Не удалось воспроизвести «%1»: открыто слишком много файлов")
        .arg(Shown(fileName));
}

QString OutOfMemory(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors",
                                       "Не удалось воспроизвести «%1»: не хватает памяти")
        .arg(Shown(fileName));
}

// For a sound that had already begun, hence "прервался" where the messages above say that playing
// failed.
QString CutOff(const QString& fileName) {
#ifdef _WIN32
    return QCoreApplication::translate(
               "DeviceErrors",
               "Звук «%1» прервался: служба звука Windows прекратила воспроизведение")
        .arg(fileName);
#else
    return QCoreApplication::translate(
               "DeviceErrors", "Звук «%1» прервался: звуковой сервер прекратил воспроизведение")
        .arg(fileName);
#endif
}

// Like CutOff a sound broken off midway, but here the service fell silent instead of ending the
// playback.
QString Stalled(const QString& fileName) {
#ifdef _WIN32
    return QCoreApplication::translate(
               "DeviceErrors", "Звук «%1» прервался: служба звука Windows перестала отвечать")
        .arg(fileName);
#else
    return QCoreApplication::translate("DeviceErrors",
                                       "Звук «%1» прервался: звуковой сервер перестал отвечать")
        .arg(fileName);
#endif
}

// Maps each fault to its wording. Errno is read for OpenFailed, for ReadFailed and in the fallback
// at the end; with other faults its value does not matter.
QString Text(const DeviceFailure& failure) {
    const QString& file = failure.FileName;
    // There is no default case, which lets compilers warn when a new DeviceFault has no wording
    // yet.
    switch (failure.Fault) {
        case DeviceFault::Missing:
            return Missing(file);
        // The fault does not fix the message here: with ENOENT in Errno the user reads the same
        // text as for Missing.
        case DeviceFault::OpenFailed:
            return OpenFailed(file, failure.Errno);
        case DeviceFault::Folder:
            return Folder(file);
        case DeviceFault::Unreadable:
            return Unreadable(file);
        case DeviceFault::Empty:
            return Empty(file);
        case DeviceFault::NotWave:
            return NotWave(file);
        case DeviceFault::Damaged:
            return Damaged(file);
        case DeviceFault::Unsupported:
            return Unsupported(file);
        case DeviceFault::NoSound:
            return NoSound(file);
        case DeviceFault::Pipe:
            return Pipe(file);
        case DeviceFault::Socket:
            return Socket(file);
        case DeviceFault::Device:
            return Device(file);
        case DeviceFault::TooSlow:
            return TooSlow(file);
        case DeviceFault::CheckTooLong:
            return CheckTooLong(file);
        case DeviceFault::CheckUnavailable:
            return CheckUnavailable(file);
        case DeviceFault::CheckMissing:
            return CheckMissing(file);
        case DeviceFault::ReadFailed:
            return ReadFailed(file, failure.Errno);
        case DeviceFault::TooManyFiles:
            return TooManyFiles(file);
        case DeviceFault::OutOfMemory:
            return OutOfMemory(file);
        case DeviceFault::CannotPlay:
            return CannotPlay(file);
        case DeviceFault::NoServer:
            return NoServer(file);
        case DeviceFault::NotAnswering:
            return NotAnswering(file);
        case DeviceFault::NoOutput:
            return NoOutput(file);
        case DeviceFault::ServerRefused:
            return ServerRefused(file);
        case DeviceFault::CutOff:
            return CutOff(file);
        case DeviceFault::Stalled:
            return Stalled(file);
    }
    // Reached for a value that none of the cases names: the user still gets a sentence with the
    // file's name, and the cause if Errno holds one.
    return ReadFailed(file, failure.Errno);
}

}  // namespace DeviceErrors
