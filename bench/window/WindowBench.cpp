// How long the window's thread goes without answering when a string is pressed, measured
// from outside it: a thread of its own posts a ping to the window's event loop every
// millisecond and notes how late each is answered. The window is the real one over the real
// sound device and a private sound server; a good tone is the baseline, measured in the same
// run, interleaved with a file whose reads hang (a link-time seam) and a frozen server.
// Prints one Markdown table; asserts nothing.

#include "audio/PulseCaptureDevice.h"
#include "audio/PulseSoundDevice.h"
#include "tests/audio/FileSeams.h"
#include "tests/player/ToneFile.h"
#include "tests/support/sound/PrivateSoundServer.h"
#include "ui/Listening.h"
#include "ui/TForm1.h"
#include "ui/ToneSettings.h"
#include "ui/TuningMenu.h"
#include "ui/components/TApplication.h"
#include "ui/components/TTuneMeter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMetaObject>
#include <QSettings>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Pings the event loop from another thread; the longest wait for an answer is how long the
// thread was blocked.
class Pinger {
public:
    Pinger()
        : FThread([this] {
              while (!FStop) {
                  const Clock::time_point sent = Clock::now();
                  {
                      std::lock_guard lock(FMutex);
                      ++FOut;
                  }
                  QMetaObject::invokeMethod(
                      qApp,
                      [this, sent] {
                          const double ms =
                              std::chrono::duration<double, std::milli>(Clock::now() - sent)
                                  .count();
                          std::lock_guard lock(FMutex);
                          FLongest = std::max(FLongest, ms);
                          --FOut;
                      },
                      Qt::QueuedConnection);
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~Pinger() {
        FStop = true;
        FThread.join();
        // Answers still queued may run only while the pinger exists.
        while (true) {
            {
                std::lock_guard lock(FMutex);
                if (FOut == 0) {
                    break;
                }
            }
            QCoreApplication::processEvents();
        }
    }
    void Reset() {
        std::lock_guard lock(FMutex);
        FLongest = 0;
    }
    double Longest() {
        std::lock_guard lock(FMutex);
        return FLongest;
    }

private:
    std::mutex FMutex;
    double FLongest = 0;
    int FOut = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

void Loop(std::chrono::milliseconds span) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Case {
    const char* Name;
    std::function<void()> Before;  // just before the press
    std::function<void()> After;   // once the figure is taken
    bool Fresh = false;            // the press is the new window's first
    std::function<void()> Press;   // instead of a press of string 1 (a right click, say)
};

// Listening with the sound server answering (the baseline) and frozen, interleaved: how long
// the window's thread does not answer for Ctrl+L and for opening the sources submenu, and
// how long a frozen server's last reading stays up before the panel says so.
void MeasureListening(TForm1& form, PrivateSoundServer& server, Pinger& pinger) {
    Listening& listen = *form.Listen;
    const QString address = QString::fromStdString(server.Address());
    listen.MakeDevice = [address] { return MakePulseCaptureDevice(address); };
    const auto off = [&] {
        if (listen.Item()->isChecked()) {
            listen.Item()->trigger();
        }
        Loop(300ms);
    };
    struct ListenCase {
        const char* Name;
        bool Frozen;
        std::function<void()> Act;
    };
    const std::vector<ListenCase> cases = {
        {"Ctrl+L, the server answering (baseline)", false, [&] { listen.Item()->trigger(); }},
        {"Ctrl+L, the server frozen", true, [&] { listen.Item()->trigger(); }},
        {"opening «Вход для слушания», the server answering (baseline)", false,
         [&] { emit listen.SourceMenu()->aboutToShow(); }},
        {"opening «Вход для слушания», the server frozen", true,
         [&] { emit listen.SourceMenu()->aboutToShow(); }},
    };
    constexpr int Rounds = 5;
    constexpr auto NoWordLimit = 6s;
    std::vector<std::vector<double>> longest(cases.size());
    std::vector<double> untilSaid;
    int neverSaid = 0;
    for (int round = 0; round < Rounds; ++round) {
        for (std::size_t c = 0; c < cases.size(); ++c) {
            if (cases[c].Frozen) {
                server.Freeze();
            }
            Loop(20ms);
            pinger.Reset();
            cases[c].Act();
            Loop(2500ms);  // past every deadline of the device
            longest[c].push_back(pinger.Longest());
            if (cases[c].Frozen) {
                server.Thaw();
            }
            off();
        }
        // Listening (to the sink's silent monitor), then the server frozen: until the panel
        // says so instead of the last reading.
        listen.Item()->trigger();
        QElapsedTimer waited;
        waited.start();
        while (!listen.On() && waited.elapsed() < 5000) {
            Loop(10ms);
        }
        Loop(3000ms);  // past a late first sound
        server.Freeze();
        waited.restart();
        while (listen.Meter() && listen.Meter()->Face().Note != "Вход не отвечает" &&
               waited.elapsed() < NoWordLimit.count() * 1000) {
            Loop(10ms);
        }
        if (listen.Meter() && listen.Meter()->Face().Note == "Вход не отвечает") {
            untilSaid.push_back(static_cast<double>(waited.elapsed()));
        } else {
            ++neverSaid;
        }
        server.Thaw();
        off();
    }
    std::printf(
        "\n| Listening, %d rounds | Longest the window's thread did not answer, median / worst "
        "|\n|---|---|\n",
        Rounds);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::printf("| %s | %.1f / %.1f ms |\n", cases[c].Name, Median(longest[c]),
                    *std::max_element(longest[c].begin(), longest[c].end()));
    }
    if (untilSaid.empty()) {
        std::printf(
            "\nListening, the server frozen: the panel never said so within %lld s "
            "(%d rounds)\n",
            static_cast<long long>(NoWordLimit.count()), neverSaid);
    } else {
        std::printf(
            "\nListening, the server frozen: the panel said so after %.0f ms median, "
            "%.0f worst; %d of %d rounds not within %lld s\n",
            Median(untilSaid), *std::max_element(untilSaid.begin(), untilSaid.end()), neverSaid,
            Rounds, static_cast<long long>(NoWordLimit.count()));
    }
}

// SlowStat (tests/support/slowstat), preloaded by run_window_bench: stat of the tones
// folder takes seconds, as on a hung network share. Absent, its rows are left out.
using SetSlow = void (*)(const char*, int);
SetSlow SlowStat() {
    return reinterpret_cast<SetSlow>(::dlsym(RTLD_DEFAULT, "SlowStatSet"));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of the bench's own, not the user's.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("guitar-tuner"));
    PrivateSoundServer server;
    const std::string folder = server.Folder() + "/tones";
    std::filesystem::create_directories(folder);
    for (const char* name : {"1st.wav", "2nd.wav", "3rd.wav", "4th.wav", "5th.wav", "6th.wav"}) {
        WriteTone(folder + "/" + name, {.Seconds = 1.0});
    }
    QDir::setCurrent(QString::fromStdString(folder));
    int errors = 0;
    app.SetErrorBox([&](const QString&, const QString&) { ++errors; });
    auto form =
        std::make_unique<TForm1>(MakePulseSoundDevice(QString::fromStdString(server.Address())));
    Pinger pinger;

    const SetSlow slow = SlowStat();
    const auto slowFolder = [&] {
        if (slow) {
            slow(folder.c_str(), 6000);
        }
    };
    const auto fastFolder = [&] {
        if (slow) {
            slow("", 0);
        }
    };
    std::vector<Case> cases = {
        {"a good tone (baseline)", [] {}, [] {}},
        {"a press while the last file's reads hang",
         [&] {
             FileSeams::StallReads();
             app.Dispatch(form->Button3->OnClick);
             FileSeams::WaitUntilAReadStalls(2s);
             FileSeams::LetNewReadsPass();
         },
         [] { FileSeams::ReleaseReads(); }},
        {"a file whose reads hang", [] { FileSeams::StallReads(); },
         [] { FileSeams::ReleaseReads(); }},
        {"a frozen sound server", [&] { server.Freeze(); }, [&] { server.Thaw(); }},
        {"a frozen sound server, the window's first tone", [&] { server.Freeze(); },
         [&] { server.Thaw(); }, true},
    };
    if (slow) {
        cases.push_back({"the folder's stat takes 6 s: a string press", slowFolder, fastFolder});
        cases.push_back({"the folder's stat takes 6 s: a right click (the menu opens)", slowFolder,
                         fastFolder, false, [&] { form->Tunings->Menu()->aboutToShow(); }});
        cases.push_back({"the folder's stat takes 6 s: the start with a kept folder",
                         [&] {
                             QSettings settings;
                             SaveToneChoice(settings,
                                            ToneChoice::OwnFolder(QString::fromStdString(folder)));
                             slowFolder();
                         },
                         [&] {
                             fastFolder();
                             QSettings settings;
                             SaveToneChoice(settings, ToneChoice{});
                         },
                         true, [&] { form->Tunings->RestoreAtStart(); }});
    }
    constexpr int Rounds = 6;
    std::vector<std::vector<double>> longest(cases.size());
    for (int round = 0; round < Rounds; ++round) {
        for (std::size_t c = 0; c < cases.size(); ++c) {
            if (cases[c].Fresh) {
                form = std::make_unique<TForm1>(
                    MakePulseSoundDevice(QString::fromStdString(server.Address())));
            } else {
                // A tone first, so that the server is reached and the device warm.
                app.Dispatch(form->Button2->OnClick);
                Loop(300ms);
            }
            cases[c].Before();
            Loop(20ms);
            pinger.Reset();
            if (cases[c].Press) {
                cases[c].Press();
            } else {
                app.Dispatch(form->Button1->OnClick);
            }
            Loop(2500ms);  // past every deadline of the open
            longest[c].push_back(pinger.Longest());
            cases[c].After();
            app.Dispatch(form->Button7->OnClick);  // a run, stopped: nothing left sounding
            app.Dispatch(form->Button7->OnClick);
            Loop(200ms);
        }
    }
    std::printf(
        "| Press of a string button, %d rounds | Longest the window's thread did not "
        "answer, median / worst |\n|---|---|\n",
        Rounds);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::printf("| %s | %.1f / %.1f ms |\n", cases[c].Name, Median(longest[c]),
                    *std::max_element(longest[c].begin(), longest[c].end()));
    }
    const int errorsBefore = errors;
    MeasureListening(*form, server, pinger);
    const int listeningErrors = errors - errorsBefore;
    form.reset();
    std::printf("\nError boxes: %d, of them %d while listening (sound server: %s)\n", errors,
                listeningErrors, PrivateSoundServer::NameOf(server.Server()));
    return 0;
}
