#pragma once

#include "tests/support/process/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

// A sound server of the test's own that speaks the PulseAudio protocol, with a 48 kHz
// float null sink and a socket in a folder of its own, so that tests running side by side
// never hear each other. Either PulseAudio itself, or PipeWire with its PulseAudio server,
// its session manager (WirePlumber, which links streams to the sink) and a session bus of
// its own. The server dies with the test process, however that ends.
class PrivateSoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    struct Options {
        // Made if missing and left in place, logs included; empty: a temporary folder
        // that goes with the server.
        std::string Folder;
        bool Start = true;  // start at once
        Kind Server = DefaultKind();
    };

    // PipeWire when TUNER_TEST_SOUND_SERVER is "pipewire", else PulseAudio: the test
    // command runs the sound tests once for each.
    static Kind DefaultKind();
    static const char* NameOf(Kind kind);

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
    // The server's process, or -1 while it is down.
    pid_t Pid() const { return FServer ? FServer->Pid() : -1; }

    // The address as PULSE_SERVER takes it; valid also while the server is down.
    const std::string& Address() const { return FAddress; }
    std::string Monitor() const { return SinkName + ".monitor"; }
    const std::string& Folder() const { return FFolder; }
    // Environment entries that make a client play into this server's sink.
    std::vector<std::string> ClientEnv() const;
    Kind Server() const { return FKind; }
    // A pactl command line for this server (without the command).
    std::string Pactl() const { return "pactl -s " + FAddress + " "; }
    // Runs pactl with these arguments on this server; whether it succeeded, and with out
    // what it wrote.
    bool RunPactl(const std::string& args, std::string* out = nullptr);
    // PipeWire's pulse server hands a new default to its session manager, which applies it
    // a moment later (seconds on a busy machine): waits up to about 10 s for the server to
    // report name as the default source.
    bool WaitForDefaultSource(const std::string& name);
    // Unloads the null sinks, or only the one named sinkName (a plain name); how many it
    // unloaded, -1 if pactl failed.
    int UnloadNullSinks(const std::string& sinkName = {});
    // Plays mono float samples at rate into sink with paplay and returns when it has ended
    // (false if it could not play them).
    bool PlayInto(const std::string& sink, const std::vector<float>& mono, int rate);
    // Sets the default source and waits until the server reports it.
    bool SetDefaultSource(const std::string& name) {
        return RunPactl("set-default-source " + name) && WaitForDefaultSource(name);
    }

    static inline const std::string SinkName = "tuner_private";
    static constexpr int Rate = 48000;

private:
    bool StartPulseAudio();
    bool StartPipeWire();
    bool WaitUntilAnswering();
    void Stop();

    std::string FFolder;
    std::string FAddress;
    Kind FKind;
    bool FOwnsFolder = false;
    bool FFrozen = false;
    // The server that answers on the socket (pulseaudio, or pipewire), and for PipeWire
    // its session bus and session manager.
    std::unique_ptr<ChildProcess> FServer;
    std::unique_ptr<ChildProcess> FBus;
    std::unique_ptr<ChildProcess> FManager;
};
