/*
 * Gives each tuning test a cache folder of its own and empty settings, and works the window's menu
 * for it. Choose refreshes the menu, finds the item by the start of its text, triggers it and runs
 * the event loop until the menu is no longer busy. Settings are cleared before and after a test,
 * so nothing carries over.
 */
#include "tests/tuning/TuningFixture.h"
#include "audio/SndfileWaveEncoder.h"
#include "ui/texts/ToneErrors.h"

#include "ui/ToneChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>

const QString TuningFixture::DropD = QStringLiteral("Drop D — D A D G B E");

TuningFixture::TuningFixture() {
    qputenv("XDG_CACHE_HOME", QFile::encodeName(FCache.path()));
    QSettings().clear();
}

TuningFixture::~TuningFixture() {
    QSettings().clear();
}

QAction* TuningFixture::Item(const QString& text) const {
    QList<QMenu*> menus{Menu().Menu()};
    while (!menus.isEmpty()) {
        QMenu* menu = menus.takeFirst();
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                // Submenus wait in the queue, so a match in the menu itself is found before one
                // deeper down.
                menus << action->menu();
            } else if (action->text().startsWith(text)) {
                return action;
            }
        }
    }
    ADD_FAILURE() << "no item " << text.toStdString();
    // Callers use the result at once, so a failed search gives them an action that does nothing,
    // not a null pointer.
    static QAction none;
    return &none;
}

void TuningFixture::Choose(const QString& text) {
    Menu().Menu()->aboutToShow();
    Item(text)->trigger();
    WaitUntilReady();
}

void TuningFixture::WaitUntilReady() {
    QElapsedTimer clock;
    clock.start();
    while (Menu().Busy() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_FALSE(Menu().Busy()) << "the tones were not made within 10 s";
}

void TuningFixture::KnowFolder(const QString& folder) {
    for (const QString& name : ToneFileNames()) {
        Device->Files[QDir(folder).filePath(name)] = ToneMs;
    }
}

QString WriteOwnTones(const QTemporaryDir& dir, const Pitch::Tuning& notes) {
    ToneSet set = MakeToneSet(notes, 440.0);
    set.LengthSeconds = 0.5;
    EXPECT_EQ(
        ToneErrors::Text(WriteToneSet(SndfileWaveEncoder(), dir.path().toStdString(), set, false))
            .toStdString(),
        "");
    return dir.path();
}

Pitch::Tuning Notes(const char* name) {
    // The name must be one that FindTuning knows, as its result is dereferenced directly.
    return *Pitch::FindTuning(name);
}
