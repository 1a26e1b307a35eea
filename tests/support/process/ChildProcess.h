#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A program started for a test, with its output in a log file. The destructor kills it
// (SIGKILL) if it is still running, and it dies with the test process in any case, so no
// test leaves a process behind.
class ChildProcess {
public:
    struct Options {
        std::string Folder;              // working folder; empty: the test's own
        std::vector<std::string> Env;    // "NAME=value" entries that replace or add
        std::vector<std::string> Unset;  // names not passed on; "NAME*" drops all that begin so
        std::string Log = "/dev/null";   // standard output and error go here
        int InheritFd = -1;              // one descriptor the child keeps (Xvfb -displayfd)
    };

    ChildProcess(const std::vector<std::string>& argv, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }
    bool Running();

    // Waits for the end; the exit code, 128 + signal when a signal ended it, nothing on
    // timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    void Signal(int signal);
    // Kills and reaps.
    void Kill();

    // Processor time used so far (user + system), in seconds; read from /proc while it runs.
    double ProcessorSeconds() const;
    // Resident peak, in KiB: while it runs from /proc (VmHWM), after the end from wait4.
    long PeakMemoryKiB() const;

    // Processor time and wake-ups (times a thread went to sleep and was woken again,
    // that is voluntary context switches) of all its threads so far: while it runs from
    // /proc (scheduler times, to the nanosecond), after the end from wait4.
    struct Usage {
        double ProcessorSeconds = 0;
        long WakeUps = 0;
    };
    Usage TotalUsage() const;
    static Usage UsageOf(pid_t pid);

    // The environment of this process with the given entries replacing or added, and
    // without the unset names.
    static std::vector<std::string> Environment(const std::vector<std::string>& changes,
                                                const std::vector<std::string>& unset = {});

private:
    void Reaped(int status, const struct rusage& usage);

    pid_t FPid = -1;
    bool FDone = false;
    int FExitCode = -1;
    long FPeakKiB = 0;
    Usage FUsage;
};
