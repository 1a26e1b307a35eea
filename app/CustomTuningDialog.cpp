/*
 * Lets the user type a tuning as six note names and hands it back only when the whole set passes.
 * Ask runs the dialog modally; its OK button leads to accept, which gives the field texts to Check
 * and then either closes the dialog or shows the reason and keeps it open. Note arrays run from
 * string 6 at index 0 to string 1 at index 5, so index and string number convert as 6 minus the
 * other.
 */
#include "app/CustomTuningDialog.h"

#include "app/ToneChoice.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CustomTuningDialog::CustomTuningDialog(QWidget* parent, const Pitch::Tuning& current, double a4Hz)
    : QDialog(parent), FNotes(current), FA4Hz(a4Hz) {
    setWindowTitle(QStringLiteral("Свой строй"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(
        QStringLiteral("Ноты струн: буква, знак и октава, например D2, F#3, Bb3."), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* form = new QFormLayout;
    const QStringList names = SpelledNotes(current);
    for (int string = 6; string >= 1; --string) {
        auto* field = new QLineEdit(names[6 - string], this);
        field->setMaxLength(8);
        form->addRow(QStringLiteral("%1-я струна:").arg(string), field);
        FFields[static_cast<std::size_t>(6 - string)] = field;
    }
    layout->addLayout(form);
    FMessage = new QLabel(this);
    FMessage->setWordWrap(true);
    FMessage->hide();
    layout->addWidget(FMessage);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // accept is virtual, so this connection runs the override below, which can refuse to close the
    // dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString CustomTuningDialog::Check(const std::array<QString, 6>& texts, double a4Hz,
                                  Pitch::Tuning& notes, int* badString) {
    // Parsed into a local first: a refusal at any string leaves the caller's notes, FNotes in
    // accept, as they were.
    Pitch::Tuning parsed{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString text = texts[i].trimmed();
        const auto note = Pitch::ParseNote(text.toStdString());
        if (!note) {
            const int string = 6 - static_cast<int>(i);
            if (badString) {
                *badString = string;
            }
            if (text.isEmpty()) {
                return QStringLiteral("%1-я струна: не указана нота").arg(string);
            }
            // The typed text goes in last: with the number already placed, a "%1" inside it is not
            // taken for a placeholder.
            return QStringLiteral(
                       "%1-я струна: «%2» — не нота; пишите букву, знак и октаву: "
                       "E2, F#3, Bb3")
                .arg(string)
                .arg(text);
        }
        parsed[i] = *note;
    }
    if (QString error = CheckTuning(parsed, a4Hz); !error.isEmpty()) {
        return error;
    }
    notes = parsed;
    return {};
}

void CustomTuningDialog::accept() {
    std::array<QString, 6> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = FFields[i]->text();
    }
    int badString = 0;
    if (const QString error = Check(texts, FA4Hz, FNotes, &badString); !error.isEmpty()) {
        FMessage->setText(error);
        FMessage->show();
        // badString stays 0 when all six texts parse but CheckTuning refuses them; the focus then
        // goes to string 6, the first field.
        QLineEdit* field = Field(badString != 0 ? badString : 6);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    QDialog::accept();
}

QString CustomTuningDialog::Message() const {
    // isHidden reflects the label's own hide and show calls, so the message can be read even while
    // the dialog is not on screen, when isVisible would be false.
    return FMessage->isHidden() ? QString() : FMessage->text();
}

std::optional<Pitch::Tuning> CustomTuningDialog::Ask(QWidget* parent, const Pitch::Tuning& current,
                                                     double a4Hz) {
    CustomTuningDialog dialog(parent, current, a4Hz);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Notes();
}
