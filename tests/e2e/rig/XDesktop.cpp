/*
 * Runs an Xvfb server, and if asked openbox, as child processes and talks to the screen over one
 * Xlib connection. The constructor waits for the server's display number, connects, then waits for
 * the window manager; if it can't connect, FDisplay stays null and Ok() is false, and the other
 * methods must not be called. Windows are found by walking the tree from the root, pixels are read
 * from the root window, and input goes through XTest, so the test works on what is on the screen
 * and not on the program's internals.
 */
#include "tests/e2e/rig/XDesktop.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace std::chrono_literals;

// The tolerance is inclusive and holds for each channel by itself: with 40, a red of 215 is near
// 255 and 214 is not.
bool Rgb::Near(Rgb other, int tolerance) const {
    return std::abs(R - other.R) <= tolerance && std::abs(G - other.G) <= tolerance &&
           std::abs(B - other.B) <= tolerance;
}

std::string Rgb::Text() const {
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", R, G, B);
    return text;
}

XDesktop::XDesktop(const std::string& folder, bool windowManager) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        return;
    }
    ChildProcess::Options options;
    options.Log = folder + "/xvfb.log";
    // The pipe is close-on-exec, so the write end has to be named here for Xvfb to get it and
    // write to it through -displayfd.
    options.InheritFd = ready[1];
    FServer = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                 "1024x768x24", "-nolisten", "tcp", "-noreset"},
        options);
    ::close(ready[1]);
    // Xvfb writes the display number it took once it accepts connections.
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    // Reads a byte at a time up to the newline, so "99" and a newline become display ":99". The 20
    // seconds apply to each wait for a byte, not to the whole number.
    while (::poll(&wait, 1, 20000) > 0) {
        char c = 0;
        if (::read(ready[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(ready[0]);
    if (number.empty()) {
        return;
    }
    FName = ":" + number;
    FDisplay = XOpenDisplay(FName.c_str());
    if (!FDisplay || !windowManager) {
        return;
    }
    ChildProcess::Options manager;
    manager.Log = folder + "/openbox.log";
    // Home, configuration and cache point into the test's folder, so the user's own openbox
    // settings don't change how windows behave.
    manager.Env = {"DISPLAY=" + FName, "HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config",
                   "XDG_CACHE_HOME=" + folder + "/cache"};
    FManager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                              manager);
    // The manager is up once it has announced itself on the root window.
    const Atom check = XInternAtom(FDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Stops early if openbox exits, instead of waiting out the 20 seconds.
    while (std::chrono::steady_clock::now() < deadline && FManager->Running()) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(FDisplay, DefaultRootWindow(FDisplay), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data);
        const bool there = data && count == 1;
        if (data) {
            XFree(data);
        }
        if (there) {
            // The manager takes the keyboard bindings just after announcing itself.
            std::this_thread::sleep_for(300ms);
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The connection is closed while the server still runs, because Xlib by default ends the whole
// process when it loses its server. The manager is a client of the server too, so it goes before
// it.
XDesktop::~XDesktop() {
    if (FDisplay) {
        XCloseDisplay(FDisplay);
    }
    FManager.reset();
    FServer.reset();
}

int XDesktop::Width() const {
    return DisplayWidth(FDisplay, DefaultScreen(FDisplay));
}
int XDesktop::Height() const {
    return DisplayHeight(FDisplay, DefaultScreen(FDisplay));
}

// Reads only the UTF-8 _NET_WM_NAME; a window without it gets an empty title. The limit of 1024 is
// in 32-bit units, so up to 4096 bytes are read.
std::string XDesktop::Title(Window window) {
    const Atom netName = XInternAtom(FDisplay, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(FDisplay, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(FDisplay, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// Searches depth first, because a window manager puts a program's window inside a frame window of
// its own. A window that isn't viewable is skipped with its whole subtree, as nothing below it can
// be viewable. A match is not searched further.
void XDesktop::Collect(Window parent, const std::string& title, std::vector<WindowId>& found) {
    Window root = None, up = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(FDisplay, parent, &root, &up, &children, &count)) {
        return;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(FDisplay, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        if (Title(children[i]) == title) {
            found.push_back(children[i]);
        } else {
            Collect(children[i], title, found);
        }
    }
    if (children) {
        XFree(children);
    }
}

std::vector<WindowId> XDesktop::WindowsTitled(const std::string& title) {
    // A window that goes away while being looked at is only a missed entry.
    auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::vector<WindowId> found;
    Collect(DefaultRootWindow(FDisplay), title, found);
    // Makes the server answer everything sent so far, so that late errors still meet the ignoring
    // handler and not the restored one.
    XSync(FDisplay, False);
    XSetErrorHandler(previous);
    return found;
}

WindowId XDesktop::WaitForWindow(const std::string& title, int w, int h,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (WindowId window : WindowsTitled(title)) {
            const Rect r = ClientRect(window);
            // A w of 0 accepts any size, and h is then ignored.
            if (w == 0 || (r.W == w && r.H == h)) {
                return window;
            }
        }
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return NoWindow;
}

// The position in the attributes is relative to the parent, which is the manager's frame once the
// window is framed. Translating the window's own corner (0, 0) to the root gives the screen
// position.
Rect XDesktop::ClientRect(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(FDisplay, window, &attributes);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(FDisplay, window, DefaultRootWindow(FDisplay), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

std::vector<long> XDesktop::FrameExtents(Window window) {
    const Atom extents = XInternAtom(FDisplay, "_NET_FRAME_EXTENTS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> result;
    if (XGetWindowProperty(FDisplay, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Xlib hands out 32-bit property items as an array of long, even where long has 64 bits,
        // so the data must not be read as 32-bit integers. The result is empty if the property
        // isn't set.
        const long* values = reinterpret_cast<const long*>(data);
        result.assign(values, values + count);
        XFree(data);
    }
    return result;
}

std::vector<std::string> XDesktop::AtomList(Window window, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(FDisplay, window, XInternAtom(FDisplay, property, False), 0, 1024, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(FDisplay, atoms[i]);
            // An atom without a name still adds an empty string, so the list keeps one entry for
            // each atom.
            names.emplace_back(name ? name : "");
            if (name) {
                XFree(name);
            }
        }
        XFree(data);
    }
    return names;
}

// The message goes to the root window with the substructure masks, which is how a window manager
// receives such requests. Both directions travel in one message. The sync only ensures that the
// server has it; the manager acts later, so a caller has to wait for the new size.
void XDesktop::RequestMaximise(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(FDisplay, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(FDisplay, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] =
        static_cast<long>(XInternAtom(FDisplay, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;  // from an application
    XSendEvent(FDisplay, DefaultRootWindow(FDisplay), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(FDisplay, False);
}

// Reads the root window, so anything lying over the program is seen too. The area must be within
// the screen, or the server reports an error. Pixel (x, y) of the area lands at index y * W + x.
std::vector<Rgb> XDesktop::Grab(Rect area) {
    std::vector<Rgb> pixels;
    XImage* image =
        XGetImage(FDisplay, DefaultRootWindow(FDisplay), area.X, area.Y,
                  static_cast<unsigned>(area.W), static_cast<unsigned>(area.H), AllPlanes, ZPixmap);
    if (!image) {
        return pixels;
    }
    pixels.reserve(static_cast<size_t>(area.W * area.H));
    for (int y = 0; y < area.H; ++y) {
        for (int x = 0; x < area.W; ++x) {
            // At 24 bits a pixel is red, green, blue from the high byte down: 0x0000b3 gives
            // (0,0,179).
            const unsigned long p = XGetPixel(image, x, y);
            pixels.push_back({static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                              static_cast<int>(p & 0xff)});
        }
    }
    XDestroyImage(image);
    return pixels;
}

Rgb XDesktop::Pixel(int x, int y) {
    const auto pixels = Grab({x, y, 1, 1});
    // No real pixel has negative channels, so a failed read can be told apart, and it is not Near
    // white or red at the usual tolerance.
    return pixels.empty() ? Rgb{-1, -1, -1} : pixels.front();
}

// The sync makes sure the server has handled the input; the pause gives the program time to react
// before the next event.
void XDesktop::Settle() {
    XSync(FDisplay, False);
    std::this_thread::sleep_for(30ms);
}

void XDesktop::MovePointer(int x, int y) {
    XTestFakeMotionEvent(FDisplay, DefaultScreen(FDisplay), x, y, CurrentTime);
    Settle();
}

void XDesktop::Click(int x, int y, unsigned int button) {
    MovePointer(x, y);
    XTestFakeButtonEvent(FDisplay, button, True, CurrentTime);
    Settle();
    XTestFakeButtonEvent(FDisplay, button, False, CurrentTime);
    // Only a sync after the release, without the pause of Settle, so the time TunerStage takes
    // next is close to the release itself.
    XSync(FDisplay, False);
}

// Presses the modifiers in the order given, then the key, and lets go in reverse, so the key is
// released while the modifiers are still down. Names must be valid keysym names. A keycode stands
// for a physical key, so "A" and "a" press the same one and Shift has to be given as a modifier.
void XDesktop::Key(const std::string& key, const std::vector<std::string>& modifiers) {
    std::vector<unsigned int> held;
    for (const auto& name : modifiers) {
        held.push_back(XKeysymToKeycode(FDisplay, XStringToKeysym(name.c_str())));
        XTestFakeKeyEvent(FDisplay, held.back(), True, CurrentTime);
    }
    const unsigned int code = XKeysymToKeycode(FDisplay, XStringToKeysym(key.c_str()));
    XTestFakeKeyEvent(FDisplay, code, True, CurrentTime);
    Settle();
    XTestFakeKeyEvent(FDisplay, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        XTestFakeKeyEvent(FDisplay, *it, False, CurrentTime);
    }
    XSync(FDisplay, False);
}
