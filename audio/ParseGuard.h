#pragma once

#include <QString>

#include <atomic>

// A helper process that opens and parses each file before the program does, so that a
// parser that loops or crashes on some file the gate let through costs a helper process,
// never a thread of the program spinning for the rest of its life. The helper is the small
// program guitar-tuner-probe (ProbeMain.cpp), started once and serving one file after
// another (a round trip of some microseconds). One that does not answer before its caller
// gives up is killed and let go at once, without waiting for it to end (a read hung in the
// kernel may keep it from ending for as long as the hang lasts); it is reaped later, and the
// next check starts a new one.
namespace ParseGuard {

// Makes sure a helper runs, so that the next check need not start one. From any thread;
// returns at once if another thread is using the helper.
void EnsureStarted() noexcept;

enum class Result { Finished, Crashed, Abandoned, Unavailable, Missing };
// Has the helper open fileName and decode its first block, starting a helper if none runs;
// waits until it is done or until cancel is set. Unavailable when no helper can be started,
// Missing when the program's installed helper is not there: the file must then not be
// parsed in the program either. Only the installed helper is ever run, found from where the
// program lies (the build tree keeps a copy at the same place relative to its programs).
Result Check(const QString& fileName, const std::atomic<bool>& cancel);

// From any thread, while a check waits for the helper: whether the helper sits in an
// uninterruptible wait in the kernel (a read from a hung disk or network folder) rather than
// parsing or stopped. It tells a file system that does not answer from a check that does not
// end.
bool WaitsOnTheFileSystem() noexcept;

}  // namespace ParseGuard
