/*
 * Starts a private X server and acts on windows in it as a user would. XServer blocks until Xvfb
 * has reported its display number, so the name it gives can be opened at once by an XConnection.
 * FindWindow then supplies the window and position that clicks, focus changes and pings need.
 * Input requests are flushed but not waited for, so a call returns before the program has reacted.
 * Ping is the call that waits for the program itself.
 */
#include "bench/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Gives -1 when the property is missing or of another type. Xlib returns Success in those cases
// too, which is why count and format are checked as well. It hands format 32 data over as an array
// of longs, 8 bytes each on 64-bit Linux, hence the cast.
long CardinalProperty(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32)
        value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
}

std::string WindowName(Display* display, Window window) {
    char* name = nullptr;
    std::string text;
    if (XFetchName(display, window, &name) && name) text = name;
    if (name) XFree(name);
    return text;
}

// Windows of programs that are ending vanish between listing and asking: Xlib's own handler would
// end this process (and leave the programs running) at the first such error.
int IgnoreXError(Display*, XErrorEvent*) {
    // Xlib ignores this value. A failed query still shows in the zero or error status its own call
    // returns, which the callers test.
    return 0;
}

} // namespace

XConnection::XConnection(const std::string& display) {
    // The handler belongs to the whole process, not to this connection.
    XSetErrorHandler(IgnoreXError);
    // A loaded machine may take a moment to let a new client in.
    for (int tries = 0; tries < 50 && !display_; ++tries) {
        // Fifty tries with 100 ms pauses add up to about 5 seconds of waiting before giving up.
        display_ = XOpenDisplay(display.c_str());
        if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!display_) throw std::runtime_error("cannot open display " + display);
}

XConnection::~XConnection() {
    XCloseDisplay(display_);
}

WindowBox XConnection::FindWindow(pid_t pid, const std::string& name, double seconds) {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    const auto start = Clock::now();
    while (MillisecondsSince(start) < seconds * 1000) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        WindowBox found;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            // Only direct children of the root are examined, and the first match ends the search.
            for (unsigned index = 0; index < count && !found.window; ++index) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(display_, children[index], &attributes) ||
                    attributes.map_state != IsViewable)
                    continue;
                // A window without the property gives -1, which matches no real process id.
                if (CardinalProperty(display_, children[index], pidAtom) != pid) continue;
                if (!name.empty() && WindowName(display_, children[index]) != name) continue;
                // The parent is the root, so x and y are already screen coordinates.
                found = {children[index], attributes.x, attributes.y, attributes.width, attributes.height};
            }
            if (children) XFree(children);
        }
        if (found.window) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

void XConnection::MovePointer(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
}

// The button events carry no position: the server delivers them where the pointer is, so the move
// must come first.
void XConnection::Click(int x, int y) {
    MovePointer(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

void XConnection::Focus(Window window) {
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XFlush(display_);
}

// Alt goes down before the key and up after it, so the program sees the key as modified. Shift is
// not pressed, so XK_A types the same as XK_a.
void XConnection::Type(unsigned long keysym, bool alt) {
    const KeyCode key = XKeysymToKeycode(display_, keysym);
    const KeyCode altKey = XKeysymToKeycode(display_, XK_Alt_L);
    if (alt) XTestFakeKeyEvent(display_, altKey, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    if (alt) XTestFakeKeyEvent(display_, altKey, False, CurrentTime);
    XFlush(display_);
}

double XConnection::Ping(Window window, double timeoutMs) {
    const Window root = DefaultRootWindow(display_);
    // The answer goes to the root window, so this connection must select events there to receive
    // it. Once is enough: the serial is 0 only before the first ping.
    if (pingSerial_ == 0) XSelectInput(display_, root, StructureNotifyMask);
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    // The serial travels in the timestamp field and comes back unchanged. If ping 1 times out and
    // its answer arrives during ping 2, 1 differs from 2 and the late answer is dropped.
    event.xclient.data.l[1] = static_cast<long>(++pingSerial_);
    event.xclient.data.l[2] = static_cast<long>(window);
    const auto start = Clock::now();
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
    while (MillisecondsSince(start) < timeoutMs) {
        // Xlib's queue is emptied before polling, because poll sees only the socket and would miss
        // events already read from it. Events that are not the awaited answer are discarded.
        while (XPending(display_)) {
            XEvent reply;
            XNextEvent(display_, &reply);
            // The window answers by sending the same message to the root window.
            if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                static_cast<unsigned long>(reply.xclient.data.l[1]) == pingSerial_)
                return MillisecondsSince(start);
        }
        // Incoming data ends the wait early, so the 1 ms limit does not round the measured time;
        // it only sets how often the timeout is checked.
        pollfd wait{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&wait, 1, 1);
    }
    return -1;
}

XServer::XServer() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"});
    ::close(pipeFds[1]);
    std::string number;
    char c = 0;
    // This process has closed its copy of the write end, so if Xvfb dies the read returns 0
    // instead of blocking forever. A reply of "5" and a newline becomes display ":5".
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipeFds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
}

} // namespace bench
