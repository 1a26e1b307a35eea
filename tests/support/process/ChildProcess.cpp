/*
 * Starts a program with fork and exec, then follows it through wait4 and /proc. Running also
 * reaps: the poll that finds the child ended hands its status and usage to Reaped, which sets
 * FDone. From then on Wait returns the stored exit code, Signal and Kill do nothing, and the peak
 * memory and total usage come from stored figures. Until it is reaped, the child's pid cannot be
 * reused, so a signal sent after Running returns true cannot reach another process.
 */
#include "tests/support/process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

std::vector<std::string> ChildProcess::Environment(const std::vector<std::string>& changes,
                                                   const std::vector<std::string>& unset) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        // The name keeps its '=', so a change to "LANG=C" replaces LANG but not LANGUAGE.
        const std::string name = line.substr(0, line.find('=') + 1);
        bool replaced = false;
        for (const auto& change : changes) {
            replaced = replaced || change.rfind(name, 0) == 0;
        }
        for (const auto& drop : unset) {
            const bool family = !drop.empty() && drop.back() == '*';
            replaced = replaced || (family ? line.rfind(drop.substr(0, drop.size() - 1), 0) == 0
                                           : name == drop + "=");
        }
        if (!replaced) {
            env.push_back(line);
        }
    }
    // Added after the filtering, so a name both unset and changed is still passed on, with its new
    // value.
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
    // All allocation happens before the fork. The pointer arrays point into args and env, which
    // must therefore stay unchanged until the exec.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = Environment(options.Env, options.Unset);
    std::vector<char*> argp;
    for (auto& a : args) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    // Close-on-exec applies to these descriptors but not to their dup2 copies, so the program
    // keeps only 0, 1 and 2 of them.
    const int log = ::open(options.Log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec. The child dies with the test, even
        // when the test itself is killed, and has a process group of its own.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, no death signal would come; a changed parent
        // pid reveals that.
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::setpgid(0, 0);
        // A failed chdir ends like a failed exec: Started is still true, and Wait gives 127.
        if (!options.Folder.empty() && ::chdir(options.Folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(nothing, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        // Clears close-on-exec, so this descriptor survives into the program.
        if (options.InheritFd >= 0) {
            ::fcntl(options.InheritFd, F_SETFD, 0);
        }
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(log);
    ::close(nothing);
    // A failed fork leaves FPid at -1, and Running then returns false.
    if (pid > 0) {
        FPid = pid;
    }
}

ChildProcess::~ChildProcess() {
    Kill();
}

void ChildProcess::Reaped(int status, const rusage& usage) {
    FDone = true;
    FPeakKiB = usage.ru_maxrss;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    FUsage.ProcessorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    FUsage.WakeUps = usage.ru_nvcsw;
    // A child ended by SIGKILL (9) gives 137.
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::Running() {
    if (FPid <= 0 || FDone) {
        return false;
    }
    int status = 0;
    rusage usage{};
    // With WNOHANG, wait4 returns 0 while the child still runs.
    if (::wait4(FPid, &status, WNOHANG, &usage) == FPid) {
        Reaped(status, usage);
        return false;
    }
    return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        // Checked after Running, so even a zero timeout notices a child that has already ended.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached without FDone when the child was never started.
    if (!FDone) {
        return std::nullopt;
    }
    return FExitCode;
}

void ChildProcess::Signal(int signal) {
    if (Running()) {
        ::kill(FPid, signal);
    }
}

void ChildProcess::Kill() {
    if (Running()) {
        ::kill(FPid, SIGKILL);
        int status = 0;
        rusage usage{};
        // Blocks until the killed child is reaped, so no zombie remains.
        if (::wait4(FPid, &status, 0, &usage) == FPid) {
            Reaped(status, usage);
        }
    }
}

double ChildProcess::ProcessorSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(FPid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain spaces or ')', so the fields
    // are counted from the last one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) {
            ticks += std::stod(field);
        }
    }
    // At 100 ticks a second, 250 ticks give 2.5 s.
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long ChildProcess::PeakMemoryKiB() const {
    if (FDone) {
        return FPeakKiB;
    }
    std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // stol skips the blanks after the label and stops before the unit.
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

ChildProcess::Usage ChildProcess::TotalUsage() const {
    return FDone ? FUsage : UsageOf(FPid);
}

ChildProcess::Usage ChildProcess::UsageOf(pid_t pid) {
    Usage usage;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    // With an error code passed, a process that is gone gives an empty loop and zero usage instead
    // of an exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double runNs = 0;
        // The first figure in schedstat is the time spent running, in nanoseconds.
        if (schedstat >> runNs) {
            usage.ProcessorSeconds += runNs / 1e9;
        }
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // Matched at the start of the line, which leaves out nonvoluntary_ctxt_switches; the
            // label is 24 characters long.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                usage.WakeUps += std::stol(line.substr(24));
            }
        }
    }
    return usage;
}
