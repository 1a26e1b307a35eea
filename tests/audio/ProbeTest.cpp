#include "audio/ParseGuard.h"
#include "tests/audio/ProcessSeams.h"
#include "tests/player/ToneFile.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// This process's children as the kernel lists them.
std::set<pid_t> Children() {
    std::set<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        pid_t pid = 0;
        while (in >> pid) {
            children.insert(pid);
        }
    }
    return children;
}

pid_t TheProbe() {
    return ProcessSeams::TheProbe();
}

// Whether pid has ended (a zombie not yet reaped counts) within a generous patience.
bool Ends(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string skip;
        char state = 0;
        if (!(stat >> skip >> skip >> state) || state == 'Z' || state == 'X') {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::string ExecutableOf(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

class Probe : public ::testing::Test {
protected:
    QString Tone(const std::string& name) {
        const std::string path = Folder.filePath(QString::fromStdString(name)).toStdString();
        EXPECT_TRUE(WriteTone(path, {.Seconds = 0.1}));
        return QString::fromStdString(path);
    }

    QTemporaryDir Folder;
    std::atomic<bool> Never{false};
};

// A copy of a threaded program made by fork() alone may run only async-signal-safe code, and
// parsing a file runs much more: the probe is a program of its own, started afresh.
TEST_F(Probe, IsAProgramOfItsOwnNotACopyOfTheCaller) {
    ParseGuard::EnsureStarted();
    const pid_t probe = TheProbe();
    ASSERT_GT(probe, 0);
    const std::string image = ExecutableOf(probe);
    EXPECT_NE(image, ExecutableOf(::getpid()));
    EXPECT_EQ(std::filesystem::path(image).filename(), "guitar-tuner-probe");
}

// Started once, it serves one file after another, from any working folder, and the next
// start is a no-op while it runs.
TEST_F(Probe, ChecksFileAfterFileInOneProcess) {
    ParseGuard::EnsureStarted();
    const pid_t probe = TheProbe();
    ASSERT_GT(probe, 0);
    EXPECT_EQ(ParseGuard::Check(Tone("a.wav"), Never), ParseGuard::Result::Finished);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(Folder.path().toStdString());
    EXPECT_EQ(ParseGuard::Check(QStringLiteral("a.wav"), Never), ParseGuard::Result::Finished);
    std::filesystem::current_path(before);
    EXPECT_EQ(ParseGuard::Check(Folder.filePath(QStringLiteral("missing.wav")), Never),
              ParseGuard::Result::Finished);
    ParseGuard::EnsureStarted();
    EXPECT_EQ(TheProbe(), probe);
}

// One that dies in the middle of a file is reported, one that hangs is given up on and
// killed; either way the next start brings a new one.
TEST_F(Probe, ADeadOrHungProbeIsReplacedAtTheNextStart) {
    const auto later = [](auto action) {
        return std::thread([action] {
            // Well after the request went out: the probe is stopped, so it stays unanswered.
            std::this_thread::sleep_for(200ms);
            action();
        });
    };
    ParseGuard::EnsureStarted();
    const pid_t first = TheProbe();
    ASSERT_GT(first, 0);
    ::kill(first, SIGSTOP);
    std::thread killer = later([first] { ::kill(first, SIGKILL); });
    EXPECT_EQ(ParseGuard::Check(Tone("a.wav"), Never), ParseGuard::Result::Crashed);
    killer.join();

    ParseGuard::EnsureStarted();
    const pid_t second = TheProbe();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    ::kill(second, SIGSTOP);
    std::atomic<bool> cancel{false};
    std::thread giveUp = later([&cancel] { cancel = true; });
    EXPECT_EQ(ParseGuard::Check(Tone("b.wav"), cancel), ParseGuard::Result::Abandoned);
    giveUp.join();
    EXPECT_TRUE(Ends(second)) << "the hung probe is still running";

    ParseGuard::EnsureStarted();
    EXPECT_EQ(ParseGuard::Check(Tone("c.wav"), Never), ParseGuard::Result::Finished);
    EXPECT_GT(TheProbe(), 0);
}

// Lets held processes be reaped when it goes, before the checks that may wait for them.
struct ReleaseExitsAtEnd {
    ~ReleaseExitsAtEnd() { ProcessSeams::ReleaseExits(); }
};

// A probe stuck in the kernel cannot be reaped for as long as its read hangs. It is let go at
// once, the next file is checked by a fresh probe from another thread while it lingers, and
// it is reaped once it can be.
TEST_F(Probe, OneThatCannotBeReapedHoldsUpNoLaterCheck) {
    ParseGuard::EnsureStarted();
    const pid_t stuck = TheProbe();
    ASSERT_GT(stuck, 0);
    ProcessSeams::HoldExitOf(stuck);
    ::kill(stuck, SIGSTOP);
    std::atomic<bool> cancel{false};
    auto abandoned =
        std::async(std::launch::async, [&] { return ParseGuard::Check(Tone("a.wav"), cancel); });
    const ReleaseExitsAtEnd releaseFirst;
    std::this_thread::sleep_for(200ms);
    cancel = true;
    ASSERT_EQ(abandoned.wait_for(10s), std::future_status::ready)
        << "the check waits for the stuck probe to end";
    EXPECT_EQ(abandoned.get(), ParseGuard::Result::Abandoned);

    auto next =
        std::async(std::launch::async, [&] { return ParseGuard::Check(Tone("b.wav"), Never); });
    const ReleaseExitsAtEnd releaseNext;
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready)
        << "the next check waits for the stuck probe";
    EXPECT_EQ(next.get(), ParseGuard::Result::Finished);
    EXPECT_TRUE(Children().contains(stuck));

    ProcessSeams::ReleaseExits();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Children().contains(stuck) && std::chrono::steady_clock::now() < deadline) {
        ParseGuard::EnsureStarted();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(Children().contains(stuck)) << "the killed probe was never reaped";
}

}  // namespace
