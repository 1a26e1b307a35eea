#pragma once

#include <QString>

#include <sys/types.h>
#include <string>

// A PulseAudio server of the test's own, with a 48 kHz float null sink and a socket in a
// temporary folder, so that tests running side by side never hear each other.
class PrivateSoundServer {
public:
    // Makes the folder; starts the server unless told not to.
    explicit PrivateSoundServer(bool start = true);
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

    // The address as PULSE_SERVER takes it; valid also while the server is down.
    const std::string& Address() const { return FAddress; }
    QString AddressText() const { return QString::fromStdString(FAddress); }
    std::string Monitor() const { return SinkName + ".monitor"; }
    const std::string& Folder() const { return FFolder; }
    bool Running() const { return FPid > 0; }

    static inline const std::string SinkName = "tuner_player";
    static constexpr int Rate = 48000;

private:
    std::string FFolder;
    std::string FAddress;
    pid_t FPid = -1;
    bool FFrozen = false;
};
