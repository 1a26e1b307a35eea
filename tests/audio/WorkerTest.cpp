// The one way work runs aside: results come back on the context's thread, every failure
// comes back as one, a worker let go holds no one up, and the end of the program waits a
// bounded time for what still runs.
#include "audio/Worker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Runs this thread's event loop in short turns until done holds or timeout passes. A result bound
// for a context on this thread arrives only while its events are processed, so a plain sleep would
// never see one. The condition is asked before the clock, so one that already holds returns true
// whatever the timeout; one that never holds makes a fixed wait.
bool LoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeout.count()) {
            return false;
        }
        // Without WaitForMoreEvents this returns as soon as nothing is pending, so the loop polls
        // rather than sleeps; 5 is the most milliseconds one turn may take.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A job held until the test lets it go, as a read held in the kernel.
struct Gate {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Open = false;
    void Pass() {
        std::unique_lock lock(Mutex);
        // The predicate covers a Release that came before this wait as well as a spurious wakeup.
        Changed.wait(lock, [this] { return Open; });
    }
    void Release() {
        std::lock_guard lock(Mutex);
        // Set under the mutex, so a waiter cannot find the gate shut and then miss the
        // notification. Nothing shuts it again: later calls to Pass go straight through.
        Open = true;
        Changed.notify_all();
    }
};

struct Failing {
    const char* Name;
    std::function<void()> Throw;
    const char* Said;
};
void PrintTo(const Failing& row, std::ostream* out) {
    *out << row.Name;
}

class WorkerFails : public ::testing::TestWithParam<Failing> {};

TEST_P(WorkerFails, AJobThatThrowsAnythingEndsInOneFailureOnTheContextsThread) {
    QObject context;
    QString failure;
    int results = 0;
    QThread* on = nullptr;
    const auto worker = Worker::Aside(
        &context,
        [throwing = GetParam().Throw]() -> std::function<void()> {
            throwing();
            // Each row's function throws, so this is never reached.
            return [] {};
        },
        [&](const QString& said) {
            failure = said;
            on = QThread::currentThread();
            ++results;
        });
    ASSERT_TRUE(LoopUntil([&] { return results > 0; }, 5s));
    // A full 50 ms more of events, so that a second report of the same failure would be counted.
    LoopUntil([] { return false; }, 50ms);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(failure, QString::fromUtf8(GetParam().Said));
    EXPECT_EQ(on, QThread::currentThread());
    EXPECT_EQ(Worker::Running(), 0);
}

// An exception's own text is passed on; an int has no what(), and an empty what() says nothing, so
// both end as "unknown failure".
INSTANTIATE_TEST_SUITE_P(
    Throws, WorkerFails,
    ::testing::Values(
        Failing{"StdException", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        Failing{"Int", [] { throw 42; }, "unknown failure"},
        Failing{"EmptyWhat", [] { throw std::runtime_error(""); }, "unknown failure"}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(Worker, AResultRunsOnTheContextsThreadOnce) {
    QObject context;
    QThread* ranOn = nullptr;
    QThread* deliveredOn = nullptr;
    int delivered = 0;
    const auto worker = Worker::Aside(&context,
                                      [&]() -> std::function<void()> {
                                          ranOn = QThread::currentThread();
                                          return [&] {
                                              deliveredOn = QThread::currentThread();
                                              ++delivered;
                                          };
                                      },
                                      {});
    ASSERT_TRUE(LoopUntil([&] { return delivered > 0; }, 5s));
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    EXPECT_TRUE(worker->Done());
    EXPECT_TRUE(worker->Failure().empty());
}

TEST(Worker, OneLetGoDropsItsResult) {
    QObject context;
    Gate gate;
    int delivered = 0;
    auto worker = Worker::Aside(&context,
                                [&]() -> std::function<void()> {
                                    gate.Pass();
                                    return [&] { ++delivered; };
                                },
                                {});
    // Let go while the gate still holds the job, so the result cannot exist yet when its worker
    // goes.
    worker.reset();
    gate.Release();
    LoopUntil([] { return Worker::Running() == 0; }, 5s);
    // The job has ended by now; a result it had posted would arrive in these 50 ms.
    LoopUntil([] { return false; }, 50ms);
    EXPECT_EQ(delivered, 0);
}

TEST(Worker, OneHeldUpIsLetGoAtOnceAndTheEndWaitsForItABoundedTime) {
    Gate gate;
    // The job ignores the stop flag, so nothing but the gate can end it.
    auto worker = std::make_unique<Worker>([&](const std::atomic<bool>&) { gate.Pass(); });
    QElapsedTimer took;
    took.start();
    worker.reset();
    EXPECT_LT(took.elapsed(), 50) << "letting go waited for the job";
    took.restart();
    EXPECT_FALSE(Worker::EndAll(100ms)) << "a job held up has not ended";
    EXPECT_GE(took.elapsed(), 90);
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_EQ(Worker::Running(), 1);
    gate.Release();
    // The job uses the gate by reference, so it has to end before the gate leaves scope.
    EXPECT_TRUE(Worker::EndAll(5s));
    EXPECT_EQ(Worker::Running(), 0);
}

TEST(Worker, TheEndStopsJobsThatWaitForIt) {
    std::mutex mutex;
    std::condition_variable changed;
    auto worker = std::make_unique<Worker>([&](const std::atomic<bool>& stopping) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping.load(); });
    });
    worker->SetWaker([&] {
        // Taking the mutex keeps the wakeup from falling between the job's look at stopping and
        // its going to sleep, where it would be lost.
        std::lock_guard lock(mutex);
        changed.notify_all();
    });
    EXPECT_TRUE(Worker::EndAll(5s));
    EXPECT_TRUE(worker->Done());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // processEvents in LoopUntil needs an application object, hence a main of the test's own.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
