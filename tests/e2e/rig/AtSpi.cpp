/*
 * Starts a session bus, gets the accessibility bus's address over it, and reads a program's
 * accessible objects by running gdbus once per question and cutting the answers out of its printed
 * text. The constructor leaves two addresses behind: the session bus that gdbus runs under and the
 * accessibility bus that the object queries name. FindApplication has to succeed before an object
 * is asked for anything, because it sets the bus name those queries go to. A failed call comes
 * back as empty text, which the lookups turn into no children, no match or NaN.
 */
#include "tests/e2e/rig/AtSpi.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace std::chrono_literals;

AtSpi::AtSpi(TunerStage& stage) : FStage(stage) {
    // Without a screen and a sound server the stage has no environment to start the bus in.
    if (!stage.Problem().empty()) {
        FProblem = "no stage: " + stage.Problem();
        return;
    }
    const std::string bus = "unix:path=" + stage.Folder() + "/session-bus";
    ChildProcess::Options quiet;
    quiet.Log = stage.Folder() + "/dbus.log";
    // The accessibility bus it starts is named after the display: the stage's own.
    quiet.Env = stage.ClientEnv();
    FSessionBus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus},
        quiet);
    FSessionEnv = "DBUS_SESSION_BUS_ADDRESS=" + bus;
    // The daemon needs a moment before it listens. GetId is answered by the bus itself, so a reply
    // that is not empty shows it is up.
    if (!TunerStage::WaitUntil(
            [&] {
                return !Call({"--session", "-d", "org.freedesktop.DBus", "-o",
                              "/org/freedesktop/DBus", "-m", "org.freedesktop.DBus.GetId"})
                            .empty();
            },
            10s)) {
        FProblem = "no session bus";
        return;
    }
    const std::string reply = Call({"--session", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m",
                                    "org.a11y.Bus.GetAddress"});
    std::smatch m;
    // The reply is printed as a tuple holding one quoted string; the address is what stands
    // between the first pair of quotes.
    if (!std::regex_search(reply, m, std::regex("'([^']+)'"))) {
        FProblem = "no accessibility bus: " + reply;
        return;
    }
    FA11yBus = m[1];
}

std::vector<std::string> AtSpi::Env() const {
    return {FSessionEnv, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

std::string AtSpi::Call(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"gdbus", "call"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options options;
    // A file of its own per call: the log is appended to.
    options.Log = FStage.Folder() + "/gdbus-" + std::to_string(++FCalls) + ".out";
    options.Env = {FSessionEnv};
    ChildProcess gdbus(argv, options);
    const bool ok = gdbus.Wait(20s) == 0;
    std::stringstream text;
    text << std::ifstream(options.Log).rdbuf();
    std::filesystem::remove(options.Log);
    // What a failed gdbus printed is dropped, so callers can take an empty string as failure.
    return ok ? text.str() : std::string();
}

std::string AtSpi::OnApp(const std::string& path, const std::vector<std::string>& method) {
    std::vector<std::string> args{"-a", FA11yBus, "-d", FApp, "-o", path, "-m"};
    args.insert(args.end(), method.begin(), method.end());
    return Call(args);
}

std::string AtSpi::Property(const std::string& path, const std::string& iface,
                            const std::string& name) {
    const std::string reply = OnApp(path, {"org.freedesktop.DBus.Properties.Get", iface, name});
    std::smatch m;
    // Text is printed in quotes, as (<'Tuner'>,), and a plain number bare, as (<0.5>,). Any other
    // form, such as (<true>,), is returned whole, and Number makes NaN of it.
    if (std::regex_search(reply, m, std::regex("<'(.*)'>"))) {
        return m[1];
    }
    if (std::regex_search(reply, m, std::regex("<([-0-9.e]+)>"))) {
        return m[1];
    }
    return reply;
}

std::vector<std::string> AtSpi::Children(const std::string& path) {
    const std::string reply = OnApp(path, {"org.a11y.atspi.Accessible.GetChildren"});
    std::vector<std::string> paths;
    const std::regex child("'(/org/a11y/atspi/accessible/[0-9]+)'");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), child);
         it != std::sregex_iterator(); ++it) {
        paths.push_back((*it)[1]);
    }
    return paths;
}

std::string AtSpi::Role(const std::string& path) {
    const std::string reply = OnApp(path, {"org.a11y.atspi.Accessible.GetRoleName"});
    std::smatch m;
    return std::regex_search(reply, m, std::regex("'(.*)'")) ? std::string(m[1]) : reply;
}

bool AtSpi::FindApplication() {
    const std::string names =
        Call({"-a", FA11yBus, "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus", "-m",
              "org.freedesktop.DBus.ListNames"});
    // Unique names begin with a colon. Matching only those skips the well-known names that
    // connections may own besides.
    const std::regex unique("'(:[0-9.]+)'");
    for (auto it = std::sregex_iterator(names.begin(), names.end(), unique);
         it != std::sregex_iterator(); ++it) {
        // Set before the name is read, because OnApp sends the query to FApp; cleared below when
        // no connection has the right name.
        FApp = (*it)[1];
        if (Property(Root, "org.a11y.atspi.Accessible", "Name") == "guitar-tuner") {
            return true;
        }
    }
    FApp.clear();
    return false;
}

void AtSpi::Walk(size_t most, const std::function<bool(const std::string& path)>& visit) {
    std::vector<std::string> todo = Children(Root);
    // The list grows while it is walked, so it is indexed rather than iterated. The limit counts
    // visits and also ends a walk whose objects lead back to one another.
    for (size_t i = 0; i < todo.size() && i < most; ++i) {
        if (!visit(todo[i])) {
            return;
        }
        for (const std::string& child : Children(todo[i])) {
            todo.push_back(child);
        }
    }
}

std::string AtSpi::FindNode(const std::string& role, const std::string& name) {
    std::string found;
    Walk(80, [&](const std::string& path) {
        // The role is compared first, which saves a gdbus run for the name of each object with
        // another role. An empty name fits the first object of that role.
        if (Role(path) == role &&
            Property(path, "org.a11y.atspi.Accessible", "Name").find(name) != std::string::npos) {
            found = path;
        }
        return found.empty();
    });
    return found;
}

double AtSpi::Number(const std::string& path, const std::string& iface, const std::string& name) {
    const std::string text = Property(path, iface, name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when the text does not begin with a number, which tells a
    // real 0 from no number.
    return end != text.c_str() ? value : std::nan("");
}
