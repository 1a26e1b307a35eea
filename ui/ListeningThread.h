#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The thread the capture device's calls run on, one after another in the order given: each
// may wait for the sound server (up to 1.5 s when it is frozen), and the window's thread
// must not. Results come back to the window's thread as queued calls, made by the jobs.
//
// Destroyed, it drops the jobs not yet begun, runs the last one given to Close (stopping
// the device) and joins: nothing of it runs afterwards, and the wait is bounded by the one
// call under way.
class ListeningThread {
public:
    ListeningThread();
    ~ListeningThread();
    ListeningThread(const ListeningThread&) = delete;
    ListeningThread& operator=(const ListeningThread&) = delete;

    void Run(std::function<void()> job);
    // Drops what has not begun, runs last, and ends the thread; the destructor waits for it.
    void Close(std::function<void()> last);

private:
    void Serve();

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FJobs;
    bool FClosing = false;
    std::thread FThread;
};
