/*
 * Checks how six notes typed by hand become a tuning, from the bare checks up to the dialog's
 * fields. Table rows go through CustomTuningDialog::Check, which gives notes and their spelling or
 * a reason, and through CheckTuning, which words the refusal of a finished tuning. The dialog
 * tests then fill Field(n), call accept() and read result(), Message(), Notes() and Spelling(),
 * which speak of the last accept(). Arrays start at string 6, while Field and the messages use the
 * string's number, so index 1 is string 5.
 */
#include "ui/CustomTuningDialog.h"
#include "ui/ToneChoice.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <cmath>

namespace {

struct NotesCase {
    const char* Name;
    std::array<const char*, 6> Texts;  // string 6 first
    // nullptr marks a row whose notes are accepted; otherwise a part of the message is enough.
    const char* Says;                  // nothing for accepted notes
    const char* Notes;                 // their usual names once accepted
    const char* Spelling;              // and as they are shown back
};

void PrintTo(const NotesCase& c, std::ostream* out) {
    *out << c.Name;
}

class CustomNotes : public ::testing::TestWithParam<NotesCase> {};

TEST_P(CustomNotes, AreCheckedAsTheToneToolChecksThem) {
    std::array<QString, 6> texts;
    for (std::size_t i = 0; i < 6; ++i) {
        texts[i] = QString::fromUtf8(GetParam().Texts[i]);
    }
    Pitch::Tuning notes{};
    QStringList spelling;
    // Returns an empty text on success. The notes and the spelling are compared only then, so a
    // refused row leaves both expectations null.
    const QString error = CustomTuningDialog::Check(texts, 440.0, notes, nullptr, &spelling);
    if (GetParam().Says == nullptr) {
        EXPECT_EQ(error, "");
        // NoteNames writes sharps and B, so differently spelled notes meet in one form: Gb3 comes
        // out as F#3, h♭3 as A#3 and H3 as B3.
        EXPECT_EQ(NoteNames(notes).join(' '), GetParam().Notes);
        // The spelling keeps the user's choice of letter and sign; the spaces go and the letter
        // becomes a capital, as " D2" gives D2 and "f♯3" gives F♯3.
        EXPECT_EQ(spelling.join(' '), QString::fromUtf8(GetParam().Spelling));
    } else {
        EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().Says))) << error.toStdString();
    }
}

const char* const OpenD = "D2 A2 D3 F#3 A3 D4";

// H means si, and so does a plain B, but the two typed together are ambiguous: with H2 on string
// 5, the B3 at index 4 is refused as string 2. Bb3 beside H3 is clear and passes.
INSTANTIATE_TEST_SUITE_P(
    Dialog, CustomNotes,
    ::testing::Values(
        NotesCase{"Good", {"D2", "A2", "D3", "F#3", "A3", "D4"}, nullptr, OpenD, OpenD},
        NotesCase{"FlatsSharpsAndSpaces",
                  {" D2", "A2 ", "d3", "Gb3", "A3", "D4"},
                  nullptr,
                  OpenD,
                  "D2 A2 D3 Gb3 A3 D4"},
        NotesCase{"HIsSi",
                  {"E2", "A2", "D3", "G3", "H3", "E4"},
                  nullptr,
                  "E2 A2 D3 G3 B3 E4",
                  "E2 A2 D3 G3 H3 E4"},
        NotesCase{"SmallLettersAndSigns",
                  {"d2", "g2", "c3", "f♯3", "h♭3", "d4"},
                  nullptr,
                  "D2 G2 C3 F#3 A#3 D4",
                  "D2 G2 C3 F♯3 H♭3 D4"},
        NotesCase{"BFlatBesideH",
                  {"D2", "A2", "D3", "G3", "Bb3", "H3"},
                  nullptr,
                  "D2 A2 D3 G3 A#3 B3",
                  "D2 A2 D3 G3 Bb3 H3"},
        NotesCase{"BBesideHIsAskedAbout",
                  {"D2", "H2", "D3", "G3", "B3", "E4"},
                  "2-я струна: «B3» — здесь B значит си, как H в «H2»; си-бемоль пишите с b",
                  nullptr,
                  nullptr},
        NotesCase{"BadNoteNamesItsString",
                  {"D2", "X2", "D3", "F#3", "A3", "D4"},
                  "5-я струна: «X2» — не нота; пишите букву, знак и октаву: E2, F#3, Bb3, H3",
                  nullptr,
                  nullptr},
        NotesCase{
            "NoOctave", {"D2", "A2", "D3", "F#3", "A", "D4"}, "2-я струна: «A»", nullptr, nullptr},
        NotesCase{"Empty",
                  {"", "A2", "D3", "F#3", "A3", "D4"},
                  "6-я струна: не указана нота",
                  nullptr,
                  nullptr},
        NotesCase{
            "BeyondTheGuitar", {"D2", "A2", "D3", "F#3", "A3", "C8"}, "C8", nullptr, nullptr}),
    [](const auto& row) { return std::string(row.param.Name); });

