/*
 * Asks for the A4 frequency in a small modal dialog and lets it close with OK only on an
 * acceptable number. Ask runs the dialog, accept passes the field's text to Parse, and Parse
 * returns either the frequency or a message. FHz starts as the current pitch and changes only when
 * Parse succeeds; a refusal shows the message and keeps the dialog open.
 */
#include "ui/A4Dialog.h"

#include "core/Tunings.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

QString RangeText() {
    return QCoreApplication::translate("A4Dialog", "от %1 до %2 Гц")
        .arg(kLowestA4Hz)
        .arg(kHighestA4Hz);
}

}  // namespace

A4Dialog::A4Dialog(QWidget* parent, double currentHz) : QDialog(parent), FHz(currentHz) {
    setWindowTitle(QCoreApplication::translate("A4Dialog", "Ля первой октавы"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QCoreApplication::translate("A4Dialog", "Частота ля первой октавы, %1:").arg(RangeText()),
        this);
    layout->addWidget(label);
    // Format 'g' drops trailing zeros, so 440.0 appears as "440" and 430.5 with the locale's
    // separator.
    FField = new QLineEdit(QLocale().toString(currentHz, 'g', 10), this);
    // Long enough for any pitch and a unit; longer text is refused, never cut.
    FField->setMaxLength(32);
    label->setBuddy(FField);
    layout->addWidget(FField);
    FMessage = new QLabel(this);
    FMessage->setWordWrap(true);
    FMessage->hide();
    layout->addWidget(FMessage);
    // The reason stays until the text changes.
    connect(FField, &QLineEdit::textEdited, FMessage, &QWidget::hide);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("A4Dialog", "ОК"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("A4Dialog", "Отмена"));
    // accept is virtual, so this connection reaches the override below and OK is checked before
    // the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    FField->selectAll();
}

// Works in steps whose order decides which message is given: unit off, separators unified, then
// shape, range and decimals. " 430,5 Гц " becomes "430,5", then "430.5", and returns 430.5.
std::variant<double, QString> A4Dialog::Parse(const QString& text) {
    QString number = text.trimmed();
    static const QRegularExpression unit(QStringLiteral("\\s*(Гц|Hz)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    number.remove(unit);
    if (number.isEmpty()) {
        return QCoreApplication::translate("A4Dialog", "Укажите частоту ля: число %1")
            .arg(RangeText());
    }
    // Either separator, whatever the locale: a pitch has no thousands to group.
    number.replace(QLocale().decimalPoint(), QStringLiteral("."));
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    // A minus sign is let through so that "-5" is answered with the allowed range instead of being
    // called not a number. Exponents, signs such as "+" and a bare ".5" do not match.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    // Only the quotation in the messages is shortened; the checks use the whole text.
    const QString shown = text.trimmed().left(20);
    if (!decimal.match(number).hasMatch()) {
        return QCoreApplication::translate("A4Dialog",
                                           "«%1» — не число; нужна частота %2, например 442 или %3")
            .arg(shown, RangeText(), QLocale().toString(430.5));
    }
    const double hz = number.toDouble();  // digits and a point only: read the same anywhere
    if (hz < kLowestA4Hz || hz > kHighestA4Hz) {
        return QCoreApplication::translate("A4Dialog", "«%1» вне допустимого: частота ля — %2")
            .arg(shown, RangeText());
    }
    // The point itself counts towards the length: "430.55" gives 6 - 3 = 3 and passes, "430.555"
    // gives 7 - 3 = 4 and is refused. The digits are counted as typed, so "440.000" is refused
    // too.
    if (const auto point = number.indexOf(QLatin1Char('.'));
        point >= 0 && number.size() - point > 3) {
        return QCoreApplication::translate("A4Dialog", "«%1»: не больше двух знаков после запятой")
            .arg(shown);
    }
    return hz;
}

void A4Dialog::accept() {
    const auto parsed = Parse(FField->text());
    if (const auto* error = std::get_if<QString>(&parsed)) {
        FMessage->setText(*error);
        FMessage->show();
        FField->setFocus(Qt::OtherFocusReason);
        FField->selectAll();
        return;
    }
    FHz = std::get<double>(parsed);
    QDialog::accept();
}

QString A4Dialog::Message() const {
    // isHidden reports whether the label itself was hidden, so the answer is right even while the
    // dialog is not on screen. The label keeps its old text when hidden, hence the test.
    return FMessage->isHidden() ? QString() : FMessage->text();
}

std::optional<double> A4Dialog::Ask(QWidget* parent, double currentHz) {
    A4Dialog dialog(parent, currentHz);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Hz();
}
