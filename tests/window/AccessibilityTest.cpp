/*
 * Checks what Qt's accessibility interfaces report for the form's controls. A table drives one
 * parameterised test: each row reaches a widget through the fixture's form and gives the role,
 * name and description expected of it. The SpokenState tests then change a control and read its
 * interface again, or walk down from the window to see which objects can be reached. A new control
 * with fixed texts needs a row in the table, while behaviour that changes with state needs a test
 * of its own.
 */
#include "tests/window/WindowFixture.h"
#include "ui/StringTable.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

#include <functional>
#include <ostream>

namespace {

// What a screen reader is told about one control, through Qt's accessibility interface on
// the real widget (what the at-spi bridge passes on).
struct SpokenRow {
    const char* Name;
    // A function and not a widget pointer, because the table is built before there is a form. The
    // test calls it with the form of its own fixture.
    std::function<QWidget*(TForm1&)> Of;
    QAccessible::Role Role;
    QString SpokenName;
    QString Description;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SpokenRow. Without it a failure would print the row's raw bytes.
void PrintTo(const SpokenRow& row, std::ostream* out) {
    *out << row.Name;
}

QWidget* StringButton(TForm1& form, int n) {
    return form.StringButton(n).Widget();
}

// An empty Description is an expectation too: the test compares it like the others, so a control
// that gains a description fails until its row is changed.
const SpokenRow kSpoken[] = {
    {"Button1", [](TForm1& f) { return StringButton(f, 1); }, QAccessible::Button, "1-я струна",
     "E4"},
    {"Button2", [](TForm1& f) { return StringButton(f, 2); }, QAccessible::Button, "2-я струна",
     "B3"},
    {"Button3", [](TForm1& f) { return StringButton(f, 3); }, QAccessible::Button, "3-я струна",
     "G3"},
    {"Button4", [](TForm1& f) { return StringButton(f, 4); }, QAccessible::Button, "4-я струна",
     "D3"},
    {"Button5", [](TForm1& f) { return StringButton(f, 5); }, QAccessible::Button, "5-я струна",
     "A2"},
    {"Button6", [](TForm1& f) { return StringButton(f, 6); }, QAccessible::Button, "6-я струна",
     "E2"},
    {"Button7", [](TForm1& f) { return f.Button7->Widget(); }, QAccessible::Button, "Все",
     "Перебор 6-1"},
    {"CheckBox1", [](TForm1& f) { return f.CheckBox1->Widget(); }, QAccessible::CheckBox,
     "Зациклить", "Играть постоянно"},
    {"Gauge1", [](TForm1& f) { return f.Gauge1->Widget(); }, QAccessible::ProgressBar,
     "Звук / Пауза", ""},
    {"GroupBox1", [](TForm1& f) { return f.GroupBox1->Widget(); }, QAccessible::Grouping, "СТРУНЫ",
     ""},
    {"Form1", [](TForm1& f) { return f.Window(); }, QAccessible::Window, "Настройщик гитары", ""},
};

class Spoken : public WindowFixture, public ::testing::WithParamInterface<SpokenRow> {};

TEST_P(Spoken, RoleNameAndDescription) {
    const SpokenRow& row = GetParam();
    // Qt keeps the interface in its own cache and owns it, so the tests never delete one.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(row.Of(*Form));
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), row.Role);
    EXPECT_EQ(spoken->text(QAccessible::Name), row.SpokenName);
    EXPECT_EQ(spoken->text(QAccessible::Description), row.Description);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the suffix comes from Name and not from the Russian spoken name.
INSTANTIATE_TEST_SUITE_P(Controls, Spoken, ::testing::ValuesIn(kSpoken),
                         [](const auto& row) { return std::string(row.param.Name); });

using SpokenState = WindowFixture;

// The names come from the string table, the same rows as the hints.
TEST_F(SpokenState, StringButtonsAreNamedByTheirHints) {
    for (int n = 1; n <= 6; ++n) {
        QAccessibleInterface* spoken =
            QAccessible::queryAccessibleInterface(StringButton(*Form, n));
        ASSERT_NE(spoken, nullptr);
        // The string number indexes the table directly, so rows 1 to 6 are read and row 0 is not.
        // Moving the rows would break the match with the buttons.
        EXPECT_EQ(spoken->text(QAccessible::Name),
                  QString::fromUtf8(StringTable[static_cast<std::size_t>(n)].Hint));
        // The hint goes on with the string's note ("6-я струна — E2"); the description is the
        // note alone, as a screen reader reads it after the name.
        EXPECT_EQ(Form->StringButton(n).Hint().section(" — ", 0, 0),
                  spoken->text(QAccessible::Name));
    }
}

TEST_F(SpokenState, RunButtonIsReadAsWhatItDoesNow) {
    // Set before the interface is asked for, so the name has to follow the present caption and not
    // the "Все" that the table above expects of a fresh form.
    Form->Button7->SetCaption("Стоп");
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(Form->Button7->Widget());
    EXPECT_EQ(spoken->text(QAccessible::Name), "Стоп");
}

TEST_F(SpokenState, CheckBoxReadsCheckedOnceToggled) {
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(Form->CheckBox1->Widget());
    EXPECT_FALSE(spoken->state().checked);
    EXPECT_TRUE(spoken->state().checkable);
    // The interface obtained before the toggle is read again after it: state() has to be worked
    // out at each call, not remembered from the first.
    Form->CheckBox1->SetChecked(true);
    EXPECT_TRUE(spoken->state().checked);
}

TEST_F(SpokenState, GaugeGivesItsProgressAsValueAndText) {
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(Form->Gauge1->Widget());
    ASSERT_NE(spoken, nullptr);
    // Null for an object that offers no value, hence the check before it is used. It is fetched
    // once, before the progress changes, so the later reads show that it follows the gauge.
    QAccessibleValueInterface* value = spoken->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 0);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    Form->Gauge1->SetProgress(37);
    EXPECT_EQ(value->currentValue().toInt(), 37);
    EXPECT_EQ(spoken->text(QAccessible::Value), "37%");
    // Read-only: a screen reader cannot move it.
    value->setCurrentValue(80);
    EXPECT_EQ(Form->Gauge1->Progress(), 37);
}

