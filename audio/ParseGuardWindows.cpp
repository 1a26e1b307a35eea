// The parse probe on Windows: a fresh process with two anonymous pipes as its standard input
// and output, in a job object that ends it with the program.
#include "audio/ParseGuard.h"

#include <QFileInfo>

#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace ParseGuard {

namespace {

struct Helper {
    HANDLE Process = nullptr;
    HANDLE Requests = nullptr;  // our end of its standard input
    HANDLE Answers = nullptr;   // our end of its standard output
};

std::mutex gMutex;
Helper gHelper;
bool gMissing = false;  // the last look found no probe beside the program
HANDLE gJob = nullptr;

void CloseIf(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
    }
    handle = nullptr;
}

// The probe sits beside the program, and nowhere else is looked at: a path outside the
// installation could be made by someone else. The build tree keeps copies beside its programs.
std::wstring ProbePath() {
    std::wstring self(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length >= self.size()) {
        return {};
    }
    self.resize(length);
    return self.substr(0, self.find_last_of(L"\\/") + 1) +
           QString::fromUtf8(TUNER_PROBE_FROM_PROGRAM).toStdWString();
}

// Ends with the program, however the program ends.
HANDLE Job() {
    if (gJob == nullptr) {
        gJob = ::CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (gJob != nullptr) {
            ::SetInformationJobObject(gJob, JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits);
        }
    }
    return gJob;
}

bool Spawn(const std::wstring& path, Helper& helper) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE theirInput = nullptr;
    HANDLE theirOutput = nullptr;
    if (!::CreatePipe(&theirInput, &helper.Requests, &inherited, 65536)) {
        return false;
    }
    if (!::CreatePipe(&helper.Answers, &theirOutput, &inherited, 4096)) {
        CloseIf(theirInput);
        CloseIf(helper.Requests);
        return false;
    }
    ::SetHandleInformation(helper.Requests, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(helper.Answers, HANDLE_FLAG_INHERIT, 0);
    // Only the probe's two pipe ends are inherited, whatever else another thread opens now.
    HANDLE handles[] = {theirInput, theirOutput};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = theirInput;
    startup.StartupInfo.hStdOutput = theirOutput;
    startup.StartupInfo.hStdError = nullptr;
    DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
    if (::InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
        ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                    sizeof handles, nullptr, nullptr)) {
        startup.lpAttributeList = attributes;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    std::wstring commandLine = L"\"" + path + L"\"";
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          flags, nullptr, nullptr, &startup.StartupInfo, &process);
    if (startup.lpAttributeList != nullptr) {
        ::DeleteProcThreadAttributeList(attributes);
    }
    CloseIf(theirInput);
    CloseIf(theirOutput);
    if (!started) {
        CloseIf(helper.Requests);
        CloseIf(helper.Answers);
        return false;
    }
    if (HANDLE job = Job(); job != nullptr) {
        ::AssignProcessToJobObject(job, process.hProcess);
    }
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    helper.Process = process.hProcess;
    return true;
}

// Killed and let go at once: a read hung in the kernel may hold it up for as long as the
// hang lasts, and the system reaps it when it ends.
void Stop() {
    if (gHelper.Process != nullptr) {
        ::TerminateProcess(gHelper.Process, 1);
    }
    CloseIf(gHelper.Process);
    CloseIf(gHelper.Requests);
    CloseIf(gHelper.Answers);
}

// Under gMutex: a helper runs afterwards unless none could be started.
void StartIfNone() {
    if (gHelper.Process != nullptr) {
        return;
    }
    const std::wstring probe = ProbePath();
    if (probe.empty() || ::GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES) {
        gMissing = true;
        return;
    }
    gMissing = false;
    Helper helper;
    if (Spawn(probe, helper)) {
        gHelper = helper;
    }
}

}  // namespace

void EnsureStarted() noexcept {
    std::unique_lock lock(gMutex, std::try_to_lock);
    if (lock.owns_lock()) {
        StartIfNone();
    }
}

Result Check(const QString& fileName, const std::atomic<bool>& cancel) {
    std::unique_lock lock(gMutex, std::defer_lock);
    while (!lock.try_lock()) {
        if (cancel) {
            return Result::Abandoned;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    StartIfNone();
    if (gHelper.Process == nullptr) {
        return gMissing ? Result::Missing : Result::Unavailable;
    }
    // One request: the whole path in UTF-8 after its length, four bytes little-endian.
    const QByteArray path = QFileInfo(fileName).absoluteFilePath().toUtf8();
    if (path.isEmpty()) {
        return Result::Finished;
    }
    const auto length = static_cast<std::uint32_t>(path.size());
    QByteArray request(4, '\0');
    for (int i = 0; i < 4; ++i) {
        request[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    request += path;
    DWORD written = 0;
    if (!::WriteFile(gHelper.Requests, request.constData(), static_cast<DWORD>(request.size()),
                     &written, nullptr) ||
        written != static_cast<DWORD>(request.size())) {
        Stop();
        return Result::Unavailable;
    }
    while (!cancel) {
        DWORD ready = 0;
        if (!::PeekNamedPipe(gHelper.Answers, nullptr, 0, nullptr, &ready, nullptr)) {
            Stop();
            return Result::Crashed;
        }
        if (ready > 0) {
            char done = 0;
            DWORD got = 0;
            if (::ReadFile(gHelper.Answers, &done, 1, &got, nullptr) && got == 1) {
                return Result::Finished;
            }
            Stop();
            return Result::Crashed;
        }
        if (::WaitForSingleObject(gHelper.Process, 20) == WAIT_OBJECT_0) {
            // Gone: an answer it wrote just before is still in the pipe.
            if (::PeekNamedPipe(gHelper.Answers, nullptr, 0, nullptr, &ready, nullptr) &&
                ready > 0) {
                continue;
            }
            Stop();
            return Result::Crashed;
        }
    }
    Stop();
    return Result::Abandoned;
}

}  // namespace ParseGuard
