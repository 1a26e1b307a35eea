#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

// A connection to the sound server: libpulse's threaded main loop and its context.
//
// libpulse calls back on the loop's own thread with the loop lock held; the
// user-interface thread takes the same lock (Guard) around every call into libpulse.
// Waits have deadlines, so a server that stops answering cannot block the caller.
class PulseConnection {
public:
    using Clock = std::chrono::steady_clock;

    // NoDescriptors and NoMemory: the process itself ran short, whatever libpulse said.
    enum class Failure { None, NoServer, NotAnswering, Refused, NoDescriptors, NoMemory };

    // Connects to server (empty: the default, as the environment names it).
    // Returns nullptr and sets failure if the server cannot be reached by the deadline.
    static std::unique_ptr<PulseConnection> Connect(const std::string& server,
                                                    Clock::time_point deadline, Failure& failure);
    // A failure that comes of a shortage in this process is not the server's: the shortage,
    // or else failure.
    static Failure ShortageOr(Failure failure) noexcept;
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    class Guard {
    public:
        explicit Guard(PulseConnection& connection) : FLoop(connection.FLoop) {
            pa_threaded_mainloop_lock(FLoop);
        }
        ~Guard() { pa_threaded_mainloop_unlock(FLoop); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        pa_threaded_mainloop* FLoop;
    };

    pa_context* Context() const noexcept { return FContext; }
    pa_mainloop_api* Api() const noexcept { return pa_threaded_mainloop_get_api(FLoop); }

    // With the lock held: whether the server is connected and has not missed a deadline.
    bool Usable() const noexcept;

    // With the lock held: releases the lock until done() holds or the deadline passes,
    // taking it again to test done(). A missed deadline marks the connection unusable,
    // and later waits on it give up at once.
    template <class Done>
    bool WaitUntil(Done done, Clock::time_point deadline) {
        while (!done()) {
            if (FUnresponsive || Clock::now() >= deadline) {
                FUnresponsive = true;
                return false;
            }
            const unsigned seen = FSignals.load();
            pa_threaded_mainloop_unlock(FLoop);
            {
                std::unique_lock lock(FMutex);
                FCondition.wait_until(lock, std::min(deadline, Clock::now() + kPollInterval),
                                      [&] { return FSignals.load() != seen; });
            }
            pa_threaded_mainloop_lock(FLoop);
        }
        return true;
    }

    // With the lock held: waits until the stream is ready or has failed (its state then
    // tells which); false if the deadline passed first.
    bool WaitUntilSettled(pa_stream* stream, Clock::time_point deadline);

    // From libpulse callbacks: something a waiter may be waiting for has happened.
    void Signal() noexcept;

    // For libpulse operation callbacks; userdata is the connection.
    static void SignalCallback(pa_stream* stream, int success, void* userdata);

private:
    PulseConnection() = default;
    static void OnContextState(pa_context* context, void* userdata);

    static constexpr std::chrono::milliseconds kPollInterval{10};

    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    bool FUnresponsive = false;
    std::atomic<unsigned> FSignals{0};
    std::mutex FMutex;
    std::condition_variable FCondition;
};
