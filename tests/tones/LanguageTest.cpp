// The tone tool speaks the user's language as the window does: Russian in a Russian locale
// and in the C locale, which names no language, English in any other; its refusals of a
// command line and the writer's failures alike. The causes read the same words as the
// player's wherever a write does not need words of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TonegenRun.h"

namespace {

struct LanguageCase {
    const char* Name;
    const char* Locale;
    // After --output: "missing" stands for a folder that is not there, "loop" for a path
    // through symbolic links that lead to each other, "long" for a name too long for the
    // file system; anything else is the scratch folder.
    const char* Output;
    std::vector<std::string> Args;
    int ExitCode;
    std::vector<const char*> Says;
};

const LanguageCase kCases[] = {
    {"RussianRefusal",
     "ru_RU.UTF-8",
     "",
     {"--bits", "7"},
     2,
     {"«7»: разрядность может быть 16, 24 или 32\n", "Справка: guitar-tuner-tones --help\n"}},
    {"CLocaleRefusalInRussian",
     "C.UTF-8",
     "",
     {"--bits", "7"},
     2,
     {"«7»: разрядность может быть 16, 24 или 32\n", "Справка: guitar-tuner-tones --help\n"}},
    {"EnglishRefusal",
     "en_US.UTF-8",
     "",
     {"--bits", "7"},
     2,
     {"--bits “7”: the bit depth can be 16, 24 or 32\n", "Help: guitar-tuner-tones --help\n"}},
    {"GermanReadsEnglish",
     "de_DE.UTF-8",
     "",
     {"--length", "99"},
     2,
     {"--length “99”: the length must be from 0.5 to 30 s\n"}},
    {"RussianWriteFailure",
     "ru_RU.UTF-8",
     "missing",
     {},
     1,
     {": папка недоступна: нет такого файла или папки\n"}},
    {"EnglishWriteFailure",
     "en_GB.UTF-8",
     "missing",
     {},
     1,
     {": the folder is not available: no such file or folder\n"}},
    // The same words as for a tone the player cannot read.
    {"LoopedLinksInThePlayersWords",
     "C.UTF-8",
     "loop",
     {},
     1,
     {": папка недоступна: символические ссылки на его пути ведут по кругу или их слишком "
      "много\n"}},
    {"LongNameInThePlayersWords",
     "C.UTF-8",
     "long",
     {},
     1,
     {": папка недоступна: имя файла или пути к нему слишком длинное\n"}},
    {"EnglishLongName",
     "en_US.UTF-8",
     "long",
     {},
     1,
     {": the folder is not available: the name of the file or of its path is too long\n"}},
};

class ToolLanguage : public testing::TestWithParam<LanguageCase> {};

void PrintTo(const LanguageCase& row, std::ostream* os) {
    *os << row.Name;
}

TEST_P(ToolLanguage, RefusalsAndFailuresReadInTheLocalesLanguage) {
    const LanguageCase& row = GetParam();
    ScratchDir dir;
    std::string output = dir.Path().string();
    const std::string kind = row.Output;
    if (kind == "missing") {
        output = dir / "missing";
    } else if (kind == "loop") {
        std::filesystem::create_symlink("b", dir / "a");
        std::filesystem::create_symlink("a", dir / "b");
        output = dir / "a";
    } else if (kind == "long") {
        output = dir / std::string(300, 'x');
    }
    std::vector<std::string> args = {"--output", output};
    args.insert(args.end(), row.Args.begin(), row.Args.end());
    const RunResult run = RunTonegen(args, RunSettings{.Locale = row.Locale});
    EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Output;
    EXPECT_TRUE(run.Output.starts_with("guitar-tuner-tones: ")) << run.Output;
    for (const char* words : row.Says) {
        EXPECT_NE(run.Output.find(words), std::string::npos) << run.Output;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ToolLanguage, testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
