#include "ui/texts/DeviceErrors.h"

#include "core/ProgramInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

namespace DeviceErrors {

namespace {

QString SixFiles() {
    QStringList names;
    for (const char* name : ProgramInfo::ToneFiles) {
        names << QString::fromUtf8(name);
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QCoreApplication::translate("DeviceErrors", " и ") +
           last;
}

// Why reading failed, in words, for the errno values a read or open can meet.
QString Cause(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
        case ENOTDIR:
            return QCoreApplication::translate("DeviceErrors",
                                               "файл или папка на его пути не существует");
        case EACCES:
        case EPERM:
            return QCoreApplication::translate("DeviceErrors", "нет прав на чтение");
        case EISDIR:
            return QCoreApplication::translate("DeviceErrors", "это папка");
        case ELOOP:
            return QCoreApplication::translate(
                "DeviceErrors",
                "символические ссылки на его пути ведут по кругу или их слишком много");
        case ENAMETOOLONG:
            return QCoreApplication::translate("DeviceErrors",
                                               "имя файла или пути к нему слишком длинное");
        case EIO:
            return QCoreApplication::translate("DeviceErrors",
                                               "ошибка ввода-вывода: диск или носитель неисправен");
        case ENXIO:
        case ENODEV:
            return QCoreApplication::translate("DeviceErrors",
                                               "это сокет или устройство, которого нет");
        case EMFILE:
        case ENFILE:
            return QCoreApplication::translate("DeviceErrors", "открыто слишком много файлов");
        case ENOMEM:
            return QCoreApplication::translate("DeviceErrors", "не хватает памяти");
        case EOVERFLOW:
        case EFBIG:
            return QCoreApplication::translate("DeviceErrors", "файл слишком большой");
        case EAGAIN:
        case EBUSY:
        case ETXTBSY:
            return QCoreApplication::translate("DeviceErrors", "файл занят");
        case EINTR:
            return QCoreApplication::translate("DeviceErrors", "чтение было прервано");
        case ESTALE:
            return QCoreApplication::translate("DeviceErrors",
                                               "сетевая папка с файлом больше недоступна");
        case ENOTCONN:
        case ECONNABORTED:
        case ECONNRESET:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ETIMEDOUT:
            return QCoreApplication::translate(
                "DeviceErrors", "сетевой или подключаемый диск с файлом не отвечает");
        case EINVAL:
            return QCoreApplication::translate("DeviceErrors", "такой файл нельзя прочитать");
        case EROFS:
        case ENOSPC:
        case EDQUOT:
            return QCoreApplication::translate("DeviceErrors", "диск недоступен");
        case ENOMEDIUM:
            return QCoreApplication::translate("DeviceErrors", "в устройстве нет носителя");
        case EKEYEXPIRED:
        case EKEYREJECTED:
        case ENOKEY:
            return QCoreApplication::translate("DeviceErrors", "зашифрованная папка не открыта");
        default:
            break;
    }
    // A cause the system has a name for but this list does not: the name at least.
    if (const char* name = ::strerrorname_np(errorNumber)) {
        return QCoreApplication::translate("DeviceErrors", "системная ошибка %1")
            .arg(QString::fromLatin1(name));
    }
    return QCoreApplication::translate("DeviceErrors", "системная ошибка %1").arg(errorNumber);
}

}  // namespace

QString Missing(const QString& fileName) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(fileName).absolutePath());
    return QCoreApplication::translate(
               "DeviceErrors",
               "Файл «%1» не найден: его нет в папке «%2». Положите в эту папку шесть "
               "звуковых файлов WAVE, по одному на струну: %3")
        .arg(fileName, folder, SixFiles());
}

QString Folder(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "«%1» — это папка, а не звуковой файл")
        .arg(fileName);
}

QString Unreadable(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "Нет прав на чтение файла «%1»")
        .arg(fileName);
}

QString Empty(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "Файл «%1» пуст").arg(fileName);
}

QString NotWave(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "Файл «%1» не является звуковым файлом WAVE")
        .arg(fileName);
}

QString Damaged(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "Файл «%1» повреждён или обрезан")
        .arg(fileName);
}

QString Unsupported(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors",
                                       "Способ кодирования звука в файле «%1» не поддерживается")
        .arg(fileName);
}

QString Pipe(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors",
                                       "«%1» — это именованный канал, а не звуковой файл")
        .arg(fileName);
}

QString Socket(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "«%1» — это сокет, а не звуковой файл")
        .arg(fileName);
}

QString Device(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "«%1» — это устройство, а не звуковой файл")
        .arg(fileName);
}

QString TooSlow(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors",
               "Файл «%1» не удалось прочитать вовремя: диск или сетевая папка, где он лежит, "
               "не отвечает")
        .arg(fileName);
}

QString ReadFailed(const QString& fileName, int errorNumber) {
    if (errorNumber == 0) {
        return QCoreApplication::translate("DeviceErrors", "Не удалось прочитать файл «%1»")
            .arg(fileName);
    }
    return QCoreApplication::translate("DeviceErrors", "Не удалось прочитать файл «%1»: %2")
        .arg(fileName, Cause(errorNumber));
}

QString OpenFailed(const QString& fileName, int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
        case ENOTDIR:
            return Missing(fileName);
        case EACCES:
        case EPERM:
            return Unreadable(fileName);
        case EISDIR:
            return Folder(fileName);
        default:
            return ReadFailed(fileName, errorNumber);
    }
}

QString CannotPlay(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors",
               "Звуковое устройство не может воспроизвести файл «%1»: "
               "такое число каналов или частота дискретизации ему не подходят")
        .arg(fileName);
}

QString NoServer(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: звуковой сервер не запущен или недоступен")
        .arg(fileName);
}

QString NotAnswering(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors",
                                       "Не удалось воспроизвести «%1»: звуковой сервер не отвечает")
        .arg(fileName);
}

QString NoOutput(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: у звукового сервера нет устройства вывода")
        .arg(fileName);
}

QString ServerRefused(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors",
               "Не удалось воспроизвести «%1»: звуковой сервер отказал в воспроизведении")
        .arg(fileName);
}

QString NoSound(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors", "В файле «%1» нет звука").arg(fileName);
}

QString CheckTooLong(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors", "Проверка файла «%1» длилась слишком долго: возможно, он повреждён")
        .arg(fileName);
}

QString CheckUnavailable(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors",
               "Файл «%1» не открыт: не удалось запустить программу, которая проверяет файлы")
        .arg(fileName);
}

QString TooManyFiles(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors", "Не удалось воспроизвести «%1»: открыто слишком много файлов")
        .arg(fileName);
}

QString OutOfMemory(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors",
                                       "Не удалось воспроизвести «%1»: не хватает памяти")
        .arg(fileName);
}

QString CutOff(const QString& fileName) {
    return QCoreApplication::translate(
               "DeviceErrors", "Звук «%1» прервался: звуковой сервер прекратил воспроизведение")
        .arg(fileName);
}

QString Stalled(const QString& fileName) {
    return QCoreApplication::translate("DeviceErrors",
                                       "Звук «%1» прервался: звуковой сервер перестал отвечать")
        .arg(fileName);
}

QString Text(const DeviceFailure& failure) {
    const QString& file = failure.FileName;
    switch (failure.Fault) {
        case DeviceFault::Missing:
            return Missing(file);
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
    return ReadFailed(file, failure.Errno);
}

}  // namespace DeviceErrors