struct TuningCase {
    const char* Name;
    // Semitones from A4, string 6 first.
    Pitch::Tuning Notes;
    double A4Hz;
    const char* Says;  // the whole text; empty for a tuning that is made
};

void PrintTo(const TuningCase& c, std::ostream* out) {
    *out << c.Name;
}

class TuningTexts : public ::testing::TestWithParam<TuningCase> {};

// What the window says of a tuning it cannot make: the tone tool's words without its
// option names, the first cause found in the tool's order (the notes, A4, the range).
TEST_P(TuningTexts, NameTheFirstCauseInTheToneToolsWords) {
    // Compares the whole text, so a change of wording shows here, unlike in CustomNotes.
    EXPECT_EQ(CheckTuning(GetParam().Notes, GetParam().A4Hz), QString::fromUtf8(GetParam().Says));
}

// E2 A2 D3 G3 B3 E4: E2 lies 29 semitones below A4 and E4 lies 5 below.
constexpr Pitch::Tuning kStandard{-29, -24, -19, -14, -10, -5};

// At 440 Hz, 36 semitones up is A7 at 3520 Hz and 60 down is A-1 at 13.75 Hz, both outside 20 to
// 2000. The last two rows hold two causes each and fix the order: an unnameable note is reported
// before a wrong A4, and a wrong A4 before a note out of range.
INSTANTIATE_TEST_SUITE_P(
    Window, TuningTexts,
    ::testing::Values(TuningCase{"Standard", kStandard, 440.0, ""},
                      TuningCase{"LowestAndHighestA4", kStandard, 400.0, ""},
                      TuningCase{"A4JustBelow", kStandard, 399.5,
                                 "«399.5»: нужна частота ля первой октавы от 400 до 480 Гц"},
                      TuningCase{"A4NotANumber", kStandard, std::nan(""),
                                 "«nan»: нужна частота ля первой октавы от 400 до 480 Гц"},
                      TuningCase{"NoteAboveTheGuitar",
                                 {-29, -24, -19, -14, -10, 36},
                                 440.0,
                                 "Нота A7 вне диапазона гитары (от 20 до 2000 Гц)"},
                      TuningCase{"NoteBelowTheGuitar",
                                 {-60, -24, -19, -14, -10, -5},
                                 440.0,
                                 "Нота A-1 вне диапазона гитары (от 20 до 2000 Гц)"},
                      // Only a settings file could hold it: a note with no name that reads back.
                      TuningCase{"NoNoteName",
                                 {-29, -24, -19, -14, -10, 100},
                                 440.0,
                                 "«C#13» — не нота; пишите букву, знак и октаву: E2, F#3, Bb3"},
                      TuningCase{"NotesBeforeA4",
                                 {-29, -24, -19, -14, -10, 100},
                                 1000.0,
                                 "«C#13» — не нота; пишите букву, знак и октаву: E2, F#3, Bb3"},
                      TuningCase{"A4BeforeTheRange",
                                 {-29, -24, -19, -14, -10, 36},
                                 500.0,
                                 "«500»: нужна частота ля первой октавы от 400 до 480 Гц"}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(CustomTuningDialogFields, StartFromTheCurrentNotesStringSixFirst) {
    CustomTuningDialog dialog(nullptr, *Pitch::FindTuning("open-g"), 440.0);
    EXPECT_EQ(dialog.Field(6)->text(), "D2");
    EXPECT_EQ(dialog.Field(1)->text(), "D4");
    dialog.Field(1)->setText("E4");
    dialog.Field(5)->setText("X2");
    dialog.accept();
    // A refused accept() leaves the dialog usable: the E4 typed before it is still there when the
    // second accept() succeeds.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Message().startsWith("5-я струна: «X2»")) << dialog.Message().toStdString();
    dialog.Field(5)->setText("G2");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(NoteNames(dialog.Notes()).join(' '), "D2 G2 D3 G3 B3 E4");
}

// Typed key by key: an H beside the B the dialog filled in itself is fine (both are си), a
// B typed beside an H is asked about; what is accepted comes back as it was written.
TEST(CustomTuningDialogFields, HTypedBesideTheDialogsOwnBIsSiAndShownBackAsWritten) {
    CustomTuningDialog dialog(nullptr, *Pitch::FindTuning("standard"), 440.0);
    ASSERT_EQ(dialog.Field(2)->text(), "B3");
    dialog.Field(6)->selectAll();
    // Key clicks count as the user's editing. Field 2 still holds the B3 the dialog put there, so
    // the H beside it raises no question.
    QTest::keyClicks(dialog.Field(6), "h1");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Message().toStdString();
    EXPECT_EQ(NoteNames(dialog.Notes()).join(' '), "B1 A2 D3 G3 B3 E4");
    EXPECT_EQ(dialog.Spelling().join(' '), "H1 A2 D3 G3 B3 E4");

    CustomTuningDialog typed(nullptr, *Pitch::FindTuning("standard"), 440.0);
    typed.Field(6)->selectAll();
    QTest::keyClicks(typed.Field(6), "H1");
    typed.Field(2)->selectAll();
    // Leaves the very text the field had at the start, yet now it is refused. The dialog therefore
    // has to know that the field was typed into; comparing its text with the first one would miss
    // this.
    QTest::keyClicks(typed.Field(2), "B3");
    typed.accept();
    EXPECT_NE(typed.result(), QDialog::Accepted);
    EXPECT_TRUE(typed.Message().startsWith("2-я струна: «B3»")) << typed.Message().toStdString();
}

// The dialog says which spellings it takes.
TEST(CustomTuningDialogFields, NameTheSpellingsTheyTake) {
    CustomTuningDialog dialog(nullptr, *Pitch::FindTuning("standard"), 440.0);
    QString shown;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        shown += label->text();
    }
    for (const char* part : {"D2", "F#3", "Bb3", "H", "#", "♯", "b", "♭"}) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(part))) << part;
    }
}

