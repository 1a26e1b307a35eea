/*
 * Runs the tuner on a private session bus and reads its accessibility tree back through gdbus,
 * checking roles, names, descriptions and the gauge's value. SetUp brings things up in the order
 * they depend on each other: session bus, accessibility bus address, program, then the program's
 * bus name. Every query goes through Call, which runs one gdbus process and returns its printed
 * reply; the helpers above it cut values out of that text with regular expressions. The tests
 * mostly take one Walk of the tree and search the resulting list.
 */
#include "tests/e2e/rig/TunerStage.h"
#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// What a screen reader finds over at-spi: a session bus of the test's own, the desktop's
// accessibility bus started on it, and the installed Qt bridge of the running program,
// read with gdbus as any at-spi client reads it.
class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Stage.Problem(), "");
        const std::string bus = "unix:path=" + Stage.Folder() + "/session-bus";
        ChildProcess::Options quiet;
        quiet.Log = Stage.Folder() + "/dbus.log";
        // The accessibility bus it starts is named after the display: the stage's own.
        quiet.Env = Stage.ClientEnv();
        SessionBus = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus},
            quiet);
        // Call passes this to gdbus, so it has to be set before the first poll below.
        SessionEnv = "DBUS_SESSION_BUS_ADDRESS=" + bus;
        // The daemon needs a moment before it accepts connections, so a harmless GetId is repeated
        // until it gets an answer.
        ASSERT_TRUE(TunerStage::WaitUntil(
            [&] {
                return !Call({"--session", "-d", "org.freedesktop.DBus", "-o",
                              "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.GetId"})
                            .empty();
            },
            10s))
            << "no session bus";
        // The reply is a printed tuple such as ('unix:path=/x/bus',); the text between the quotes
        // is the address that later calls pass to -a.
        const std::string reply = Call({"--session", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus",
                                        "-m", "org.a11y.Bus.GetAddress"});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(reply, m, std::regex("'([^']+)'")))
            << "no accessibility bus: " << reply;
        A11yBus = m[1];
        // Without the ALWAYS_ON variable, Qt's bridge waits for the desktop to report that
        // assistive technology is enabled, which nothing does here.
        std::vector<std::string> env{SessionEnv, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
        env.insert(env.end(), ProgramEnv.begin(), ProgramEnv.end());
        ASSERT_TRUE(Stage.StartProgram({TUNER_PATH}, Stage.Folder(), env, ProgramTitle));
        ASSERT_TRUE(TunerStage::WaitUntil([&] { return !(App = FindApplication()).empty(); }, 15s))
            << "the program never appeared on the accessibility bus";
    }

    // One gdbus call; its reply, empty on failure.
    std::string Call(const std::vector<std::string>& args) {
        // Runs gdbus to its end, for at most 20 s, with its output going to a log that is read
        // back and deleted. A failed call yields an empty string whatever the log held, so callers
        // can't take its output for a reply.
        std::vector<std::string> argv{"gdbus", "call"};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess::Options options;
        // A file of its own per call: the log is appended to.
        options.Log = Stage.Folder() + "/gdbus-" + std::to_string(++Calls) + ".out";
        options.Env = {SessionEnv};
        ChildProcess gdbus(argv, options);
        const bool ok = gdbus.Wait(20s) == 0;
        std::stringstream text;
        text << std::ifstream(options.Log).rdbuf();
        std::filesystem::remove(options.Log);
        return ok ? text.str() : std::string();
    }

    // The first element of method is the full method name, the rest are its arguments, since they
    // follow -m directly. A11yBus and App must be set already.
    std::string OnApp(const std::string& path, const std::vector<std::string>& method) {
        std::vector<std::string> args{"-a", A11yBus, "-d", App, "-o", path, "-m"};
        args.insert(args.end(), method.begin(), method.end());
        return Call(args);
    }

    // gdbus prints a property as a variant: (<'Loop'>,) gives Loop and (<0.0>,) gives 0.0. Other
    // shapes come back as the raw reply, and a failed call as an empty string, the same as an
    // empty name.
    std::string Property(const std::string& path, const std::string& iface,
                         const std::string& name) {
        const std::string reply = OnApp(path, {"org.freedesktop.DBus.Properties.Get", iface, name});
        std::smatch m;
        if (std::regex_search(reply, m, std::regex("<'(.*)'>"))) {
            return m[1];
        }
        if (std::regex_search(reply, m, std::regex("<([-0-9.e]+)>"))) {
            return m[1];
        }
        return reply;
    }

    std::vector<std::string> Children(const std::string& path) {
        const std::string reply = OnApp(path, {"org.a11y.atspi.Accessible.GetChildren"});
        std::vector<std::string> paths;
        // Each child is printed as a pair of bus name and object path; only numbered paths match,
        // so the bus names are skipped. The regex is a named variable because the iterator keeps a
        // pointer to it.
        const std::regex child("'(/org/a11y/atspi/accessible/[0-9]+)'");
        for (auto it = std::sregex_iterator(reply.begin(), reply.end(), child);
             it != std::sregex_iterator(); ++it) {
            paths.push_back((*it)[1]);
        }
        return paths;
    }

    // The bus name whose root is the application named like the program.
    std::string FindApplication() {
        const std::string names =
            Call({"-a", A11yBus, "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus", "-m",
                  "org.freedesktop.DBus.ListNames"});
        // ListNames also returns well-known names; only unique ones, such as ':1.4', begin with a
        // colon.
        const std::regex unique("'(:[0-9.]+)'");
        for (auto it = std::sregex_iterator(names.begin(), names.end(), unique);
             it != std::sregex_iterator(); ++it) {
            // Property addresses whatever App holds, so each candidate is put there before its
            // name is asked. When none matches, App is cleared so that the last candidate doesn't
            // remain.
            App = (*it)[1];
            if (Property(Root, "org.a11y.atspi.Accessible", "Name") == "guitar-tuner") {
                return App;
            }
        }
        App.clear();
        return {};
    }

    struct Node {
        std::string Path, Role, Name, Description;
    };

    // Every accessible object under the window, as a screen reader walks them.
    std::vector<Node> Walk() {
        // Goes breadth first from the root's children; the root itself is not listed. The list
        // grows during the loop, hence the index instead of an iterator. The limit of 64 objects
        // bounds the time, as each one costs four gdbus processes.
        std::vector<Node> nodes;
        std::vector<std::string> todo = Children(Root);
        for (size_t i = 0; i < todo.size() && i < 64; ++i) {
            Node node{todo[i], Unquote(OnApp(todo[i], {"org.a11y.atspi.Accessible.GetRoleName"})),
                      Property(todo[i], "org.a11y.atspi.Accessible", "Name"),
                      Property(todo[i], "org.a11y.atspi.Accessible", "Description")};
            nodes.push_back(node);
            for (const std::string& child : Children(todo[i])) {
                todo.push_back(child);
            }
        }
        return nodes;
    }

    // A numeric property, NaN when the reply holds none.
    double Number(const std::string& path, const std::string& iface, const std::string& name) {
        const std::string text = Property(path, iface, name);
        char* end = nullptr;
        // strtod leaves end at the start when it finds no digits, which tells a missing value from
        // a real 0. NaN fails both == 0 and > 0, so a failed read can't satisfy a check on the
        // gauge.
        const double value = std::strtod(text.c_str(), &end);
        return end != text.c_str() ? value : std::nan("");
    }

    // Turns ('push button',) into push button; a reply without quotes is returned unchanged.
    static std::string Unquote(const std::string& reply) {
        std::smatch m;
        return std::regex_search(reply, m, std::regex("'(.*)'")) ? std::string(m[1]) : reply;
    }

    // Returns the first exact match, or null. The pointer leads into nodes, so that vector must
    // outlive it.
    static const Node* Find(const std::vector<Node>& nodes, const std::string& role,
                            const std::string& name) {
        for (const Node& n : nodes) {
            if (n.Role == role && n.Name == name) {
                return &n;
            }
        }
        return nullptr;
    }

    static std::string List(const std::vector<Node>& nodes) {
        std::string text;
        for (const Node& n : nodes) {
            text += n.Role + " \"" + n.Name + "\" (" + n.Description + ")\n";
        }
        return text;
    }

    // The stage is told not to start the program, because its environment needs the session bus
    // address, known only in SetUp. Being declared before SessionBus, the stage is destroyed after
    // it, so its folder outlasts the daemon that logs there.
    TunerStage Stage{[] {
        TunerStage::Options options;
        options.Start = false;
        return options;
    }()};
    std::vector<std::string> ProgramEnv;  // more of the program's environment
    std::string ProgramTitle = Title;     // of its window
    std::unique_ptr<ChildProcess> SessionBus;
    std::string SessionEnv;
    std::string A11yBus;
    // Unique bus name of the program; during FindApplication, the candidate being tried.
    std::string App;
    int Calls = 0;
    const std::string Root = "/org/a11y/atspi/accessible/root";
};

