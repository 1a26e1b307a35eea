#pragma once

#include "tests/support/process/ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The X window id, kept apart from Xlib's header, whose macros clash with GoogleTest.
using WindowId = unsigned long;
constexpr WindowId NoWindow = 0;
struct _XDisplay;

struct Rgb {
    int R = 0, G = 0, B = 0;
    bool Near(Rgb other, int tolerance = 40) const;
    std::string Text() const;
};

struct Rect {
    int X = 0, Y = 0, W = 0, H = 0;
};

// A screen of the test's own: an Xvfb server that picks a free display, optionally a
// real window manager (openbox) on it, and a connection through which the test sees the
// screen and types and clicks like a user (XTest).
class XDesktop {
public:
    XDesktop(const std::string& folder, bool windowManager = true);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool Ok() const { return FDisplay != nullptr; }
    const std::string& DisplayName() const { return FName; }
    int Width() const;
    int Height() const;

    // Viewable windows whose title is exactly title (a program's main window and its
    // message boxes share the application's title).
    std::vector<WindowId> WindowsTitled(const std::string& title);
    // The first viewable window titled title whose size is w x h (or any size when w is 0),
    // once it is there; NoWindow on timeout.
    WindowId WaitForWindow(const std::string& title, int w, int h,
                           std::chrono::milliseconds timeout);

    // The window's inside (client area) in screen coordinates.
    Rect ClientRect(WindowId window);
    // Left, right, top and bottom decoration sizes the window manager reports.
    std::vector<long> FrameExtents(WindowId window);
    std::vector<std::string> AtomList(WindowId window, const char* property);
    // Asks the window manager to maximise the window, as a title-bar double click would.
    void RequestMaximise(WindowId window);

    // Screen pixels of an area, row by row.
    std::vector<Rgb> Grab(Rect area);
    Rgb Pixel(int x, int y);

    // Input as from a person: the pointer moves there, then presses and releases.
    // Button 1 is the left, 3 the right.
    void Click(int x, int y, unsigned int button = 1);
    void MovePointer(int x, int y);
    // A key by its keysym name ("Tab", "space", "F4"), with modifiers held ("Alt_L").
    void Key(const std::string& key, const std::vector<std::string>& modifiers = {});

private:
    void Collect(WindowId parent, const std::string& title, std::vector<WindowId>& found);
    std::string Title(WindowId window);
    void Settle();

    std::string FName;
    std::unique_ptr<ChildProcess> FServer;
    std::unique_ptr<ChildProcess> FManager;
    _XDisplay* FDisplay = nullptr;
};
