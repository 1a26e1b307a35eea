#include <gtest/gtest.h>

#include <windows.h>

#include <QString>

#include <cstdlib>

namespace {

// Wine's locale is the one the run asked for (wine-run.sh: LANG, ru_RU.UTF-8 unless
// TUNER_WINE_LANG says otherwise); without it a Russian run would quietly be an English one.
QString AskedLocale() {
    const char* lang = std::getenv("LANG");
    return QString::fromLatin1(lang ? lang : "")
        .section(QLatin1Char('.'), 0, 0)
        .replace(QLatin1Char('_'), QLatin1Char('-'));
}

TEST(WindowsLocale, IsTheOneTheRunAskedFor) {
    ASSERT_FALSE(AskedLocale().isEmpty()) << "LANG does not reach Windows programs";
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
    EXPECT_EQ(QString::fromWCharArray(name), AskedLocale());
    if (AskedLocale().startsWith(QLatin1String("ru"))) {
        EXPECT_EQ(::GetACP(), 1251u);
        EXPECT_EQ(::GetOEMCP(), 866u);
    } else {
        EXPECT_EQ(::GetACP(), 1252u);
    }
}

}  // namespace
