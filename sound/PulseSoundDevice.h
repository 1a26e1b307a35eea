#pragma once

#include "components/TSoundDevice.h"

#include <QString>

#include <memory>

// The sound device of the real program: decodes with libsndfile and plays through the
// PulseAudio protocol (PulseAudio or PipeWire). Connects on the first Open, not before, and
// again on an Open after the server has gone. Close never refuses: a server that does not
// confirm within a quarter of a second ends the stream once it answers again, and the next
// Open connects afresh.
// server is a sound server address as PULSE_SERVER takes it; empty means the default
// that the environment gives.
std::unique_ptr<TSoundDevice> MakePulseSoundDevice(const QString& server = QString());
