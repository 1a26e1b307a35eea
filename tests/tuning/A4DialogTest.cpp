// The reference pitch typed into its dialog: both decimal separators in any locale, and text
// the dialog cannot take refused with the reason and the allowed range, never changed.
#include "tests/tuning/TuningFixture.h"
#include "ui/A4Dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTimer>

#include <functional>
#include <variant>

namespace {

// Runs with the default locale set to locale, as the user's desktop sets it.
class InLocale {
public:
    // QLocale() is a copy of the default in force, taken before setDefault changes it. QLocale
    // objects that already exist keep their own locale, so this has to be made before the code
    // under test runs.
    explicit InLocale(const QLocale& locale) : FBefore(QLocale()) { QLocale::setDefault(locale); }
    ~InLocale() { QLocale::setDefault(FBefore); }

private:
    QLocale FBefore;
};

// Russian writes the decimal separator as a comma, English as a point; a parser that followed the
// locale would fail some row in one of them.
const QLocale Russian(QLocale::Russian, QLocale::Russia);
const QLocale English(QLocale::English, QLocale::UnitedStates);

struct PitchText {
    const char* Name;
    const char* Text;
    // 0 can stand for refusal because no accepted pitch is below 400.
    double Hz;           // accepted as this, or 0 when refused
    const char* Reason;  // part of the reason when refused
};

void PrintTo(const PitchText& row, std::ostream* out) {
    *out << row.Name;
}

class A4Text : public ::testing::TestWithParam<PitchText> {};

TEST_P(A4Text, IsReadTheSameInARussianAndAnEnglishLocale) {
    for (const QLocale& locale : {Russian, English}) {
        const InLocale in(locale);
        const auto parsed = A4Dialog::Parse(QString::fromUtf8(GetParam().Text));
        const QString where = locale.name();
        if (GetParam().Hz != 0) {
            // The text after << is evaluated only when the assertion fails. On success parsed
            // holds a double, and std::get<QString> would throw.
            ASSERT_TRUE(std::holds_alternative<double>(parsed))
                << where.toStdString() << ": " << std::get<QString>(parsed).toStdString();
            // Exact comparison works because the accepted values, such as 430.5 and 441.25, have
            // an exact binary form.
            EXPECT_EQ(std::get<double>(parsed), GetParam().Hz) << where.toStdString();
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << where.toStdString();
            EXPECT_TRUE(std::get<QString>(parsed).contains(QString::fromUtf8(GetParam().Reason)))
                << where.toStdString() << ": " << std::get<QString>(parsed).toStdString();
        }
    }
}

// Both edges, 400 and 480, are accepted. "4.4e2" is refused although an ordinary number parser
// reads it as 440, and "44O" ends in a letter. "440,125" lies in the range but has three decimals,
// so it gets a reason of its own.
INSTANTIATE_TEST_SUITE_P(
    Dialog, A4Text,
    ::testing::Values(
        PitchText{"Whole", "442", 442, nullptr}, PitchText{"Point", "430.5", 430.5, nullptr},
        PitchText{"Comma", "430,5", 430.5, nullptr},
        PitchText{"TwoDecimals", "441,25", 441.25, nullptr},
        PitchText{"Spaces", "  432 ", 432, nullptr}, PitchText{"Unit", "443 Гц", 443, nullptr},
        PitchText{"LatinUnit", "435hz", 435, nullptr}, PitchText{"LowestEdge", "400", 400, nullptr},
        PitchText{"HighestEdge", "480,0", 480, nullptr},
        PitchText{"Above", "500", 0, "«500» вне допустимого: частота ля — от 400 до 480 Гц"},
        PitchText{"JustBelow", "399.99", 0, "от 400 до 480 Гц"},
        PitchText{"Negative", "-440", 0, "вне допустимого"},
        PitchText{"Letters", "abc", 0, "«abc» — не число"},
        PitchText{"LetterO", "44O", 0, "не число"},
        PitchText{"TwoSeparators", "440.5.1", 0, "не число"},
        PitchText{"Exponent", "4.4e2", 0, "не число"},
        PitchText{"Empty", "  ", 0, "от 400 до 480 Гц"},
        PitchText{"ThreeDecimals", "440,125", 0, "не больше двух знаков"}),
    [](const auto& row) { return std::string(row.param.Name); });

// The real dialog, opened by the menu's item "Другая…", typed into key by key.
class A4DialogOnScreen : public TuningFixture {
protected:
    // Opens the dialog the menu opens and, once it shows, types text into its field and
    // presses Enter; then look(dialog) runs, and the dialog is cancelled if still open.
    std::optional<double> TypeAndEnter(const QString& text,
                                       const std::function<void(QWidget*)>& look = {}) {
        // AskA4 blocks in the dialog's own event loop, so the typing is queued first and runs
        // inside that loop. The references the lambda holds stay valid because this function has
        // not returned yet. A failed ASSERT leaves the lambda only.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* field = dialog->findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            // Selects the pitch already in the field, so the typed text replaces it.
            field->selectAll();
            QTest::keyClicks(field, text);
            // Read before Enter, while the field surely exists; it also shows whether a key was
            // swallowed or changed.
            Typed = field->text();
            QTest::keyClick(field, Qt::Key_Return);
            if (look) {
                look(dialog);
            }
            // An accepted pitch has closed the dialog, so another widget or none is active. A
            // refused one leaves it open, and without Escape AskA4 would not return.
            if (QApplication::activeModalWidget() == dialog) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        return Menu().AskA4(440.0);
    }
    QString Typed;
};

TEST_F(A4DialogOnScreen, APointIsTheDecimalSeparatorInARussianLocaleToo) {
    const InLocale in(Russian);
    EXPECT_EQ(TypeAndEnter("430.5"), 430.5);
    EXPECT_EQ(Typed, "430.5");
    EXPECT_EQ(TypeAndEnter("430,5"), 430.5);
}

TEST_F(A4DialogOnScreen, APitchOutOfRangeStaysAsTypedAndTheRangeIsShownBesideIt) {
    const InLocale in(Russian);
    bool stayedOpen = false;
    QString shown;
    const auto hz = TypeAndEnter("500", [&](QWidget* dialog) {
        // Must be noted inside look: by the time TypeAndEnter returns, the dialog has been
        // cancelled.
        stayedOpen = QApplication::activeModalWidget() == dialog;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            // The range itself reads 400 to 480, so a label with "500" in it is the one that
            // quotes the refused text.
            if (label->isVisible() && label->text().contains("500")) {
                shown = label->text();
            }
        }
    });
    EXPECT_EQ(Typed, "500");
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(shown.contains("от 400 до 480 Гц")) << shown.toStdString();
    // The refused text gave no pitch, and the Escape that followed ends the dialog without one.
    EXPECT_EQ(hz, std::nullopt);
}

TEST_F(A4DialogOnScreen, LettersStayInTheFieldAndAreRefusedByName) {
    bool stayedOpen = false;
    QString shown;
    TypeAndEnter("44x", [&](QWidget* dialog) {
        stayedOpen = QApplication::activeModalWidget() == dialog;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            // Looks for the typed text in its quotes, as the refusal repeats it.
            if (label->isVisible() && label->text().contains("«44x»")) {
                shown = label->text();
            }
        }
    });
    EXPECT_EQ(Typed, "44x");
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(shown.contains("не число")) << shown.toStdString();
}

}  // namespace
