// The Windows capture device (WASAPI) under Wine, whose WASAPI goes through its PulseAudio
// driver: the Windows build's capture_probe.exe against a private PulseAudio server whose
// default source is a null sink's monitor, fed with string tones by paplay. Runs when
// TUNER_WINDOWS_BUILD names the Windows build folder (tools/test.sh sets it after
// tools/build-windows.sh); skipped otherwise.

#include "Material.h"
#include "Notes.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/support/sound/PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) {
        fields.push_back(field);
    }
    return fields;
}

// What the probe printed so far, line by line, each split at its tabs.
std::vector<std::vector<std::string>> Printed(const std::string& path) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Fields(line));
    }
    return lines;
}

std::vector<std::vector<std::string>> Kind(const std::vector<std::vector<std::string>>& lines,
                                           const std::string& kind) {
    std::vector<std::vector<std::string>> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const auto& l) { return !l.empty() && l[0] == kind; });
    return found;
}

std::string Describe(const std::vector<std::vector<std::string>>& lines) {
    std::string text;
    for (const auto& l : lines) {
        if (l.empty() || l[0] == "reading") {
            continue;
        }
        for (const auto& f : l) {
            text += f + " ";
        }
        text += "\n";
    }
    return text;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class CaptureUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("TUNER_WINDOWS_BUILD");
        if (build == nullptr || *build == '\0') {
            GTEST_SKIP() << "TUNER_WINDOWS_BUILD names no Windows build";
        }
        Build = build;
        ASSERT_TRUE(std::ifstream(Build + "/tests/windows/capture_probe.exe").good())
            << "no capture probe in " << Build;
        ASSERT_TRUE(Server.Running());
    }

    // The source the tones go to: a null sink of the rate and channels asked for, the
    // server's default source its monitor.
    void MakeStrings(int rate, int channels) {
        ASSERT_TRUE(
            Pactl("load-module module-null-sink sink_name=strings "
                  "sink_properties=device.description=Струны rate=" +
                  std::to_string(rate) + " channels=" + std::to_string(channels)));
        ASSERT_TRUE(Pactl("set-default-source strings.monitor"));
    }

    bool Pactl(const std::string& args) {
        const std::string command =
            Server.Pactl() + args + " >>" + Server.Folder() + "/pactl.log 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // The probe under Wine with this server as the Windows machine's sound system.
    std::unique_ptr<ChildProcess> Probe(const std::vector<std::string>& args,
                                        const std::string& log) {
        std::vector<std::string> argv{Build + "/wine-run.sh",
                                      Build + "/tests/windows/capture_probe.exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess::Options options;
        options.Env = Server.ClientEnv();
        // Wine turns the server's UTF-8 descriptions into Windows text by the Unix locale's
        // character set: UTF-8, whichever locales the machine has.
        options.Env.push_back("LC_ALL=C.UTF-8");
        options.Unset = {"DISPLAY"};
        options.Log = log;
        return std::make_unique<ChildProcess>(argv, options);
    }

    std::vector<std::vector<std::string>> Run(const std::vector<std::string>& args) {
        const std::string log = Server.Folder() + "/probe.log";
        std::remove(log.c_str());
        auto probe = Probe(args, log);
        EXPECT_EQ(probe->Wait(60s), std::optional<int>(0));
        return Printed(log);
    }

    // A steady string tone into the strings sink; paplay ends with it.
    void Play(double hz, double seconds) {
        material::String string;
        string.F1Hz = hz;
        ASSERT_TRUE(
            Server.PlayInto("strings", material::Render(string, 48000, seconds, 0.0, 5), 48000));
    }

    static PrivateSoundServer::Options PulseAudio() {
        PrivateSoundServer::Options options;
        options.Server = PrivateSoundServer::Kind::PulseAudio;
        return options;
    }

    std::string Build;
    PrivateSoundServer Server{PulseAudio()};
};

TEST_F(CaptureUnderWine, ListsTheMonitorByItsDescription) {
    MakeStrings(48000, 1);
    const auto lines = Run({"sources"});
    const auto sources = Kind(lines, "source");
    ASSERT_EQ(Kind(lines, "error"), (std::vector<std::vector<std::string>>{{"error", "None"}}))
        << Describe(lines);
    const auto monitor = std::find_if(sources.begin(), sources.end(), [](const auto& s) {
        return s.size() == 3 && s[2].find("Струны") != std::string::npos;
    });
    ASSERT_NE(monitor, sources.end()) << Describe(lines);
    // Endpoint ids, as Start takes them.
    for (const auto& s : sources) {
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(s[1].rfind("{0.0.1.", 0), 0u) << s[1];
    }
    // The monitor by its id is recorded, and named so.
    const auto listened = Run({"listen", (*monitor)[1], "0.5"});
    EXPECT_EQ(Kind(listened, "source"), (std::vector<std::vector<std::string>>{*monitor}))
        << Describe(listened);
}

struct ToneCase {
    const char* Name;
    double StringHz;
    double Cents;  // the tone's offset from the string
    int Rate;      // the source's, which Windows records at
    int Channels;
};

class HeardUnderWine : public CaptureUnderWine, public ::testing::WithParamInterface<ToneCase> {};

// The readings settle on the tone played, at the source's rate and channels as they are.
TEST_P(HeardUnderWine, ReadingsSettleOnTheTonePlayed) {
    const ToneCase c = GetParam();
    MakeStrings(c.Rate, c.Channels);
    const std::string log = Server.Folder() + "/probe.log";
    auto probe = Probe({"listen", "-", "4"}, log);
    ASSERT_TRUE(WaitUntil([&] { return !Kind(Printed(log), "start").empty(); }, 30s))
        << "the probe never started: " << Describe(Printed(log));
    const auto start = Kind(Printed(log), "start")[0];
    ASSERT_EQ(start[1], "None");
    EXPECT_LT(std::stoi(start[2]), 1500) << "ms to start";
    const double hz = c.StringHz * std::exp2(c.Cents / 1200);
    Play(hz, 2.0);
    ASSERT_EQ(probe->Wait(30s), std::optional<int>(0));

    const auto lines = Printed(log);
    EXPECT_TRUE(Kind(lines, "event").empty()) << Describe(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (std::vector<std::string>{"stopped", "None"})) << Describe(lines);
    std::vector<double> cents;
    double last = -1.0;
    for (const auto& r : Kind(lines, "reading")) {
        ASSERT_EQ(r.size(), 3u);
        const double seconds = std::stod(r[1]);
        EXPECT_GT(seconds, last);
        last = seconds;
        const double f = std::stod(r[2]);
        if (std::isfinite(f)) {
            cents.push_back(pitch::CentsFrom(f, c.StringHz));
        }
    }
    // About 23 readings a second over the tone's 2 s, past the first few of its onset.
    ASSERT_GT(cents.size(), 30u);
    cents.erase(cents.begin(), cents.begin() + 4);
    const auto near = std::count_if(cents.begin(), cents.end(),
                                    [&](double x) { return std::abs(x - c.Cents) <= 0.5; });
    EXPECT_GE(near, static_cast<long>(cents.size() * 9 / 10))
        << near << " of " << cents.size() << " within 0.5 cent of " << c.Cents;
    std::sort(cents.begin(), cents.end());
    EXPECT_NEAR(cents[cents.size() / 2], c.Cents, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Tones, HeardUnderWine,
                         ::testing::Values(ToneCase{"A2Flat7Mono48k", 110.0, -7.0, 48000, 1},
                                           ToneCase{"E2Sharp12Stereo44k", 82.41, 12.0, 44100, 2},
                                           ToneCase{"E4Sharp3Stereo96k", 329.63, 3.0, 96000, 2}),
                         [](const ::testing::TestParamInfo<ToneCase>& tone) {
                             return std::string(tone.param.Name);
                         });

// Names that are no endpoint: the source is not there.
TEST_F(CaptureUnderWine, ASourceNotThereIsGone) {
    MakeStrings(48000, 1);
    for (const char* name :
         {"{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}", "strings.monitor"}) {
        const auto lines = Run({"listen", name, "0.2"});
        const auto start = Kind(lines, "start");
        ASSERT_EQ(start.size(), 1u) << name << "\n" << Describe(lines);
        EXPECT_EQ(start[0][1], "SourceGone") << name;
        EXPECT_LT(std::stoi(start[0][2]), 1500) << name;
    }
}

// The server killed while recording: one Failed, and the endpoint gone (Wine invalidates
// the stream; Windows' own audio service stopping would say the server went).
TEST_F(CaptureUnderWine, TheServerKilledEndsTheRecordingOnce) {
    MakeStrings(48000, 1);
    const std::string log = Server.Folder() + "/probe.log";
    auto probe = Probe({"listen", "-", "3"}, log);
    ASSERT_TRUE(WaitUntil([&] { return Kind(Printed(log), "reading").size() >= 5; }, 30s))
        << Describe(Printed(log));
    Server.Kill();
    ASSERT_EQ(probe->Wait(30s), std::optional<int>(0));
    const auto lines = Printed(log);
    const auto events = Kind(lines, "event");
    ASSERT_EQ(events.size(), 1u) << Describe(lines);
    EXPECT_EQ(events[0][1], "Failed");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (std::vector<std::string>{"stopped", "SourceGone"})) << Describe(lines);
}

}  // namespace
