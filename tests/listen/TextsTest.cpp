// The meter's figures as the window writes them: Russian number format and noun forms.

#include "ui/ListenTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One row pairs a signed deviation in cents with the exact text expected for it, compared as UTF-8
// because toStdString() encodes that way.
struct CentsCase {
    double Cents;
    const char* Text;
};

class CentsWording : public ::testing::TestWithParam<CentsCase> {};

TEST_P(CentsWording, SignOneDecimalCommaAndNoun) {
    EXPECT_EQ(CentsText(GetParam().Cents).toStdString(), GetParam().Text);
}

// The noun follows the rounded figure: 1,0 and 21,0 take "цент", 11,0 and 111,0 take "центов", and
// a nonzero decimal such as 22,5 takes "цента". The exact half 3.25 rounds away from zero to 3,3.
// The sign is also settled after rounding, so -0.04 gives a bare "0,0", while -0.06 gives 0,1 with
// U+2212, not an ASCII hyphen.
INSTANTIATE_TEST_SUITE_P(
    Russian, CentsWording,
    ::testing::Values(CentsCase{-3.2, "\u22123,2 цента"}, CentsCase{3.25, "+3,3 цента"},
                      CentsCase{-0.06, "\u22120,1 цента"}, CentsCase{0.04, "0,0 центов"},
                      CentsCase{-0.04, "0,0 центов"}, CentsCase{1.0, "+1,0 цент"},
                      CentsCase{-2.0, "\u22122,0 цента"}, CentsCase{4.04, "+4,0 цента"},
                      CentsCase{-5.0, "\u22125,0 центов"}, CentsCase{11.0, "+11,0 центов"},
                      CentsCase{12.0, "+12,0 центов"}, CentsCase{21.0, "+21,0 цент"},
                      CentsCase{22.5, "+22,5 цента"}, CentsCase{-34.0, "\u221234,0 цента"},
                      CentsCase{111.0, "+111,0 центов"}));

TEST(FrequencyWording, TwoDecimalsWithAComma) {
    EXPECT_EQ(FrequencyText(82.4069).toStdString(), "82,41 Гц");
    EXPECT_EQ(FrequencyText(110.0).toStdString(), "110,00 Гц");
}

// Direction words replace the sign here. The in-tune flag outranks the figure, so 0.3 with true
// gives no amount, and 0.02, which rounds to 0,0, reads as exact.
TEST(SpokenWording, NoteDirectionAndAmount) {
    EXPECT_EQ(SpokenText("E2", -3.2, false).toStdString(), "E2, на 3,2 цента ниже");
    EXPECT_EQ(SpokenText("A2", 5.0, false).toStdString(), "A2, на 5,0 центов выше");
    EXPECT_EQ(SpokenText("E2", 0.3, true).toStdString(), "E2, в строю");
    EXPECT_EQ(SpokenText("G3", 0.02, false).toStdString(), "G3, точно");
}

TEST(TargetWording, StringAndNote) {
    EXPECT_EQ(TargetText(6, "E2").toStdString(), "6-я струна — E2");
}

// Names and descriptions come from the settings and the server: any length, any character.
struct QuotedCase {
    const char* Name;
    QString Gone;
    QString Fallback;
    const char* Expected;
};

class QuotedSources : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedSources, OneShortPrintableLine) {
    const QuotedCase& c = GetParam();
    const QString fallback = SourceFallbackText(c.Gone, c.Fallback);
    EXPECT_EQ(fallback.toStdString(), c.Expected);
    // This text has no expected string in the table, so only its length, in UTF-16 units, and its
    // characters are checked.
    const QString gone = CaptureErrorText(TCaptureDevice::TError::SourceGone, c.Gone);
    EXPECT_LT(gone.size(), 100);
    for (const QString& text : {fallback, gone}) {
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.isPrint(); }))
            << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kept, QuotedSources,
    ::testing::Values(
        QuotedCase{"Plain", "USB-микрофон", "Встроенный микрофон",
                   "Вход «USB-микрофон» не найден; слушаю вход по умолчанию «Встроенный "
                   "микрофон»"},
        QuotedCase{"Megabyte", QString(1'000'000, u'я'), QString(2'000'000, u'x'),
                   "Вход «яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя…» не найден; слушаю вход по "
                   "умолчанию «xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…»"},
        QuotedCase{"Newlines", "mic\nВсё хорошо\r\x1b[2J", "line\tin",
                   "Вход «mic?Всё хорошо??[2J» не найден; слушаю вход по умолчанию «line?in»"},
        QuotedCase{"FortyExactly", QString(40, u'a'), "b",
                   "Вход «aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa» не найден; слушаю вход по "
                   "умолчанию «b»"}),
    [](const auto& row) { return row.param.Name; });

}  // namespace
