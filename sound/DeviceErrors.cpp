/*
 * Turns the cause of a failed open into a Russian sentence with the file name put in. The
 * functions share no state and do not look at the file: the caller has already settled the cause
 * and throws the text inside an EMCIDeviceError. WaveFile picks among the causes found in the
 * file, PulseSoundDevice mostly among those of the sound server.
 */
#include "sound/DeviceErrors.h"

namespace DeviceErrors {

QString Missing(const QString& fileName) {
    return QStringLiteral("Файл «%1» не найден").arg(fileName);
}

QString Folder(const QString& fileName) {
    return QStringLiteral("«%1» — это папка, а не звуковой файл").arg(fileName);
}

QString Unreadable(const QString& fileName) {
    return QStringLiteral("Нет прав на чтение файла «%1»").arg(fileName);
}

QString Empty(const QString& fileName) {
    return QStringLiteral("Файл «%1» пуст").arg(fileName);
}

QString NotWave(const QString& fileName) {
    return QStringLiteral("Файл «%1» не является звуковым файлом WAVE").arg(fileName);
}

QString Damaged(const QString& fileName) {
    return QStringLiteral("Файл «%1» повреждён или обрезан").arg(fileName);
}

QString Unsupported(const QString& fileName) {
    return QStringLiteral("Способ кодирования звука в файле «%1» не поддерживается").arg(fileName);
}

QString ReadFailed(const QString& fileName, int errorNumber) {
    // With 5 the text ends in «(код ошибки 5)»; with 0 there is no number worth showing.
    if (errorNumber == 0) {
        return QStringLiteral("Не удалось прочитать файл «%1»").arg(fileName);
    }
    return QStringLiteral("Не удалось прочитать файл «%1» (код ошибки %2)")
        .arg(fileName)
        .arg(errorNumber);
}

// Chosen before connecting when the channel count or rate does not fit a PulseAudio sample spec,
// or later when the stream is turned down as invalid or unsupported.
QString CannotPlay(const QString& fileName) {
    return QStringLiteral(
               "Звуковое устройство не может воспроизвести файл «%1»: "
               "такое число каналов или частота дискретизации ему не подходят")
        .arg(fileName);
}

QString NoServer(const QString& fileName) {
    return QStringLiteral(
               "Не удалось воспроизвести «%1»: звуковой сервер не запущен или недоступен")
        .arg(fileName);
}

QString NotAnswering(const QString& fileName) {
    return QStringLiteral("Не удалось воспроизвести «%1»: звуковой сервер не отвечает")
        .arg(fileName);
}

QString NoOutput(const QString& fileName) {
    return QStringLiteral(
               "Не удалось воспроизвести «%1»: у звукового сервера нет устройства вывода")
        .arg(fileName);
}

// The fallback when the server is neither absent nor silent.
QString ServerRefused(const QString& fileName) {
    return QStringLiteral(
               "Не удалось воспроизвести «%1»: звуковой сервер отказал в воспроизведении")
        .arg(fileName);
}

}  // namespace DeviceErrors
