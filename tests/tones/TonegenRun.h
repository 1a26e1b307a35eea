#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
    int ExitCode = -1;   // -1 when the tool did not exit normally
    std::string Output;  // stdout and stderr together
};

// Runs the built tonegen with args. fileSizeLimit > 0 caps every file it writes at that many
// bytes (RLIMIT_FSIZE), so a write fails part-way even for root. A tool that hangs is killed
// after two minutes (ExitCode -1) rather than holding up the test run.
RunResult RunTonegen(const std::vector<std::string>& args, long fileSizeLimit = 0);

struct RunSettings {
    long FileSizeLimit = 0;
    int Umask = -1;  // -1: the test's own
    // Run as kNobody when the test runs as root (root reads everything); else as the test.
    bool AsUnprivileged = false;
    // The tool's LC_ALL (LANGUAGE unset); nullptr: the test's own.
    const char* Locale = nullptr;
};
RunResult RunTonegen(const std::vector<std::string>& args, const RunSettings& settings);

// The user an unprivileged run takes when the tests run as root.
constexpr unsigned kNobody = 65534;

// Starts the tool with its output discarded and returns its process id at once.
int StartTonegen(const std::vector<std::string>& args);

// A fresh empty folder of its own, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return (mPath / name).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path mPath;
};

extern const std::vector<std::string> kToneNames;  // 1st.wav .. 6th.wav
