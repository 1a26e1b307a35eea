/*
 * Lets the user type a note for each of six strings and closes with OK only when all of them form
 * an acceptable tuning. Ask runs the dialog; accept gathers the texts and passes them to Check,
 * which parses each note, looks for a confusing mix of B and H, and then has CheckTuning judge the
 * whole. Arrays run from string 6 at index 0 to string 1 at index 5, so index and string number
 * always add up to 6. Results are stored only after every check has passed.
 */
#include "ui/CustomTuningDialog.h"

#include "ui/ToneChoice.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CustomTuningDialog::CustomTuningDialog(QWidget* parent, const Pitch::Tuning& current, double a4Hz,
                                       const QStringList& spelling)
    : QDialog(parent), FNotes(current), FA4Hz(a4Hz) {
    setWindowTitle(QCoreApplication::translate("CustomTuningDialog", "Свой строй"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(
        QCoreApplication::translate("CustomTuningDialog",
                                    "Ноты струн: буква, знак и октава, например D2, F#3, "
                                    "Bb3. Буквы C D E F G A B; си можно писать и H (H3 — "
                                    "то же, что B3). Диез — # или ♯, бемоль — b или ♭."),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* form = new QFormLayout;
    // A spelling list of any other length, an empty one included, cannot be matched to the
    // strings, so the names are derived from the notes instead.
    const QStringList names = spelling.size() == 6 ? spelling : SpelledNotes(current);
    // Counts down so that the rows, and with them the tab order, run from string 6 to string 1;
    // string 6 takes names[0] and string 1 takes names[5].
    for (int string = 6; string >= 1; --string) {
        auto* field = new QLineEdit(names[6 - string], this);
        field->setMaxLength(8);
        form->addRow(QCoreApplication::translate("CustomTuningDialog", "%1-я струна:").arg(string),
                     field);
        FFields[static_cast<std::size_t>(6 - string)] = field;
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(QCoreApplication::translate("CustomTuningDialog", "ОК"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(QCoreApplication::translate("CustomTuningDialog", "Отмена"));
    // Reaches the override below through the virtual call, so OK does not close the dialog
    // unchecked.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Returns an empty string on success, else the message. badString is set only when one string is
// to blame; a fault of the tuning as a whole leaves it alone, so the caller must give it a
// starting value. The pointers may be null, and with typed null every B counts as typed.
QString CustomTuningDialog::Check(const std::array<QString, 6>& texts, double a4Hz,
                                  Pitch::Tuning& notes, int* badString, QStringList* spelling,
                                  const std::array<bool, 6>* typed) {
    // Results collect in locals first, so a refusal halfway leaves notes and spelling as the
    // caller had them.
    Pitch::Tuning parsed{};
    QStringList spelt;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QString text = texts[i].trimmed();
        const auto note = Pitch::ParseNote(text.toStdString());
        const int string = 6 - static_cast<int>(i);
        if (!note) {
            if (badString) {
                *badString = string;
            }
            if (text.isEmpty()) {
                return QCoreApplication::translate("CustomTuningDialog",
                                                   "%1-я струна: не указана нота")
                    .arg(string);
            }
            return QCoreApplication::translate(
                       "CustomTuningDialog",
                       "%1-я струна: «%2» — не нота; пишите букву, знак и октаву: "
                       "E2, F#3, Bb3, H3")
                .arg(string)
                .arg(text);
        }
        parsed[i] = *note;
        // Dereferenced without a test: SpellNote has to accept every text ParseNote accepts.
        // Keeping the spelling preserves the choice between H3 and B3, which are the same pitch.
        spelt << *SpellNote(text);
    }
    // Where H names си, B is often B flat: one who writes both is asked which is meant.
    const auto plain = [&](std::size_t i, char letter) {
        const QString& note = spelt[static_cast<qsizetype>(i)];
        return note[0] == QLatin1Char(letter) && (note[1].isDigit() || note[1] == QLatin1Char('-'));
    };
    for (std::size_t b = 0; b < texts.size(); ++b) {
        // Only a B the user entered is questioned. If string 2 was prefilled with "B3" and the
        // user types "H1" for string 6, the tuning is accepted; had they typed that B3 as well, b
        // = 4 and string 2 is reported.
        const bool typedB = plain(b, 'B') && (typed == nullptr || (*typed)[b]);
        for (std::size_t h = 0; h < texts.size() && typedB; ++h) {
            // Any note beginning with H counts, with or without a sign, since it shows which
            // naming the user follows.
            if (spelt[static_cast<qsizetype>(h)][0] == QLatin1Char('H')) {
                if (badString) {
                    *badString = 6 - static_cast<int>(b);
                }
                return QCoreApplication::translate(
                           "CustomTuningDialog",
                           "%1-я струна: «%2» — здесь B значит си, как H в «%3»; "
                           "си-бемоль пишите с b: Bb")
                    .arg(6 - static_cast<int>(b))
                    .arg(spelt[static_cast<qsizetype>(b)], spelt[static_cast<qsizetype>(h)]);
            }
        }
    }
    // Comes last because it needs all six notes parsed, and judges them together with the A4
    // frequency.
    if (QString error = CheckTuning(parsed, a4Hz); !error.isEmpty()) {
        return error;
    }
    notes = parsed;
    if (spelling) {
        *spelling = spelt;
    }
    return {};
}

void CustomTuningDialog::accept() {
    std::array<QString, 6> texts;
    std::array<bool, 6> typed{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = FFields[i]->text();
        // isModified is set by the user's editing and not by the text given to the constructor,
        // which is how prefilled notes are told apart from typed ones.
        typed[i] = FFields[i]->isModified();
    }
    // Zero stands for "no particular string". FNotes and FSpelling are handed over directly, as
    // Check writes to them only on success.
    int badString = 0;
    if (const QString error = Check(texts, FA4Hz, FNotes, &badString, &FSpelling, &typed);
        !error.isEmpty()) {
        if (!FMessage) {
            // Made with the first message: an empty label would sit in the accessibility
            // tree as a nameless object of no size.
            FMessage = new QLabel(this);
            FMessage->setWordWrap(true);
            // The cast holds because the constructor installs a QVBoxLayout. The buttons are its
            // last item, so inserting at count() - 1 puts the message just above them.
            auto* column = static_cast<QVBoxLayout*>(layout());
            column->insertWidget(column->count() - 1, FMessage);
        }
        FMessage->setText(error);
        // When no single string is at fault, the focus goes to string 6, the top row.
        QLineEdit* field = Field(badString != 0 ? badString : 6);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    QDialog::accept();
}

QString CustomTuningDialog::Message() const {
    // No label exists until the first refusal, which reads as an empty message.
    return FMessage ? FMessage->text() : QString();
}

std::optional<OwnNotes> CustomTuningDialog::Ask(QWidget* parent, const OwnNotes& current,
                                                double a4Hz) {
    // The spelling goes in with the notes, so a string entered as H3 is offered as H3 again and
    // not as B3.
    CustomTuningDialog dialog(parent, current.Notes, a4Hz, current.Spelling);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return OwnNotes{dialog.Notes(), dialog.Spelling()};
}
