#pragma once

#include "core/Pitch.h"
#include "platform/ToneSet.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// Where the six tones come from, as the user chose in the window's menu.
//
// Standard: nothing chosen, or standard tuning at A4 = 440 Hz. The player opens the bare
//   names in the working folder, as the program always has.
// Tuning: any other six notes or A4. The tones are made with the tone tool's synthesis into
//   a cache folder of the user's, one folder per tuning and A4.
// Folder: a folder of the user's own that holds all six files.
struct ToneChoice {
    enum class TSource { Standard, Tuning, Folder };

    TSource Source = TSource::Standard;
    Pitch::Tuning Notes = StandardNotes();  // string 6 first; also kept with Folder
    double A4Hz = 440.0;
    QString Folder;  // Folder only
    // The six notes as the user wrote them ("H3", "Bb3"), string 6 first; empty for the
    // notes' usual names.
    QStringList Spelling;

    static Pitch::Tuning StandardNotes();
    // Standard when the notes are standard and A4 is 440 Hz, else Tuning.
    static ToneChoice Tuned(const Pitch::Tuning& notes, double a4Hz,
                            const QStringList& spelling = {});
    static ToneChoice OwnFolder(const QString& folder);

    // The same tones; how the notes are spelt is not compared.
    bool operator==(const ToneChoice& other) const {
        return Source == other.Source && Notes == other.Notes && A4Hz == other.A4Hz &&
               Folder == other.Folder;
    }
};

// Six notes as the own-tuning dialog takes and gives them: the pitches, string 6 first, and
// the user's spelling of each (empty for their usual names).
struct OwnNotes {
    Pitch::Tuning Notes{};
    QStringList Spelling;
};

// A note as the user typed it, tidied for showing back: no spaces around, the letter in
// capitals, the rest as typed ("h3" is "H3", "bb3" is "Bb3"). Nothing when it is no note.
std::optional<QString> SpellNote(const QString& text);

// Empty when the tone tool accepts these notes at this A4, else its reason in Russian.
QString CheckTuning(const Pitch::Tuning& notes, double a4Hz);

// The six bare file names, string 1 first.
QStringList ToneFileNames();
// Those of the six that folder lacks as readable files.
QStringList MissingToneFiles(const QString& folder);

// $XDG_CACHE_HOME/guitar-tuner, and the folder in it for one tuning and A4.
QString ToneCacheRoot();
QString ToneCacheFolder(const Pitch::Tuning& notes, double a4Hz);

// What the tone tool would write for these notes and A4.
ToneSet MakeToneSet(const Pitch::Tuning& notes, double a4Hz);

// Whether folder holds all six files of set complete: each opens as wave audio with the
// set's rate, one channel and the set's full number of frames. Each file is checked as the
// player checks one (regular files only, their structure first, parsed in the probe process
// before libsndfile parses it here), all six within ToneCheckWaitMs; a file not done by
// then, or by the time *cancel is set, counts as not complete.
inline constexpr int ToneCheckWaitMs = 2000;
bool ToneSetComplete(const QString& folder, const ToneSet& set,
                     const std::atomic<bool>* cancel = nullptr);

// Makes sure folder, one of the program's own cache, holds set complete: a complete set is
// used as it is, without being written again; otherwise the folder is made and the six
// files written all or none, replacing whatever of those names lies there.
// Returns an empty string when the set is ready, else a Russian message. Safe to call
// from any thread; once *cancel is set, the files are no longer read.
QString MakeToneSetIn(const QString& folder, const ToneSet& set,
                      const std::atomic<bool>* cancel = nullptr);

// "D2", "F#3": the note names of a tuning, string 6 first.
QStringList NoteNames(const Pitch::Tuning& notes);
// The same as a player reads them: a named tuning in its own spelling ("Eb2 Ab2 …"),
// other notes as NoteNames.
QStringList SpelledNotes(const Pitch::Tuning& notes);
// A choice's notes as the user wrote them, else as SpelledNotes.
QStringList SpelledNotes(const ToneChoice& choice);
