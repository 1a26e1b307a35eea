/*
 * Logs a failed libpulse call with the context's last error, so call it before another call
 * replaces that error.
 */
#include "audio/PulseLog.h"

#include "audio/PulseConnection.h"

#include <pulse/error.h>

Q_LOGGING_CATEGORY(lcSoundDevice, "tuner.sound.device")

void LogPulseFailure(const PulseConnection& connection, const char* what) {
    qCWarning(lcSoundDevice) << what
                             << "failed:" << pa_strerror(pa_context_errno(connection.Context()));
}
