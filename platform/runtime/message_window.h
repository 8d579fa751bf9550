#pragma once
// A hidden message window: a window procedure on the UI thread that other threads send messages to.
// Messages travel through the UI thread's queue (ui_thread_sync.h): queuing one calls the wake-up hook,
// and CheckSynchronize or WaitWhileServing hands it to the procedure, in sending order together with
// the synchronised calls.
//
// Threading contract:
//  - MessageWindow is created and destroyed on the UI thread; its procedure runs only there.
//  - SendMessage and PostMessage: any thread. A thread that may still send while the window is being
//    destroyed sends through a MessageWindowHandle, which stays safe to use afterwards.
//  - ReplyMessage and InSendMessage: UI thread, from inside a window procedure.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

struct Message {
    uint32_t id;
    uintptr_t wParam; // first parameter
    intptr_t lParam;  // second parameter
};

using WindowProcedure = std::function<intptr_t(const Message&)>;

// The answer to every message a procedure does not handle.
inline intptr_t DefaultWindowProcedure(const Message&) {
    return 0;
}

// Refers to a window without owning it; copyable, usable from any thread, and harmless once the window
// is destroyed (sends answer 0, posts fail).
class MessageWindowHandle {
  public:
    MessageWindowHandle() = default; // refers to no window

    // Sent from the UI thread, calls the procedure at once and returns its result. Sent from another
    // thread, queues the message and blocks until the procedure has returned or called ReplyMessage,
    // and returns that result. Returns 0 when the window is destroyed before or while the message
    // waits or runs, and 0 when the procedure raised (the exception goes to HandleApplicationException).
    intptr_t SendMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) const;

    // Queues the message and returns at once, also on the UI thread; false when the window is gone.
    bool PostMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) const;

    // True while the window exists.
    bool IsWindow() const;

    struct State; // shared by the window, its handles and its queued messages

  private:
    friend class MessageWindow;
    explicit MessageWindowHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class MessageWindow {
  public:
    // UI thread. An empty procedure stands for DefaultWindowProcedure.
    explicit MessageWindow(WindowProcedure procedure);
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    // UI thread; also allowed from inside the window's own procedure. Releases every sender still
    // blocked on the window, the one whose message is running included, with result 0, and drops the
    // queued messages: they never reach the procedure.
    ~MessageWindow();

    MessageWindowHandle Handle() const { return handle_; }

    intptr_t SendMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) const {
        return handle_.SendMessage(id, wParam, lParam);
    }
    bool PostMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) const {
        return handle_.PostMessage(id, wParam, lParam);
    }

  private:
    MessageWindowHandle handle_;
};

// Inside a procedure handling a message sent from another thread: releases the sender at once with
// `result` (the procedure's own return value is then ignored) and returns true. Anywhere else (a direct
// send from the UI thread, a posted message, outside a procedure) it does nothing and returns false.
bool ReplyMessage(intptr_t result);

// True inside a procedure handling a message sent from another thread (also after ReplyMessage).
bool InSendMessage();

} // namespace platform
