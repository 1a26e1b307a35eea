#pragma once

#include "audio/TSoundDevice.h"

#include <QString>

#include <memory>

// The sound device of the real program: decodes with libsndfile and plays through the
// PulseAudio protocol (PulseAudio or PipeWire). Connects on the first Open, not before, and
// again on an Open after the server has gone or stopped answering. Close never refuses and
// never waits: the server ends the stream as soon as it reads the request. Once a tone
// plays, a corked stream for the next one is set up ahead.
// server is a sound server address as PULSE_SERVER takes it; empty means the default
// that the environment gives.
std::unique_ptr<TSoundDevice> MakePulseSoundDevice(const QString& server = QString());
