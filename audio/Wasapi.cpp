/*
 * Names a client's mixer session and registers the calling thread for audio scheduling; both are
 * best effort, so a failure goes unreported.
 */
#include "audio/Wasapi.h"

#include "core/ProgramInfo.h"

#include <QString>

#include <audiopolicy.h>
#include <avrt.h>

#include <string>

void NameSession(IAudioClient& client) {
    ComPtr<IAudioSessionControl> session;
    if (SUCCEEDED(client.GetService(__uuidof(IAudioSessionControl), session.Void()))) {
        const std::wstring name = QString::fromUtf8(ProgramInfo::Title).toStdWString();
        session->SetDisplayName(name.c_str(), nullptr);
    }
}

AudioThreadPriority::AudioThreadPriority() {
    DWORD index = 0;
    FTask = ::AvSetMmThreadCharacteristicsW(L"Audio", &index);
}

AudioThreadPriority::~AudioThreadPriority() {
    // Null if registration failed; otherwise the revert must run on the same thread that
    // registered.
    if (FTask != nullptr) {
        ::AvRevertMmThreadCharacteristics(FTask);
    }
}
