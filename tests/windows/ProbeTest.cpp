#include "audio/ParseGuard.h"
#include "tests/windows/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>

namespace {

// The probe as its own process: it answers for files good and bad, a caller that gives up
// gets its answer at once, and the next check has a new helper.
TEST(WindowsProbe, AnswersForEachFileAndCanBeAbandoned) {
    TempFolder folder;
    QFile junk(folder.Path("1st.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("RIFF....WAVEjunk");
    junk.close();

    ParseGuard::EnsureStarted();
    const std::atomic<bool> goOn{false};
    EXPECT_EQ(ParseGuard::Check(folder.Path("1st.wav"), goOn), ParseGuard::Result::Finished);
    EXPECT_EQ(ParseGuard::Check(folder.Path("missing.wav"), goOn), ParseGuard::Result::Finished);
    const std::atomic<bool> givenUp{true};
    EXPECT_EQ(ParseGuard::Check(folder.Path("1st.wav"), givenUp), ParseGuard::Result::Abandoned);
    // Abandoning ended that helper; the next check starts a new one.
    EXPECT_EQ(ParseGuard::Check(folder.Path("1st.wav"), goOn), ParseGuard::Result::Finished);
}

}  // namespace
