#pragma once

#include "Pitch.h"

#include <QDialog>
#include <QString>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;

// Six note fields, string 6 first, checked as the tone tool checks notes; a bad note gets
// a message in the dialog naming its string, the focus goes to its field, and the dialog
// stays open.
class CustomTuningDialog : public QDialog {
public:
    CustomTuningDialog(QWidget* parent, const Pitch::Tuning& current, double a4Hz);

    // The notes once accepted.
    const Pitch::Tuning& Notes() const noexcept { return FNotes; }
    QLineEdit* Field(int string) const { return FFields.at(static_cast<std::size_t>(6 - string)); }
    // The message about the last refused notes; empty when none.
    QString Message() const;

    // Empty and the notes in notes when the texts (string 6 first) are six notes the tone
    // tool accepts at a4Hz; else the reason, in Russian.
    static QString Check(const std::array<QString, 6>& texts, double a4Hz, Pitch::Tuning& notes,
                         int* badString = nullptr);

    // Runs the dialog; nothing when cancelled.
    static std::optional<Pitch::Tuning> Ask(QWidget* parent, const Pitch::Tuning& current,
                                            double a4Hz);

    void accept() override;

private:
    std::array<QLineEdit*, 6> FFields{};  // string 6 first
    QLabel* FMessage = nullptr;
    Pitch::Tuning FNotes{};
    double FA4Hz;
};
