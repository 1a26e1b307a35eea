#pragma once

#include "tests/e2e/rig/TunerStage.h"
#include "tests/support/process/ChildProcess.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What a screen reader finds over at-spi: a session bus of its own on the stage's screen,
// the desktop's accessibility bus started on it, read with gdbus as any at-spi client
// reads it. The program is started with Env() to appear there.
class AtSpi {
public:
    explicit AtSpi(TunerStage& stage);
    // Empty when both buses came up; otherwise what did not.
    const std::string& Problem() const { return FProblem; }
    // Environment entries for a program that shows itself on the bus.
    std::vector<std::string> Env() const;

    // Finds the program (named guitar-tuner) on the bus; false if it is not there yet.
    bool FindApplication();

    // One gdbus call; its reply, empty on failure.
    std::string Call(const std::vector<std::string>& args);
    std::string OnApp(const std::string& path, const std::vector<std::string>& method);
    std::string Property(const std::string& path, const std::string& iface,
                         const std::string& name);
    std::vector<std::string> Children(const std::string& path);
    std::string Role(const std::string& path);
    // Visits the objects under the application breadth first, at most the first most of
    // them, until visit returns false.
    void Walk(size_t most, const std::function<bool(const std::string& path)>& visit);
    // The first object under the application with this role whose name contains name;
    // empty if none.
    std::string FindNode(const std::string& role, const std::string& name);
    // A numeric property, NaN when the reply holds none.
    double Number(const std::string& path, const std::string& iface, const std::string& name);

    static inline const std::string Root = "/org/a11y/atspi/accessible/root";

private:
    TunerStage& FStage;
    std::unique_ptr<ChildProcess> FSessionBus;
    std::string FSessionEnv;
    std::string FA11yBus;
    std::string FApp;
    std::string FProblem;
    int FCalls = 0;
};