TEST_F(ScreenReader, ReadsEachControlByWhatItIsAndDoes) {
    const std::vector<Node> nodes = Walk();
    EXPECT_NE(Find(nodes, "frame", Title), nullptr) << List(nodes);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_NE(Find(nodes, "push button", std::to_string(n) + "-я струна"), nullptr)
            << n << "\n"
            << List(nodes);
    }
    const Node* run = Find(nodes, "push button", "Все");
    // ASSERT, not EXPECT: the next line dereferences the pointer.
    ASSERT_NE(run, nullptr) << List(nodes);
    EXPECT_EQ(run->Description, "Перебор 6-1");
    const Node* box = Find(nodes, "check box", "Зациклить");
    ASSERT_NE(box, nullptr) << List(nodes);
    EXPECT_EQ(box->Description, "Играть постоянно");
    EXPECT_NE(Find(nodes, "progress bar", "Звук / Пауза"), nullptr) << List(nodes);
}

// A listener hears each thing once: a description adds only what the name lacks, and
// nothing under the window is a nameless object (the neck's lines are left out: they only
// draw which string sounds).
TEST_F(ScreenReader, NoObjectIsNamelessAndNoDescriptionRepeatsItsName) {
    const std::vector<Node> nodes = Walk();
    for (const Node& node : nodes) {
        EXPECT_FALSE(node.Name.empty()) << node.Role << "\n" << List(nodes);
        // Searching for an empty string succeeds at position 0, so a nameless object would fail
        // this check as well as the one above.
        if (!node.Name.empty()) {
            EXPECT_EQ(node.Description.find(node.Name), std::string::npos)
                << node.Name << " (" << node.Description << ")";
        }
    }
}

