/*
 * Checks which language the program picks from the user's list, and that the window's texts and
 * Qt's own dialogs then read in it. The choice is tested as a plain function on lists of names.
 * The other tests install a locale through InLocale, open a window or a dialog, and compare what
 * it shows with a table of Russian and English texts. The installed language is shared by the
 * whole process, so InLocale puts the system's own back at the end of its scope and is declared
 * before the window that is to use it.
 */
#include "tests/support/ScriptedForm.h"
#include "tests/window/WindowFixture.h"
#include "ui/TuningMenu.h"
#include "ui/components/TApplication.h"
#include "ui/texts/Translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

// The user's languages as QLocale::uiLanguages() gives them, and the one the program speaks.
struct LanguageCase {
    const char* Why;
    std::vector<const char*> UiLanguages;
    const char* Chosen;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the struct's
// namespace. Without it a failure would show the struct as raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.Why;
}

class LanguageChoice : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageChoice, FirstLanguageSpokenElseEnglishAndRussianForNoLanguage) {
    QStringList languages;
    for (const char* language : GetParam().UiLanguages) {
        languages << QString::fromLatin1(language);
    }
    // Only en is passed as available, so an expected ru shows that Russian counts as spoken
    // without being in that list. The list {de, ru-RU} passes over de and gives ru, while {de-DE,
    // de} holds nothing spoken and gives en. C, POSIX and an empty list name no language and give
    // ru.
    EXPECT_EQ(Translations::ChosenLanguage(languages, {QStringLiteral("en")}),
              QString::fromLatin1(GetParam().Chosen));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LanguageChoice,
    ::testing::Values(LanguageCase{"Russian", {"ru-RU", "ru"}, "ru"},
                      LanguageCase{"American", {"en-US", "en"}, "en"},
                      LanguageCase{"British", {"en-GB", "en"}, "en"},
                      LanguageCase{"German, untranslated", {"de-DE", "de"}, "en"},
                      LanguageCase{"Ukrainian, untranslated", {"uk-UA", "uk"}, "en"},
                      LanguageCase{"LANGUAGE ru before en", {"ru", "en"}, "ru"},
                      LanguageCase{"LANGUAGE en before ru", {"en", "ru"}, "en"},
                      LanguageCase{"LANGUAGE de then ru", {"de", "ru-RU"}, "ru"},
                      LanguageCase{"locale name with its codeset", {"en_US.UTF-8"}, "en"},
                      LanguageCase{"C locale", {"C"}, "ru"},
                      LanguageCase{"POSIX locale", {"POSIX"}, "ru"},
                      LanguageCase{"none at all", {}, "ru"}),
    [](const auto& row) {
        // Test names may not hold spaces or punctuation, so each such character becomes an
        // underscore of its own: "German, untranslated" turns into German__untranslated. The names
        // must still differ from one another afterwards.
        std::string name;
        for (const char c : std::string(row.param.Why)) {
            // A plain char may be negative, and isalnum is undefined for negative values other
            // than EOF, hence the cast.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(BuiltInTranslations, EnglishIsInTheProgram) {
    EXPECT_TRUE(Translations::Available().contains(QStringLiteral("en")))
        << Translations::Available().join(' ').toStdString();
}

// The program's and Qt's translations for a locale while it lives; the test process's own
// language (Russian, see tools/test-env.sh) again afterwards.
class InLocale {
public:
    explicit InLocale(const char* name)
        : FLanguage(Translations::Install(QLocale(QString::fromLatin1(name)))) {}
    ~InLocale() { Translations::Install(QLocale::system()); }
    // A copy would put the system's language back when it died, while the first object was still
    // meant to hold its own.
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;
    const QString& Language() const { return FLanguage; }

private:
    QString FLanguage;
};

// One text of the window as each language shows it.
struct WindowText {
    const char* What;
    // Takes the live window, since a row may have to act on it before the text can be read.
    std::function<QString(TForm1&)> Of;
    const char* Russian;
    const char* English;
};

// Gives an empty text when the menu has no entry at index, so the row fails by comparison instead
// of reading past the list.
QString MenuText(TForm1& form, int index) {
    const QList<QAction*> items = form.Tunings->Menu()->actions();
    return index < items.size() ? items[index]->text() : QString();
}

// Both positions count from 0. An entry that is missing or opens no submenu gives an empty text,
// as in MenuText.
QString SubmenuText(TForm1& form, int menu, int index) {
    const QList<QAction*> items = form.Tunings->Menu()->actions();
    if (menu >= items.size() || !items[menu]->menu()) {
        return {};
    }
    const QList<QAction*> sub = items[menu]->menu()->actions();
    return index < sub.size() ? sub[index]->text() : QString();
}

// The table is built on the first call and shared by both locales. Its rows read one window in
// turn, so a row has to leave the window as it found it. Menu rows go by position: SubmenuText(f,
// 2, 7) is the eighth entry under the third item, and an entry added above it would shift the
// index. The standard tuning is compared by its first word alone.
const std::vector<WindowText>& WindowTexts() {
    static const std::vector<WindowText> texts{
        {"title", [](TForm1& f) { return f.Caption(); }, "Настройщик гитары", "Guitar Tuner"},
        {"Label1", [](TForm1& f) { return f.Label1->Caption(); }, "Шесть струн", "Six strings"},
        {"Label2", [](TForm1& f) { return f.Label2->Caption(); }, "Настройка", "Tuning"},
        {"GroupBox1", [](TForm1& f) { return f.GroupBox1->Caption(); }, " СТРУНЫ ", " STRINGS "},
        {"Button7", [](TForm1& f) { return f.Button7->Caption(); }, "Все", "All"},
        {"Button7 hint", [](TForm1& f) { return f.Button7->Hint(); }, "Перебор 6-1",
         "Strings 6 to 1"},
        {"Button7 in a run",
         [](TForm1& f) {
             // The first click starts a run, and the caption has to be read before the second
             // click stops it again for the rows that follow.
             f.Button7Click();
             const QString caption = f.Button7->Caption();
             f.Button7Click();
             return caption;
         },
         "Стоп", "Stop"},
        {"CheckBox1", [](TForm1& f) { return f.CheckBox1->Caption(); }, " Зациклить", " Loop"},
        {"CheckBox1 hint", [](TForm1& f) { return f.CheckBox1->Hint(); }, "Играть постоянно",
         "Play over and over"},
        {"Image1 name", [](TForm1& f) { return f.Image1->Widget()->accessibleName(); }, "Гриф",
         "Neck"},
        {"Gauge1 name", [](TForm1& f) { return f.Gauge1->Widget()->accessibleName(); },
         "Звук / Пауза", "Sound / Pause"},
        {"Button1 name", [](TForm1& f) { return f.Button1->Widget()->accessibleName(); },
         "1-я струна", "String 1"},
        {"Button6 hint", [](TForm1& f) { return f.Button6->Hint(); }, "6-я струна — E2",
         "String 6 — E2"},
        {"menu: tunings", [](TForm1& f) { return MenuText(f, 0); }, "Строй", "Tuning"},
        {"menu: standard tuning",
         [](TForm1& f) { return SubmenuText(f, 0, 0).section(QLatin1Char(' '), 0, 0); },
         "Стандартный", "Standard"},
        {"menu: own notes", [](TForm1& f) { return MenuText(f, 1); }, "Свой строй…", "Own tuning…"},
        {"menu: A4", [](TForm1& f) { return MenuText(f, 2); }, "Ля первой октавы", "A4 pitch"},
        {"menu: 432 Hz", [](TForm1& f) { return SubmenuText(f, 2, 0); }, "432 Гц", "432 Hz"},
        {"menu: other A4", [](TForm1& f) { return SubmenuText(f, 2, 7); }, "Другая…", "Other…"},
        {"menu: own folder", [](TForm1& f) { return MenuText(f, 3); }, "Звуки из папки…",
         "Tones from a folder…"},
        {"menu: back to standard",
         [](TForm1& f) { return f.Tunings->Menu()->actions().constLast()->text(); },
         "Стандартный строй, 440 Гц", "Standard tuning, 440 Hz"},
    };
    return texts;
}

class WindowLanguage : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowLanguage, EveryTextReadsInTheLocalesLanguage) {
    const InLocale locale(GetParam());
    // The column follows the language that Install reported, not the locale's name.
    const bool russian = locale.Language() == QLatin1String("ru");
    // Declared after the locale, so it is built with that language installed and destroyed before
    // the system's own comes back.
    ScriptedForm window(400);
    for (const WindowText& text : WindowTexts()) {
        EXPECT_EQ(text.Of(*window.Form), QString::fromUtf8(russian ? text.Russian : text.English))
            << text.What;
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, WindowLanguage, ::testing::Values("ru_RU", "en_US"));

// Qt's own dialogs, as the program opens them, in the program's language.
struct DialogCase {
    const char* Locale;
    // The & in a button's text marks its shortcut letter in Qt. text() returns it as well, so the
    // expected text carries it.
    const char* LookIn;
    const char* Choose;
    const char* Cancel;
    const char* ErrorBoxOk;
};

void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.Locale;
}

class QtDialogs : public ::testing::TestWithParam<DialogCase> {
protected:
    // Runs open() and reads the modal dialog it opens with read(), which closes it.
    static void WhileOpen(const std::function<void()>& open,
                          const std::function<void(QWidget*)>& read) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        // A modal dialog may keep open() from returning, so the reading is done from a timer,
        // which also fires inside the dialog's own event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog && !seen) {
                // Set before read() runs, so that a later tick cannot read the same dialog a
                // second time while it is closing.
                seen = true;
                read(dialog);
            }
        });
        poll.start();
        // Closes a dialog that still stands after 20 seconds, which lets a blocked open() return.
        // That is shorter than the 30 seconds of the wait below.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                w->close();
            }
        });
        safety.start(20000);
        open();
        // Covers an open() that returns while its dialog is still up, or before it appears. The
        // dialog must have been seen and be gone again.
        EXPECT_TRUE(WaitFor([&] { return seen && !QApplication::activeModalWidget(); }, 30000))
            << "no dialog was seen";
    }
};

