#pragma once

#include <QString>

// The sound device's texts for a failed Open. Each names the file and the cause, and reads
// well with or without the full stop the error box may append.
namespace DeviceErrors {

QString Missing(const QString& fileName);
QString Folder(const QString& fileName);
QString Unreadable(const QString& fileName);
QString Empty(const QString& fileName);
QString NotWave(const QString& fileName);
QString Damaged(const QString& fileName);
QString Unsupported(const QString& fileName);
// errorNumber is an errno value, 0 when the cause is not known.
QString ReadFailed(const QString& fileName, int errorNumber = 0);
QString CannotPlay(const QString& fileName);
QString NoServer(const QString& fileName);
QString NotAnswering(const QString& fileName);
QString NoOutput(const QString& fileName);
QString ServerRefused(const QString& fileName);

}  // namespace DeviceErrors
