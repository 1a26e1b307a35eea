#pragma once

#include "ui/ToneChoice.h"

#include <QString>

class QSettings;

// The tone choice kept in the user's settings, restored at the next start.

// Standard removes what was kept, so nothing chosen reads back as nothing chosen.
void SaveToneChoice(QSettings& settings, const ToneChoice& choice);

struct TLoadedChoice {
    ToneChoice Choice;  // Standard when nothing was kept or what was kept no longer works
    QString Problem;    // empty, or why what was kept cannot be used, in Russian
};
TLoadedChoice LoadToneChoice(QSettings& settings);

// The user's settings file where QSettings keeps it, found without opening it.
QString SettingsFilePath();
// Why QSettings must not open the settings files, in Russian; empty when each is missing or a
// regular file. A named pipe in a file's place would hold QSettings in open() for ever; a
// socket, a device or a folder holds no settings. Looks at each without opening it.
QString SettingsFilesProblem();
// Whether the program opens its settings: until a start finds such a problem, after which
// nothing is read or kept for the rest of the run.
bool SettingsUsable();
void SetSettingsUsable(bool usable);
