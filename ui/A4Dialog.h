#pragma once

#include <QDialog>
#include <QString>

#include <optional>
#include <variant>

class QLabel;
class QLineEdit;

// The reference pitch A4 typed in: hertz from 400 to 480, with at most two decimals, written
// with the locale's decimal separator or the other one ("430,5" and "430.5" alike), "Гц" or
// "Hz" after it allowed. Text it cannot take is never changed or cut: OK leaves the dialog
// open with the reason and the allowed range beside the field.
class A4Dialog : public QDialog {
public:
    A4Dialog(QWidget* parent, double currentHz);

    QLineEdit* Field() const { return FField; }
    // The pitch once accepted.
    double Hz() const noexcept { return FHz; }
    // Why the last text was refused; empty when none was.
    QString Message() const;

    // The pitch text stands for, or why it is refused, in Russian.
    static std::variant<double, QString> Parse(const QString& text);

    // Runs the dialog; nothing when cancelled.
    static std::optional<double> Ask(QWidget* parent, double currentHz);

    void accept() override;

private:
    QLineEdit* FField = nullptr;
    QLabel* FMessage = nullptr;
    double FHz;
};