// The texts a screen reader meets in the dialog, as it walks the dialog's objects.
QStringList SpokenTexts(QWidget& dialog) {
    QStringList texts;
    QList<QAccessibleInterface*> todo{QAccessible::queryAccessibleInterface(&dialog)};
    // The list grows while it is walked, level by level, so it is indexed: appending can move the
    // elements and would invalidate an iterator.
    for (qsizetype i = 0; i < todo.size(); ++i) {
        for (int j = 0; j < todo[i]->childCount(); ++j) {
            QAccessibleInterface* child = todo[i]->child(j);
            if (child->role() == QAccessible::StaticText) {
                texts << child->text(QAccessible::Name);
            }
            todo << child;
        }
    }
    return texts;
}

// No empty label of no size waits in the dialog for a message: the message's label comes
// with the first message.
TEST(CustomTuningDialogSpoken, EveryTextHasWordsAndTheMessageComesWhenRefused) {
    CustomTuningDialog dialog(nullptr, *Pitch::FindTuning("standard"), 440.0);
    dialog.show();
    QStringList texts = SpokenTexts(dialog);
    // A null QString equals an empty one, so this finds any text without words.
    EXPECT_FALSE(texts.contains(QString())) << texts.join(" | ").toStdString();
    EXPECT_EQ(dialog.Message(), "");
    dialog.Field(4)->setText("X");
    dialog.accept();
    // Walked again because the label with the message did not exist during the first walk.
    texts = SpokenTexts(dialog);
    EXPECT_FALSE(texts.contains(QString())) << texts.join(" | ").toStdString();
    EXPECT_FALSE(dialog.Message().isEmpty());
    EXPECT_TRUE(texts.contains(dialog.Message())) << texts.join(" | ").toStdString();
}

}  // namespace
