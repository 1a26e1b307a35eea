/*
 * Runs libpulse's threaded main loop with one context and lets another thread wait on it with a
 * deadline. Connect builds the loop and context, starts the thread and waits for the context to
 * settle; callbacks on that thread call Signal, which wakes the waiter to test its condition
 * again. A failure on the way returns nothing, and the destructor takes down however much was
 * built. Streams on the context must be released before the connection is.
 */
#include "audio/PulseConnection.h"

#include "audio/PulseObjects.h"
#include "audio/Shortage.h"
#include "core/ProgramInfo.h"

#include <QByteArray>
#include <QCoreApplication>

#include <pulse/error.h>

namespace {

// For failures to connect: a code not listed counts as no server to be reached.
PulseConnection::Failure FailureOf(int error) {
    switch (error) {
        case PA_ERR_TIMEOUT:
            return PulseConnection::Failure::NotAnswering;
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY:
            return PulseConnection::Failure::Refused;
        default:
            return PulseConnection::Failure::NoServer;
    }
}

}  // namespace

PulseConnection::Failure PulseConnection::ShortageOr(Failure failure) noexcept {
    switch (Shortage().value_or(DeviceFault::NoServer)) {
        case DeviceFault::TooManyFiles:
            return Failure::NoDescriptors;
        case DeviceFault::OutOfMemory:
            return Failure::NoMemory;
        default:
            return failure;
    }
}

// Each call makes a new list that the caller owns, so a stream can add its own media name without
// changing the context's.
PulsePropertiesPtr ProgramProperties() {
    PulsePropertiesPtr properties(pa_proplist_new());
    const QByteArray title =
        QCoreApplication::translate("ProgramInfo", ProgramInfo::Title).toUtf8();
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, title.constData());
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ID, ProgramInfo::Id);
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_ICON_NAME, ProgramInfo::Id);
    // Reference tones for tuning an instrument: a musician's working tool, like an editor's
    // or a metronome's sound, not music to listen to. Policies that pause or duck "music"
    // (for a call, say) or route it to a media device would get in the way of tuning.
    pa_proplist_sets(properties.get(), PA_PROP_MEDIA_ROLE, "production");
    return properties;
}

std::unique_ptr<PulseConnection> PulseConnection::Connect(const std::string& server,
                                                          Clock::time_point deadline,
                                                          Failure& failure) {
    // The constructor is private, so make_unique cannot be used. Owned from the start, a
    // half-built connection is cleaned up by each early return below.
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    // Stands for the steps that leave no libpulse error code to translate.
    failure = Failure::Refused;
    connection->FLoop = pa_threaded_mainloop_new();
    if (!connection->FLoop) {
        failure = ShortageOr(failure);
        return nullptr;
    }
    const PulsePropertiesPtr properties = ProgramProperties();
    connection->FContext = pa_context_new_with_proplist(
        pa_threaded_mainloop_get_api(connection->FLoop),
        pa_proplist_gets(properties.get(), PA_PROP_APPLICATION_NAME), properties.get());
    if (!connection->FContext) {
        failure = ShortageOr(failure);
        return nullptr;
    }
    pa_context_set_state_callback(connection->FContext, OnContextState, connection.get());
    // No autospawn: the program plays through a running server and never starts one.
    if (pa_context_connect(connection->FContext, server.empty() ? nullptr : server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failure = ShortageOr(FailureOf(pa_context_errno(connection->FContext)));
        return nullptr;
    }
    // No other thread runs the loop before this, so the calls above need no lock; from here on
    // they do.
    if (pa_threaded_mainloop_start(connection->FLoop) < 0) {
        failure = ShortageOr(failure);
        return nullptr;
    }

    // Declared after connection, so on a failed return the lock is released before the destructor
    // stops the loop. On success it unlocks through its own copy of the loop pointer, though
    // connection has been moved from.
    Guard guard(*connection);
    pa_context* context = connection->FContext;
    const bool settled = connection->WaitUntil(
        [context] {
            const pa_context_state_t state = pa_context_get_state(context);
            // Settled means ready or beyond hope; which of the two is sorted out after the wait.
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        deadline);
    if (!settled) {
        failure = Failure::NotAnswering;
        return nullptr;
    }
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        failure = ShortageOr(FailureOf(pa_context_errno(context)));
        return nullptr;
    }
    failure = Failure::None;
    return connection;
}

// The stream's state callback should call Signal to end the wait promptly; without it the state is
// still tested about every 10 ms.
bool PulseConnection::WaitUntilSettled(pa_stream* stream, Clock::time_point deadline) {
    return WaitUntil(
        [stream] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        deadline);
}

PulseConnection::~PulseConnection() {
    if (!FLoop) {
        return;
    }
    if (FContext) {
        pa_threaded_mainloop_lock(FLoop);
        // Cleared first, so that disconnecting does not call back into an object being destroyed.
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
        pa_context_unref(FContext);
        pa_threaded_mainloop_unlock(FLoop);
    }
    // Must be called without the lock, and not from the loop's own thread: it waits for that
    // thread to finish.
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
}

// Needs a context, which a connection returned by Connect has. After one missed deadline the
// answer stays false, so the connection has to be replaced.
bool PulseConnection::Usable() const noexcept {
    return !FUnresponsive && pa_context_get_state(FContext) == PA_CONTEXT_READY;
}

void PulseConnection::Signal() noexcept {
    {
        // Counting under the mutex keeps a wake-up from slipping in between a waiter's check and
        // its sleep. If WaitUntil saw 7 and this makes it 8 before the waiter sleeps, the check
        // finds 8 and returns at once.
        std::lock_guard lock(FMutex);
        ++FSignals;
    }
    FCondition.notify_all();
}

// Ignores whether the operation succeeded; the waiter has to find that out itself.
void PulseConnection::SignalCallback(pa_stream*, int, void* userdata) {
    static_cast<PulseConnection*>(userdata)->Signal();
}

void PulseConnection::OnContextState(pa_context*, void* userdata) {
    static_cast<PulseConnection*>(userdata)->Signal();
}
