#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

// One piece of work run on a thread of its own: the one way the program runs work aside
// (opening and reading a file, probing, making tones, looking at folders).
//
// The thread belongs to the process's list of workers, never detached: a Worker that is let
// go asks its job to stop (Stopping, and the waker the job set) and does not wait, so a job
// held up in the kernel (a hung network folder) holds up no one; the list joins it once it
// ends. EndAll, called before main returns, stops every job still running and waits a
// bounded time for them; nothing of the program runs after that (see EndAll).
//
// A job's exceptions, std:: or not, end the job with a failure (its text, or a fixed one
// for what is no std::exception); none leaves the thread.
class Worker {
public:
    using Job = std::function<void(const std::atomic<bool>& stopping)>;

    // Starts job at once. A process that has no thread to give (out of memory or of
    // threads) gets a worker that failed at once, whose Failure says so.
    explicit Worker(Job job);
    // Asks the job to stop and lets go of it without waiting.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Wakes the job when it is asked to stop (it notifies the job's own condition).
    void SetWaker(std::function<void()> waker);
    void Stop() noexcept;
    // Waits for the job to end at most bound; whether it has.
    bool Wait(std::chrono::milliseconds bound);
    bool Done() const noexcept;
    // Why the job ended with an exception (or got no thread); empty when it ended well.
    std::string Failure() const;
    // Whether the thread could be started.
    bool Started() const noexcept;

    // Runs job aside, then what it returns on context's thread from its event loop, unless
    // context is gone by then. A job that fails hands failed its text instead. The worker
    // is the caller's to keep; letting go of it drops the result.
    static std::unique_ptr<Worker> Aside(QObject* context,
                                         std::function<std::function<void()>()> job,
                                         std::function<void(const QString& failure)> failed);

    // Before main returns: every job still running is asked to stop and given bound to end;
    // whether all have. A job that has not (a read stuck in the kernel for good) must not
    // run on while the program's static objects are destroyed: the caller then ends the
    // process at once (std::_Exit).
    static bool EndAll(std::chrono::milliseconds bound);
    // How many workers' threads have not yet ended.
    static int Running();

    struct State;

private:
    std::shared_ptr<State> FState;
};
