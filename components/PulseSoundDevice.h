#pragma once

#include "TSoundDevice.h"

#include <QString>

#include <memory>

// The sound device of the real program: decodes with libsndfile and plays through the
// PulseAudio protocol (PulseAudio or PipeWire). Connects on the first Open, not before.
// server is a sound server address as PULSE_SERVER takes it; empty means the default
// that the environment gives.
std::unique_ptr<TSoundDevice> MakePulseSoundDevice(const QString& server = QString());
