#pragma once

#include <QString>

#include <atomic>

// A helper process that opens and parses each file before the program does, so that a
// parser that loops or crashes on some file the gate let through costs a helper process,
// never a thread of the program spinning for the rest of its life. The helper is the small
// program guitar-tuner-probe (ProbeMain.cpp), started once and serving one file after
// another (a round trip of some microseconds); one that does not answer before its caller
// gives up is killed, and the next Open starts a new one.
namespace ParseGuard {

// From the user-interface thread (the helper dies with the thread that starts it): makes
// sure a helper runs. Returns at once if another thread is using it.
void EnsureStarted() noexcept;

enum class Result { Finished, Crashed, Abandoned, Unavailable };
// Has the helper open fileName and decode its first block; waits until it is done or until
// cancel is set. Unavailable when no helper runs (the caller then goes on without one).
Result Check(const QString& fileName, const std::atomic<bool>& cancel);

}  // namespace ParseGuard
