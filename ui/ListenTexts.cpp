/*
 * Builds the listening texts from measurements, device names and error codes. The Russian source
 * strings double as translation keys, looked up at each call, so a translation has to be installed
 * beforehand to take effect. Numbers go through shared helpers that fix rounding, decimal mark and
 * noun form, and names from outside are shortened and cleaned before they are quoted.
 */
#include "ui/ListenTexts.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// A number with a fixed count of decimals and the language's decimal mark.
QString Decimal(double value, int decimals) {
    // QString::number always writes a point, whatever the locale; the mark itself is a
    // translatable string. Example: 82.41 becomes "82,41" in Russian.
    return QString::number(value, 'f', decimals)
        .replace(QLatin1Char('.'), QCoreApplication::translate("Listening", ","));
}

// The cents with the noun, signed or as an amount.
QString Cents(double cents, bool withSign) {
    // Rounding comes first, so that sign, digits and noun are all chosen from the value shown.
    // Example: -0.04 rounds to 0 tenths and reads "0,0" without a minus.
    const double tenths = std::round(std::abs(cents) * 10.0);
    const QString number = Decimal(tenths / 10.0, 1);
    const QString sign = !withSign || tenths == 0.0 ? QString()
                         : cents < 0                ? QStringLiteral("\u2212")
                                                    : QStringLiteral("+");
    const QString figure = sign + number;
    // After a fraction Russian takes the genitive singular ("3,2 цента"); a whole number of
    // cents, written with ",0", is read as that whole number and takes its own form.
    const auto whole = static_cast<long long>(tenths) / 10;
    // Example: 3.2 cents is 32 tenths, remainder 2, so the fraction form applies.
    if (static_cast<long long>(tenths) % 10 != 0) {
        return QCoreApplication::translate("Listening", "%1 цента").arg(figure);
    }
    // Example: 21.0 ends in 1 and takes "цент", but 11.0 is excepted and falls through to
    // "центов"; likewise 22.0 takes "цента" and 12.0 "центов".
    const long long last = whole % 10;
    const long long lastTwo = whole % 100;
    if (last == 1 && lastTwo != 11) {
        return QCoreApplication::translate("Listening", "%1 цент").arg(figure);
    }
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return QCoreApplication::translate("Listening", "%1 цента").arg(figure);
    }
    return QCoreApplication::translate("Listening", "%1 центов").arg(figure);
}

// A source's name or description as a message quotes it: one short line of printable text,
// whatever the settings or the server hold (a kept name of a megabyte, a newline).
QString Quoted(const QString& value) {
    // Counted in UTF-16 units. A value of 41 units shows its first 40 and an ellipsis; one of
    // exactly 40 is shown without it.
    constexpr qsizetype kShown = 40;
    QString shown;
    // Cutting before the loop keeps the work small however long the value is. Each unprintable
    // unit becomes one "?", so the length shown does not change.
    for (const QChar c : value.left(kShown)) {
        shown += c.isPrint() ? c : QChar(u'?');
    }
    return shown + (value.size() > kShown ? QStringLiteral("…") : QString());
}

}  // namespace

QString CentsText(double cents) {
    return Cents(cents, true);
}

QString FrequencyText(double hz) {
    return QCoreApplication::translate("Listening", "%1 Гц").arg(Decimal(hz, 2));
}

QString TargetText(int string, const QString& note) {
    return QCoreApplication::translate("Listening", "%1-я струна — %2").arg(string).arg(note);
}

// The caller's inTune verdict comes first: the deviation is then left out even when it is not
// zero.
QString SpokenText(const QString& targetNote, double cents, bool inTune) {
    if (inTune) {
        return QCoreApplication::translate("Listening", "%1, в строю").arg(targetNote);
    }
    const QString amount = Cents(cents, false);
    // The same rounding as in Cents, so a deviation that would read as "0,0" is spoken as exact
    // and never as lower or higher. Example: -0.04 is exact, -0.06 is 0.1 cent lower.
    if (std::round(std::abs(cents) * 10.0) == 0.0) {
        return QCoreApplication::translate("Listening", "%1, точно").arg(targetNote);
    }
    // The amount carries no sign because the word after it gives the direction.
    return (cents < 0 ? QCoreApplication::translate("Listening", "%1, на %2 ниже")
                      : QCoreApplication::translate("Listening", "%1, на %2 выше"))
        .arg(targetNote, amount);
}

QString NotHeardText() {
    return QCoreApplication::translate("Listening", "Не слышно");
}

QString ReferenceText() {
    return QCoreApplication::translate("Listening", "Звучит эталон");
}

QString SuspendedText() {
    return QCoreApplication::translate("Listening", "Вход приостановлен");
}

QString NotAnsweringText() {
    return QCoreApplication::translate("Listening", "Вход не отвечает");
}

QString InTuneMark() {
    return QCoreApplication::translate("Listening", "✓ В строю");
}

QString LookingForSourcesText() {
    return QCoreApplication::translate("Listening", "Поиск входов…");
}

// Only SourceGone uses source; for the other errors its content does not matter.
QString CaptureErrorText(TCaptureDevice::TError error, const QString& source) {
    using TError = TCaptureDevice::TError;
    // There is no default branch, which lets a compiler warn when a new error has no text. None
    // leaves the switch and gives an empty string.
    switch (error) {
        case TError::None:
            break;
        case TError::NoServer:
            return QCoreApplication::translate("Listening",
                                               "Слушать нельзя: звуковой сервер не запущен");
        case TError::NotAnswering:
            return QCoreApplication::translate("Listening",
                                               "Слушать нельзя: звуковой сервер не отвечает");
        case TError::Refused:
            return QCoreApplication::translate(
                "Listening", "Слушать нельзя: звуковой сервер не разрешил запись");
        case TError::NoSource:
            return QCoreApplication::translate(
                "Listening", "Слушать нельзя: нет ни одного микрофона или линейного входа");
        case TError::SourceGone:
            return QCoreApplication::translate("Listening", "Слушать нельзя: вход «%1» пропал")
                .arg(Quoted(source));
        case TError::ServerGone:
            return QCoreApplication::translate(
                "Listening", "Слушание выключено: звуковой сервер завершил работу");
        case TError::TooManyFiles:
            return QCoreApplication::translate("Listening",
                                               "Слушать нельзя: открыто слишком много файлов");
        case TError::OutOfMemory:
            return QCoreApplication::translate("Listening", "Слушать нельзя: не хватает памяти");
    }
    return QString();
}

// Both names go in with one arg() call: Quoted keeps percent signs, and with chained calls a "%2"
// inside the first name would be replaced by the second.
QString SourceFallbackText(const QString& gone, const QString& fallback) {
    return QCoreApplication::translate("Listening",
                                       "Вход «%1» не найден; слушаю вход по умолчанию «%2»")
        .arg(Quoted(gone), Quoted(fallback));
}
