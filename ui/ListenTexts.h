#pragma once

#include "audio/TCaptureDevice.h"

#include <QString>

// The listening meter's texts, worded here from the figures and the capture's error codes.

// "−3,2 цента", "+1,0 цент", "−5,0 центов", "0,0 центов": a sign (U+2212 for minus), one
// decimal, and the noun as Russian takes it after that number; in English "−3.2 cents".
QString CentsText(double cents);
// "82,41 Гц".
QString FrequencyText(double hz);
// "6-я струна — E2".
QString TargetText(int string, const QString& note);
// What a screen reader says of the reading: "E2, на 3,2 цента ниже", "E2, в строю".
QString SpokenText(const QString& targetNote, double cents, bool inTune);

QString NotHeardText();      // "Не слышно"
QString ReferenceText();     // while the program's own tone sounds
QString SuspendedText();     // while the server holds the source still
QString NotAnsweringText();  // while no reading comes, the source not suspended
QString InTuneMark();
// In the sources submenu while the list is asked for.
QString LookingForSourcesText();

// One message for why listening could not start or stopped; source is the description of
// the source concerned, where there is one. Names and descriptions are quoted as one line of
// at most 40 printable characters, an ellipsis after, control characters as "?".
QString CaptureErrorText(TCaptureDevice::TError error, const QString& source);
// A remembered or chosen source that is not there: listening goes on from the default.
QString SourceFallbackText(const QString& gone, const QString& fallback);
