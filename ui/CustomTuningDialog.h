#pragma once

#include "core/Pitch.h"
#include "ui/ToneChoice.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;

// Six note fields, string 6 first, checked as the tone tool checks notes; a bad note gets
// a message in the dialog naming its string, the focus goes to its field, and the dialog
// stays open. Си is B or H (H3 is B3), as Russian and German write it; B is never read as
// B flat, which is written Bb. A B typed beside an H is refused, as one who writes both
// most likely means B flat by B.
class CustomTuningDialog : public QDialog {
public:
    // The fields start from current, spelt as spelling when it holds six names.
    CustomTuningDialog(QWidget* parent, const Pitch::Tuning& current, double a4Hz,
                       const QStringList& spelling = {});

    // The notes once accepted, and how the user wrote them (SpellNote).
    const Pitch::Tuning& Notes() const noexcept { return FNotes; }
    const QStringList& Spelling() const noexcept { return FSpelling; }
    QLineEdit* Field(int string) const { return FFields.at(static_cast<std::size_t>(6 - string)); }
    // The message about the last refused notes; empty when none.
    QString Message() const;

    // Empty and the notes in notes (their spelling in spelling) when the texts (string 6
    // first) are six notes the tone tool accepts at a4Hz; else the reason, in Russian.
    // typed says which texts the user wrote (all when not given): a B the dialog itself
    // filled in is its own си and never clashes with an H.
    static QString Check(const std::array<QString, 6>& texts, double a4Hz, Pitch::Tuning& notes,
                         int* badString = nullptr, QStringList* spelling = nullptr,
                         const std::array<bool, 6>* typed = nullptr);

    // Runs the dialog; nothing when cancelled.
    static std::optional<OwnNotes> Ask(QWidget* parent, const OwnNotes& current, double a4Hz);

    void accept() override;

private:
    std::array<QLineEdit*, 6> FFields{};  // string 6 first
    QLabel* FMessage = nullptr;
    Pitch::Tuning FNotes{};
    QStringList FSpelling;
    double FA4Hz;
};
