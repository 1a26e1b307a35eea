#pragma once

#include "audio/DeviceError.h"

#include <QString>

// The sound device's texts for a failed Open, worded from the device's fault codes. Each
// names the file and the cause, and reads well with or without the full stop the error box
// may append. Through Qt's translation, so a locale other than Russian reads them in English.
namespace DeviceErrors {

// The text for what the device or WaveFile reported.
QString Text(const DeviceFailure& failure);

// Also names the folder the file was looked for in and the six files the tuner plays.
QString Missing(const QString& fileName);
QString Folder(const QString& fileName);
QString Unreadable(const QString& fileName);
QString Empty(const QString& fileName);
QString NotWave(const QString& fileName);
QString Damaged(const QString& fileName);
QString Unsupported(const QString& fileName);
// Something other than a file: a named pipe, a socket, a device.
QString Pipe(const QString& fileName);
QString Socket(const QString& fileName);
QString Device(const QString& fileName);
// The file system did not finish opening or reading the file in time.
QString TooSlow(const QString& fileName);
// errorNumber is an errno value met while reading, 0 when the cause is not known.
QString ReadFailed(const QString& fileName, int errorNumber = 0);
// The text for an errno value that open() or a read gave: one of the above where one fits.
QString OpenFailed(const QString& fileName, int errorNumber);
QString CannotPlay(const QString& fileName);
QString NoServer(const QString& fileName);
QString NotAnswering(const QString& fileName);
QString NoOutput(const QString& fileName);
QString ServerRefused(const QString& fileName);
QString NoSound(const QString& fileName);
QString CheckTooLong(const QString& fileName);
// No probe could be started, and a file is never parsed without one.
QString CheckUnavailable(const QString& fileName);
QString CheckMissing(const QString& fileName);
QString TooManyFiles(const QString& fileName);
QString OutOfMemory(const QString& fileName);
// A tone that stopped short while it played: the server ended it, or stopped answering.
QString CutOff(const QString& fileName);
QString Stalled(const QString& fileName);

}  // namespace DeviceErrors
