// The Windows capture device as a command line, for the tests under Wine that drive it from
// Linux against a sound server of their own (tests/wine/CaptureUnderWineTest.cpp). Prints
// one line per fact, tab-separated, flushed as it comes:
//
//   capture_probe sources                 source NAME DESCRIPTION ... ; error CODE
//   capture_probe listen NAME|- SECONDS   start CODE MILLISECONDS ; source NAME DESCRIPTION ;
//                                         reading SECONDS HZ|nan ... ; event KIND MS ... ;
//                                         stopped LAST-ERROR
#include "audio/SystemSoundDevice.h"

#include <QString>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using TError = TCaptureDevice::TError;
using TEvent = TCaptureDevice::TEvent;

const char* NameOf(TError error) {
    switch (error) {
        case TError::None:
            return "None";
        case TError::NoServer:
            return "NoServer";
        case TError::NotAnswering:
            return "NotAnswering";
        case TError::Refused:
            return "Refused";
        case TError::NoSource:
            return "NoSource";
        case TError::SourceGone:
            return "SourceGone";
        case TError::ServerGone:
            return "ServerGone";
        case TError::TooManyFiles:
            return "TooManyFiles";
        case TError::OutOfMemory:
            return "OutOfMemory";
    }
    return "?";
}

const char* NameOf(TEvent event) {
    switch (event) {
        case TEvent::Suspended:
            return "Suspended";
        case TEvent::Resumed:
            return "Resumed";
        case TEvent::Failed:
            return "Failed";
    }
    return "?";
}

std::mutex Output;

void Line(const std::string& line) {
    std::lock_guard lock(Output);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

int Sources() {
    const auto device = MakeSystemCaptureDevice();
    TError error = TError::None;
    for (const auto& source : device->Sources(error)) {
        Line("source\t" + Utf8(source.Name) + "\t" + Utf8(source.Description));
    }
    Line(std::string("error\t") + NameOf(error));
    return 0;
}

int Listen(const char* name, double seconds) {
    const std::array<double, 6> standard{329.63, 246.94, 196.00, 146.83, 110.00, 82.41};
    const auto device = MakeSystemCaptureDevice();
    device->OnReading = [](const TCaptureDevice::TReading& reading) {
        char text[64];
        std::snprintf(text, sizeof text, "reading\t%.4f\t%.4f", reading.SoundSeconds,
                      reading.FrequencyHz);
        Line(text);
    };
    const auto begin = std::chrono::steady_clock::now();
    const auto sinceBegin = [begin] {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - begin)
                                  .count());
    };
    // As in the window, the event only hands over: LastError is read after Stop.
    device->OnEvent = [sinceBegin](TEvent event) {
        Line(std::string("event\t") + NameOf(event) + "\t" + sinceBegin());
    };
    const TError error =
        device->Start(std::strcmp(name, "-") == 0 ? QString() : QString::fromUtf8(name), standard);
    Line(std::string("start\t") + NameOf(error) + "\t" + sinceBegin());
    if (error != TError::None) {
        return 0;
    }
    Line("source\t" + Utf8(device->SourceName()) + "\t" + Utf8(device->SourceDescription()));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    device->Stop();
    Line(std::string("stopped\t") + NameOf(device->LastError()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines end in \n alone, as the Linux side reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 2 && std::strcmp(argv[1], "sources") == 0) {
        return Sources();
    }
    if (argc == 4 && std::strcmp(argv[1], "listen") == 0) {
        return Listen(argv[2], std::atof(argv[3]));
    }
    std::fputs("usage: capture_probe sources | listen NAME|- SECONDS\n", stderr);
    return 2;
}
