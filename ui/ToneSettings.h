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
