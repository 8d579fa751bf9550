#pragma once
// The whole-program benchmark's X side: an Xvfb of its own (so its CPU can be read), and what a user
// does to a window through the server: find it, click, type (XTest), and ask whether its event loop
// is free (the _NET_WM_PING a window manager sends; Qt answers it from its GUI thread).
//
// Threading: one XConnection per thread; the session's own connection belongs to the main thread.

#include "bench/child_process.h"

#include <X11/Xlib.h>
#include <memory>
#include <string>

namespace bench {

struct WindowBox {
    Window window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One client connection to the session's display.
class XConnection {
  public:
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* Get() const { return display_; }

    // The mapped top-level window of process `pid` whose name is `name` (any name when empty);
    // waits up to `seconds`, then gives a window of 0.
    WindowBox FindWindow(pid_t pid, const std::string& name, double seconds);
    void Click(int x, int y);
    void MovePointer(int x, int y);
    void Focus(Window window);
    // Presses and releases the key of `keysym`, with Alt held when asked.
    void Type(unsigned long keysym, bool alt = false);

    // Asks `window` for a _NET_WM_PING answer and waits for it; the round trip in milliseconds, or
    // a negative value when none came within `timeoutMs`.
    double Ping(Window window, double timeoutMs);

  private:
    Display* display_ = nullptr;
    unsigned long pingSerial_ = 0;
};

// An Xvfb on a free display, 1280x1024 at 24 bits.
class XServer {
  public:
    XServer();
    const std::string& DisplayName() const { return display_; }
    pid_t Pid() const { return process_->Pid(); }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

} // namespace bench
