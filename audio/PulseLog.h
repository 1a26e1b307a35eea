#pragma once

#include <QLoggingCategory>

class PulseConnection;

Q_DECLARE_LOGGING_CATEGORY(lcSoundDevice)

// Logs that what failed, with libpulse's last error on the connection as the cause.
void LogPulseFailure(const PulseConnection& connection, const char* what);