TEST_P(QtDialogs, FolderDialogSpeaksTheProgramsLanguage) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows shows its own folder dialog, in the system's language";
#endif
    const InLocale locale(GetParam().Locale);
    ScriptedForm window(400);
    QString lookIn, choose, cancel;
    WhileOpen(
        [&] { window.Form->Tunings->AskFolder(); },
        [&](QWidget* dialog) {
            // A fatal assertion returns from this lambda only. The dialog then stays open until
            // the safety timer closes it.
            ASSERT_NE(qobject_cast<QFileDialog*>(dialog), nullptr);
            // This is the object name inside Qt's own file dialog. If no such label is found,
            // lookIn stays empty and the comparison below fails.
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))) {
                lookIn = label->text();
            }
            if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
                // The button with the accept role gives choose and any other gives cancel, so the
                // order in which the platform lays them out does not matter.
                for (QAbstractButton* button : box->buttons()) {
                    (box->buttonRole(button) == QDialogButtonBox::AcceptRole ? choose : cancel) =
                        button->text();
                }
            }
            dialog->close();
        });
    EXPECT_EQ(lookIn, QString::fromUtf8(GetParam().LookIn));
    EXPECT_EQ(choose, QString::fromUtf8(GetParam().Choose));
    EXPECT_EQ(cancel, QString::fromUtf8(GetParam().Cancel));
}

// The error box's button reads like the program's other dialogs' "ОК", not Qt's Latin "OK".
TEST_P(QtDialogs, ErrorBoxButtonReadsLikeTheOtherDialogs) {
    const InLocale locale(GetParam().Locale);
    QString ok;
    WhileOpen([] { Application->ShowException(std::runtime_error("ошибка")); },
              [&](QWidget* dialog) {
                  auto* box = qobject_cast<QMessageBox*>(dialog);
                  ASSERT_NE(box, nullptr);
                  // The text is read before the click, because the click ends the box.
                  ok = box->button(QMessageBox::Ok)->text();
                  box->button(QMessageBox::Ok)->click();
              });
    EXPECT_EQ(ok, QString::fromUtf8(GetParam().ErrorBoxOk));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, QtDialogs,
    ::testing::Values(DialogCase{"ru_RU", "Перейти к:", "&Выбрать", "Отмена", "ОК"},
                      DialogCase{"en_US", "Look in:", "&Choose", "Cancel", "OK"}),
    [](const auto& row) { return std::string(row.param.Locale); });

}  // namespace
