#pragma once

#include "tests/support/process/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

// A PulseAudio server of the test's own, with a 48 kHz float null sink and a socket in a
// folder of its own, so that tests running side by side never hear each other. The server
// dies with the test process, however that ends.
class PrivateSoundServer {
public:
    struct Options {
        // Made if missing and left in place, logs included; empty: a temporary folder
        // that goes with the server.
        std::string Folder;
        bool Start = true;  // start at once
    };

    explicit PrivateSoundServer(const Options& options);
    PrivateSoundServer() : PrivateSoundServer(Options{}) {}
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts the server and waits until it answers; false if it did not come up.
    bool Start();
    // Ends the server at once (SIGKILL), as a crash would.
    void Kill();
    // Freezes and thaws the server (SIGSTOP, SIGCONT): it then takes connections but
    // answers nothing.
    void Freeze();
    void Thaw();
    // Whether the server is up (it may be frozen).
    bool Running();

    // The address as PULSE_SERVER takes it; valid also while the server is down.
    const std::string& Address() const { return FAddress; }
    std::string Monitor() const { return SinkName + ".monitor"; }
    const std::string& Folder() const { return FFolder; }
    // Environment entries that make a client play into this server's sink.
    std::vector<std::string> ClientEnv() const;

    static inline const std::string SinkName = "tuner_private";
    static constexpr int Rate = 48000;

private:
    std::string FFolder;
    std::string FAddress;
    bool FOwnsFolder = false;
    bool FFrozen = false;
    std::unique_ptr<ChildProcess> FServer;
};
