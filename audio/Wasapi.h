#pragma once

// What the WASAPI playback and capture devices share: COM pointers that release themselves,
// their threads' COM and scheduling, and the name the system mixer lists a stream under.
#include <audioclient.h>
#include <windows.h>

template <class T>
struct ComPtr {
    T* P = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { Reset(); }
    T** Out() { return &P; }
    void** Void() { return reinterpret_cast<void**>(&P); }
    void Reset() {
        if (P != nullptr) {
            P->Release();
            P = nullptr;
        }
    }
    T* operator->() const { return P; }
    explicit operator bool() const { return P != nullptr; }
};

// For a thread's life: COM, with the multithreaded model the audio calls want.
struct ComScope {
    bool Initialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ComScope() = default;
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (Initialised) {
            ::CoUninitialize();
        }
    }
};

// For a thread's life: the system's scheduling for audio threads (MMCSS), so that a busy
// machine does not starve the sound.
class AudioThreadPriority {
public:
    AudioThreadPriority();
    AudioThreadPriority(const AudioThreadPriority&) = delete;
    AudioThreadPriority& operator=(const AudioThreadPriority&) = delete;
    ~AudioThreadPriority();

private:
    HANDLE FTask = nullptr;
};

// The system mixer lists the client's session under the program's name.
void NameSession(IAudioClient& client);
