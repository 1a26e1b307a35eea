// Time from choosing a tuning in the window's menu to its six tones being ready for the
// next string, with an empty cache and with the tones already made; beside it the tone
// tool (guitar-tuner-tones) writing the same six files into an empty folder, started as a user
// would from a shell. Rounds are interleaved, so both columns see the same machine.

#include "tests/support/ScriptedSoundDevice.h"
#include "ui/TForm1.h"
#include "ui/ToneChoice.h"
#include "ui/TuningMenu.h"
#include "ui/components/TApplication.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QAction* DropDItem(TuningMenu& menu) {
    for (QAction* top : menu.Menu()->actions()) {
        if (top->menu()) {
            for (QAction* item : top->menu()->actions()) {
                if (item->text().startsWith(QStringLiteral("Drop D"))) {
                    return item;
                }
            }
        }
    }
    return nullptr;
}

// Ms from the item's trigger to the window playing the new tones.
double ChooseDropD(TuningMenu& menu) {
    QElapsedTimer clock;
    clock.start();
    DropDItem(menu)->trigger();
    while (menu.Busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double RunTonegen(const QString& folder) {
    QElapsedTimer clock;
    clock.start();
    const int code = QProcess::execute(
        QStringLiteral(TONEGEN_PATH),
        {QStringLiteral("--tuning"), QStringLiteral("drop-d"), QStringLiteral("--output"), folder});
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return code == 0 ? ms : -1;
}

struct Figures {
    std::vector<double> Ms;
    void Add(double ms) { Ms.push_back(ms); }
    double Median() {
        std::sort(Ms.begin(), Ms.end());
        return Ms.empty() ? 0 : Ms[Ms.size() / 2];
    }
    double Worst() { return Ms.empty() ? 0 : *std::max_element(Ms.begin(), Ms.end()); }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    TApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tuning-bench"));

    constexpr int Rounds = 9;
    Figures fresh, cached, tool;
    for (int round = 0; round < Rounds; ++round) {
        QDir(ToneCacheRoot()).removeRecursively();
        {
            TForm1 form(std::make_unique<ScriptedSoundDevice>());
            if (DropDItem(*form.Tunings) == nullptr) {
                std::fprintf(stderr, "no Drop D item\n");
                return 1;
            }
            fresh.Add(ChooseDropD(*form.Tunings));
            form.Tunings->Choose(ToneChoice{});
            cached.Add(ChooseDropD(*form.Tunings));
            if (form.Tunings->ToneFolder() != ToneCacheFolder(*Pitch::FindTuning("drop-d"), 440)) {
                std::fprintf(stderr, "the tones were not taken up\n");
                return 1;
            }
        }
        QTemporaryDir out;
        const double ms = RunTonegen(out.path());
        if (ms < 0) {
            std::fprintf(stderr, "tonegen failed\n");
            return 1;
        }
        tool.Add(ms);
    }
    std::printf("Drop D, six tones of 4 s at 48 kHz, %d interleaved rounds\n\n", Rounds);
    std::printf("| Measure | median | worst |\n|---|---|---|\n");
    std::printf("| Menu choice to tones ready, empty cache | %.0f ms | %.0f ms |\n", fresh.Median(),
                fresh.Worst());
    std::printf("| Menu choice to tones ready, already made | %.1f ms | %.1f ms |\n",
                cached.Median(), cached.Worst());
    std::printf(
        "| guitar-tuner-tones --tuning drop-d into an empty folder (baseline) | %.0f ms | "
        "%.0f ms |\n",
        tool.Median(), tool.Worst());
    return 0;
}
