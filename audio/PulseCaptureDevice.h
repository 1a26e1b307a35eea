#pragma once

#include "audio/TCaptureDevice.h"

#include <QString>

#include <memory>

// The capture device of the real program: records through the PulseAudio protocol
// (PulseAudio or PipeWire) in 48 kHz mono float, and runs the pitch engine in libpulse's
// own thread as each fragment arrives. Connects on Start, disconnects on Stop, so that a
// window that does not listen holds no connection and wakes no thread.
// server is a sound server address as PULSE_SERVER takes it; empty means the default.
std::unique_ptr<TCaptureDevice> MakePulseCaptureDevice(const QString& server = QString());
