// A working folder on a file system whose stat takes seconds (a hung network share), made by
// the preloaded SlowStat: a press, a menu opening and the start with a kept folder do not
// hold the window's thread, and the window says once that the folder does not answer.
#include "tests/tuning/TuningFixture.h"
#include "ui/ToneChoice.h"
#include "ui/ToneSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <functional>

namespace {

using SetSlow = void (*)(const char*, int);

class SlowFolder : public TuningFixture {
protected:
    SlowFolder() {
        Before = QDir::currentPath();
        Slow = reinterpret_cast<SetSlow>(::dlsym(RTLD_DEFAULT, "SlowStatSet"));
        EXPECT_NE(Slow, nullptr) << "run with SlowStat preloaded";
        EXPECT_TRUE(QDir::setCurrent(Working.path()));
    }
    ~SlowFolder() override {
        if (Slow) {
            Slow("", 0);
        }
        QDir::setCurrent(Before);
    }
    // How long call held the window's thread, the folder's stat taking 3 s.
    qint64 HeldFor(const std::function<void()>& call) {
        Slow(QFile::encodeName(Working.path()).constData(), 3000);
        QElapsedTimer took;
        took.start();
        call();
        return took.elapsed();
    }
    void LoopFor(int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    QTemporaryDir Working;
    QString Before;
    SetSlow Slow = nullptr;
};

TEST_F(SlowFolder, APressDoesNotWaitForTheFolder) {
    ASSERT_NE(Slow, nullptr);
    EXPECT_LT(HeldFor([&] { ClickString(1); }), 50);
}

TEST_F(SlowFolder, OpeningTheMenuDoesNotWaitForTheFolder) {
    ASSERT_NE(Slow, nullptr);
    EXPECT_LT(HeldFor([&] { Menu().Menu()->aboutToShow(); }), 50);
}

TEST_F(SlowFolder, TheStartWithAKeptFolderDoesNotWaitAndSaysOnceItDoesNotAnswer) {
    ASSERT_NE(Slow, nullptr);
    {
        QSettings settings;
        SaveToneChoice(settings, ToneChoice::OwnFolder(Working.path()));
    }
    const qint64 held = HeldFor([&] {
        Menu().RestoreAtStart();
        LoopFor(10);
    });
    EXPECT_LT(held, 50);
    LoopFor(static_cast<int>(TuningMenu::LookPatience.count()) + 300);
    ASSERT_EQ(Errors.size(), 1) << Errors.join(" | ").toStdString();
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("не отвечает"))) << Errors[0].toStdString();
    {
        QSettings settings;
        SaveToneChoice(settings, ToneChoice{});
    }
}

}  // namespace
