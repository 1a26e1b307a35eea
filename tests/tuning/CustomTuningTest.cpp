#include "app/CustomTuningDialog.h"
#include "app/ToneChoice.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace {

struct NotesCase {
    const char* Name;
    std::array<const char*, 6> Texts;  // string 6 first
    const char* Says;                  // nothing for accepted notes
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
    const QString error = CustomTuningDialog::Check(texts, 440.0, notes);
    if (GetParam().Says == nullptr) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(NoteNames(notes).join(' '), "D2 A2 D3 F#3 A3 D4");
    } else {
        EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().Says))) << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, CustomNotes,
    ::testing::Values(
        NotesCase{"Good", {"D2", "A2", "D3", "F#3", "A3", "D4"}, nullptr},
        NotesCase{"FlatsSharpsAndSpaces", {" D2", "A2 ", "d3", "Gb3", "A3", "D4"}, nullptr},
        NotesCase{"BadNoteNamesItsString",
                  {"D2", "H2", "D3", "F#3", "A3", "D4"},
                  "5-я струна: «H2» — не нота"},
        NotesCase{"NoOctave", {"D2", "A2", "D3", "F#3", "A", "D4"}, "2-я струна: «A»"},
        NotesCase{"Empty", {"", "A2", "D3", "F#3", "A3", "D4"}, "6-я струна: не указана нота"},
        NotesCase{"BeyondTheGuitar", {"D2", "A2", "D3", "F#3", "A3", "C8"}, "C8"}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(CustomTuningDialogFields, StartFromTheCurrentNotesStringSixFirst) {
    CustomTuningDialog dialog(nullptr, *Pitch::FindTuning("open-g"), 440.0);
    EXPECT_EQ(dialog.Field(6)->text(), "D2");
    EXPECT_EQ(dialog.Field(1)->text(), "D4");
    dialog.Field(1)->setText("E4");
    dialog.Field(5)->setText("H2");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Message().startsWith("5-я струна: «H2»")) << dialog.Message().toStdString();
    dialog.Field(5)->setText("G2");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(NoteNames(dialog.Notes()).join(' '), "D2 G2 D3 G3 B3 E4");
}

}  // namespace
