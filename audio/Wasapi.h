#pragma once

// What the WASAPI playback and capture devices share: COM pointers that release themselves,
// and the name the system mixer lists a stream under.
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

// The system mixer lists the client's session under the program's name.
void NameSession(IAudioClient& client);
