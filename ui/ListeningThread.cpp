/*
 * Runs queued jobs one at a time on a single thread: Run and Close fill the queue under FMutex,
 * and Serve empties it until it is closed.
 */
#include "ui/ListeningThread.h"

#include <utility>

// FThread is declared last, so the queue and its lock exist before Serve starts.
ListeningThread::ListeningThread() : FThread([this] { Serve(); }) {}

ListeningThread::~ListeningThread() {
    Close(nullptr);
    FThread.join();
}

void ListeningThread::Run(std::function<void()> job) {
    {
        std::lock_guard lock(FMutex);
        if (FClosing) {
            return;
        }
        FJobs.push_back(std::move(job));
    }
    FWake.notify_one();
}

void ListeningThread::Close(std::function<void()> last) {
    {
        std::lock_guard lock(FMutex);
        if (FClosing) {
            return;
        }
        FClosing = true;
        FJobs.clear();
        if (last) {
            FJobs.push_back(std::move(last));
        }
    }
    FWake.notify_one();
}

void ListeningThread::Serve() {
    std::unique_lock lock(FMutex);
    while (true) {
        FWake.wait(lock, [this] { return FClosing || !FJobs.empty(); });
        // An empty queue here means closing; a last job still runs first.
        if (FJobs.empty()) {
            return;
        }
        std::function<void()> job = std::move(FJobs.front());
        FJobs.pop_front();
        lock.unlock();
        // The jobs catch what they throw: nothing crosses into this loop.
        job();
        // Frees the job's captures before the lock is taken again.
        job = nullptr;
        lock.lock();
    }
}
