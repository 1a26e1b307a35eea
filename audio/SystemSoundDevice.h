#pragma once

#include "audio/TCaptureDevice.h"
#include "audio/TSoundDevice.h"

#include <memory>

// The devices that play and record through the system's sound: the PulseAudio protocol on
// Linux (PulseSoundDevice, PulseCaptureDevice), WASAPI on Windows (WasapiSoundDevice,
// WindowsCaptureDevice).
std::unique_ptr<TSoundDevice> MakeSystemSoundDevice();
std::unique_ptr<TCaptureDevice> MakeSystemCaptureDevice();
