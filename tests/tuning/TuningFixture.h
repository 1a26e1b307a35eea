#pragma once

#include "tests/playback/TunerFixture.h"
#include "ui/TuningMenu.h"

#include <QAction>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// The window over the scripted device, in virtual time, with a fresh cache folder and empty
// settings. The scripted device opens any file that exists on disk (as the real one would)
// besides the six bare names.
class TuningFixture : public TunerFixture {
public:
    TuningFixture();
    ~TuningFixture() override;

    TuningMenu& Menu() const { return *Form->Tunings; }
    // The item whose text starts with text, in the menu or one of its submenus.
    QAction* Item(const QString& text) const;
    // Triggers it as a click in the menu does, then runs the event loop until the tones
    // are ready (10 s at most).
    void Choose(const QString& text);
    void WaitUntilReady();
    // Lets the scripted device open the six files of folder.
    void KnowFolder(const QString& folder);

    static const QString DropD;  // its item's text
    QString CacheHome() const { return FCache.path(); }

private:
    QTemporaryDir FCache;
};

// A folder holding the six files, written by the tone tool's library at A4 = 440 Hz.
QString WriteOwnTones(const QTemporaryDir& dir, const Pitch::Tuning& notes);
Pitch::Tuning Notes(const char* name);
