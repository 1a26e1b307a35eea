/*
 * Runs the tonegen binary in a forked child and gives the tests its exit code and output, and
 * keeps the scratch folders they write into. A waited run goes through a pipe: the child points
 * stdout and stderr at it, applies the settings and execs, while the parent reads to the end and
 * only then reaps the child. A started run skips the settings, and so the time limit too, and
 * leaves reaping to the caller.
 */
#include "TonegenRun.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

// Kept in sorted order, so it compares directly with ScratchDir::Names().
const std::vector<std::string> kToneNames = {"1st.wav", "2nd.wav", "3rd.wav",
                                             "4th.wav", "5th.wav", "6th.wav"};

namespace {

// Runs in the child, before exec.
void Settle(const RunSettings& settings) {
    // A pending alarm and an ignored signal both survive exec, so they can be set here on the
    // tool's behalf.
    alarm(120);
    if (settings.FileSizeLimit > 0) {
        // Without this the kernel would kill the tool instead of failing its write.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(settings.FileSizeLimit),
                           static_cast<rlim_t>(settings.FileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // LANGUAGE goes too, because gettext prefers it to LC_ALL when choosing messages.
    if (settings.Locale != nullptr) {
        setenv("LC_ALL", settings.Locale, 1);
        unsetenv("LANGUAGE");
    }
    if (settings.Umask >= 0) {
        umask(static_cast<mode_t>(settings.Umask));
    }
    // Groups first, then gid, then uid: once setuid has given root up, the other two calls would
    // be refused.
    if (settings.AsUnprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(126);
        }
    }
}

void Exec(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TONEGEN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    // The pointers lead into argv's strings, so argv must not change from here to execv.
    for (std::string& a : argv) {
        cargs.push_back(a.data());
    }
    cargs.push_back(nullptr);
    execv(cargs[0], cargs.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
}

}  // namespace

RunResult RunTonegen(const std::vector<std::string>& args, long fileSizeLimit) {
    return RunTonegen(args, RunSettings{fileSizeLimit});
}

int StartTonegen(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork");
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        Exec(args);
    }
    return pid;
}

RunResult RunTonegen(const std::vector<std::string>& args, const RunSettings& settings) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork");
    }
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        Settle(settings);
        Exec(args);
    }
    // While the parent held this end open, read would never report the end of the output.
    close(out[1]);
    RunResult result;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        result.Output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    // Reaped only after the pipe is drained: a tool with more output than the pipe holds would
    // otherwise block while the parent waits for it.
    waitpid(pid, &status, 0);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ScratchDir::ScratchDir() {
    // mkdtemp writes the chosen name over the X's, hence a string of its own to modify.
    std::string pattern = (std::filesystem::temp_directory_path() / "tones-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    mPath = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken the folder's permissions away; without them its entries could not be
    // removed. Both calls take an error_code, so a failure does not throw from the destructor.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> ScratchDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
