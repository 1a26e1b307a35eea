#include "ui/texts/SystemCauses.h"

#include "platform/PosixOnWindows.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace SystemCauses {

namespace {

// One row per errno value: the words for it, and where a write needs words of its own, those
// (nullptr: the same words serve).
struct Row {
    int Error;
    const char* Words;
    const char* WritingWords;
};

const Row kRows[] = {
    {ENOENT, QT_TRANSLATE_NOOP("SystemCauses", "файл или папка на его пути не существует"),
     QT_TRANSLATE_NOOP("SystemCauses", "нет такого файла или папки")},
    {ENOTDIR, QT_TRANSLATE_NOOP("SystemCauses", "файл или папка на его пути не существует"),
     QT_TRANSLATE_NOOP("SystemCauses", "часть пути — не папка")},
    {EACCES, QT_TRANSLATE_NOOP("SystemCauses", "нет прав на чтение"),
     QT_TRANSLATE_NOOP("SystemCauses", "нет прав доступа")},
    {EPERM, QT_TRANSLATE_NOOP("SystemCauses", "нет прав на чтение"),
     QT_TRANSLATE_NOOP("SystemCauses", "нет прав доступа")},
    {EISDIR, QT_TRANSLATE_NOOP("SystemCauses", "это папка"), nullptr},
    {ELOOP,
     QT_TRANSLATE_NOOP("SystemCauses",
                       "символические ссылки на его пути ведут по кругу или их слишком много"),
     nullptr},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("SystemCauses", "имя файла или пути к нему слишком длинное"),
     nullptr},
    {EIO, QT_TRANSLATE_NOOP("SystemCauses", "ошибка ввода-вывода: диск или носитель неисправен"),
     nullptr},
    // Opening a socket gives ENXIO; a write meets it only on a device that went away.
    {ENXIO, QT_TRANSLATE_NOOP("SystemCauses", "это сокет или устройство, которого нет"),
     QT_TRANSLATE_NOOP("SystemCauses", "нет такого устройства")},
    {ENODEV, QT_TRANSLATE_NOOP("SystemCauses", "это сокет или устройство, которого нет"),
     QT_TRANSLATE_NOOP("SystemCauses", "нет такого устройства")},
    {EMFILE, QT_TRANSLATE_NOOP("SystemCauses", "открыто слишком много файлов"), nullptr},
    {ENFILE, QT_TRANSLATE_NOOP("SystemCauses", "открыто слишком много файлов"), nullptr},
    {ENOMEM, QT_TRANSLATE_NOOP("SystemCauses", "не хватает памяти"), nullptr},
    {EOVERFLOW, QT_TRANSLATE_NOOP("SystemCauses", "файл слишком большой"), nullptr},
    // A write past the size limit the process was given.
    {EFBIG, QT_TRANSLATE_NOOP("SystemCauses", "файл слишком большой"),
     QT_TRANSLATE_NOOP("SystemCauses", "файл больше, чем разрешено")},
    {EAGAIN, QT_TRANSLATE_NOOP("SystemCauses", "файл занят"), nullptr},
    {EBUSY, QT_TRANSLATE_NOOP("SystemCauses", "файл занят"), nullptr},
    {ETXTBSY, QT_TRANSLATE_NOOP("SystemCauses", "файл занят"), nullptr},
    {EINTR, QT_TRANSLATE_NOOP("SystemCauses", "чтение было прервано"),
     QT_TRANSLATE_NOOP("SystemCauses", "запись была прервана")},
    {ESTALE, QT_TRANSLATE_NOOP("SystemCauses", "сетевая папка с файлом больше недоступна"),
     nullptr},
    {ENOTCONN,
     QT_TRANSLATE_NOOP("SystemCauses", "сетевой или подключаемый диск с файлом не отвечает"),
     nullptr},
    {ECONNABORTED,
     QT_TRANSLATE_NOOP("SystemCauses", "сетевой или подключаемый диск с файлом не отвечает"),
     nullptr},
    {ECONNRESET,
     QT_TRANSLATE_NOOP("SystemCauses", "сетевой или подключаемый диск с файлом не отвечает"),
     nullptr},
    {EHOSTDOWN,
     QT_TRANSLATE_NOOP("SystemCauses", "сетевой или подключаемый диск с файлом не отвечает"),
     nullptr},
    {EHOSTUNREACH,
     QT_TRANSLATE_NOOP("SystemCauses", "сетевой или подключаемый диск с файлом не отвечает"),
     nullptr},
    {ENETDOWN,
     QT_TRANSLATE_NOOP("SystemCauses", "сетевой или подключаемый диск с файлом не отвечает"),
     nullptr},
    {ENETUNREACH,
     QT_TRANSLATE_NOOP("SystemCauses", "сетевой или подключаемый диск с файлом не отвечает"),
     nullptr},
    {ETIMEDOUT,
     QT_TRANSLATE_NOOP("SystemCauses", "сетевой или подключаемый диск с файлом не отвечает"),
     nullptr},
    {EINVAL, QT_TRANSLATE_NOOP("SystemCauses", "такой файл нельзя прочитать"),
     QT_TRANSLATE_NOOP("SystemCauses", "файловая система не принимает такой файл")},
    // A file being read meets these only on a disk that is gone; a write, on one that is full
    // or read-only.
    {EROFS, QT_TRANSLATE_NOOP("SystemCauses", "диск недоступен"),
     QT_TRANSLATE_NOOP("SystemCauses", "диск только для чтения")},
    {ENOSPC, QT_TRANSLATE_NOOP("SystemCauses", "диск недоступен"),
     QT_TRANSLATE_NOOP("SystemCauses", "нет места на диске")},
    {EDQUOT, QT_TRANSLATE_NOOP("SystemCauses", "диск недоступен"),
     QT_TRANSLATE_NOOP("SystemCauses", "нет места на диске")},
    {ENOMEDIUM, QT_TRANSLATE_NOOP("SystemCauses", "в устройстве нет носителя"), nullptr},
    {EKEYEXPIRED, QT_TRANSLATE_NOOP("SystemCauses", "зашифрованная папка не открыта"), nullptr},
    {EKEYREJECTED, QT_TRANSLATE_NOOP("SystemCauses", "зашифрованная папка не открыта"), nullptr},
    {ENOKEY, QT_TRANSLATE_NOOP("SystemCauses", "зашифрованная папка не открыта"), nullptr},
};

QString Translated(const char* words) {
    return QCoreApplication::translate("SystemCauses", words);
}

}  // namespace

QString Of(int error, Context context) {
    for (const Row& row : kRows) {
        if (row.Error == error) {
            return Translated(context == Context::Writing && row.WritingWords ? row.WritingWords
                                                                              : row.Words);
        }
    }
    if (context == Context::Writing) {
        // The tone tool's user reads the system's own words, in the locale's language
        // (strerror_r underneath: safe from any thread).
        return QString::fromLocal8Bit(std::generic_category().message(error));
    }
    // A cause the system has a name for but this table does not: the name at least.
#ifdef __GLIBC__
    if (const char* name = ::strerrorname_np(error)) {
        return QCoreApplication::translate("SystemCauses", "системная ошибка %1")
            .arg(QString::fromLatin1(name));
    }
#endif
    return QCoreApplication::translate("SystemCauses", "системная ошибка %1").arg(error);
}

}  // namespace SystemCauses