// A listener finds each control among the window's children, with its place on screen.
TEST_F(SpokenState, ControlsAreReachedFromTheWindow) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Window());
    ASSERT_NE(window, nullptr);
    QStringList names;
    // Collects two levels, the window's children and their children. A control nested deeper than
    // that would be reported as missing.
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        names << child->text(QAccessible::Name);
        for (int j = 0; j < child->childCount(); ++j) {
            names << child->child(j)->text(QAccessible::Name);
        }
    }
    for (const char* name :
         {"1-я струна", "6-я струна", "Все", "Зациклить", "Звук / Пауза", "Гриф"}) {
        EXPECT_TRUE(names.contains(QString::fromUtf8(name)))
            << name << " not among " << names.join(", ").toStdString();
    }
}

// Every object under the window says what it is: the neck's indicator lines, which only
// draw what the string buttons name, are not among them.
TEST_F(SpokenState, EveryObjectUnderTheWindowHasANameAndNoLineIsOne) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Window());
    ASSERT_NE(window, nullptr);
    // A breadth-first worklist that grows while it is read. The loop goes by index because
    // appending may move the list's storage and invalidate iterators. The window only starts the
    // walk; its own name is not checked here.
    QList<QAccessibleInterface*> todo{window};
    QList<const QObject*> met;
    for (qsizetype i = 0; i < todo.size(); ++i) {
        for (int j = 0; j < todo[i]->childCount(); ++j) {
            QAccessibleInterface* child = todo[i]->child(j);
            ASSERT_NE(child, nullptr);
            // The two directions must agree: a child fetched at position j has to be found at j
            // again by its parent.
            EXPECT_EQ(todo[i]->indexOfChild(child), j);
            EXPECT_FALSE(child->text(QAccessible::Name).isEmpty())
                << "role " << child->role() << " at " << child->rect().width() << "x"
                << child->rect().height();
            met << child->object();
            todo << child;
        }
    }
    for (int k = 1; k <= 6; ++k) {
        EXPECT_FALSE(met.contains(Form->Line(k).Widget())) << "Shape" << k;
    }
    // Guards the checks above: a walk that met nothing would also contain no lines and would pass
    // without this.
    EXPECT_TRUE(met.contains(Form->Button7->Widget()));
}

}  // namespace