// Started in an English locale, the program names its controls in English.
class EnglishScreenReader : public ScreenReader {
protected:
    // The constructor runs before SetUp, which reads both fields when it starts the program.
    EnglishScreenReader() {
        ProgramEnv = {"LC_ALL=en_US.UTF-8", "LANGUAGE=en"};
        ProgramTitle = "Guitar Tuner";
    }
};

TEST_F(EnglishScreenReader, ReadsTheControlsInEnglish) {
    const std::vector<Node> nodes = Walk();
    EXPECT_NE(Find(nodes, "frame", "Guitar Tuner"), nullptr) << List(nodes);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_NE(Find(nodes, "push button", "String " + std::to_string(n)), nullptr)
            << n << "\n"
            << List(nodes);
    }
    const Node* run = Find(nodes, "push button", "All");
    ASSERT_NE(run, nullptr) << List(nodes);
    EXPECT_EQ(run->Description, "Strings 6 to 1");
    EXPECT_NE(Find(nodes, "check box", "Loop"), nullptr) << List(nodes);
    EXPECT_NE(Find(nodes, "progress bar", "Sound / Pause"), nullptr) << List(nodes);
}

// The gauge's value follows the tone: a listener hears it rise once a string sounds.
TEST_F(ScreenReader, GaugeValueRisesWhileAToneSounds) {
    const std::vector<Node> nodes = Walk();
    const Node* gauge = Find(nodes, "progress bar", "Звук / Пауза");
    ASSERT_NE(gauge, nullptr) << List(nodes);
    const std::string value = "org.a11y.atspi.Value";
    EXPECT_EQ(Number(gauge->Path, value, "CurrentValue"), 0.0);
    EXPECT_EQ(Number(gauge->Path, value, "MaximumValue"), 100.0);
    Stage.PressString(3);
    // The node list is a snapshot, so each poll asks for the value afresh by the gauge's path.
    EXPECT_TRUE(TunerStage::WaitUntil(
        [&] { return Number(gauge->Path, value, "CurrentValue") > 0; }, 10s, 50ms));
}

}  // namespace
