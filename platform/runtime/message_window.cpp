/*
 * Carries messages to a window procedure on the UI thread by queuing closures that share ownership
 * of the window's State, so handles, blocked senders and queued messages can outlive the window.
 * The procedure pointer in State doubles as the sign of life: delivery looks it up again when the
 * message's turn comes. A sender on another thread blocks on a BlockedCaller until the first
 * release, which may come from the procedure's result, ReplyMessage or the window's destructor.
 */
#include "platform/runtime/message_window.h"

#include "platform/runtime/application_exception.h"
#include "platform/runtime/ui_thread_queue.h"
#include "platform/runtime/ui_thread_sync.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {

struct MessageWindowHandle::State {
    std::mutex mutex;
    // Null once the window is destroyed. Shared so that a procedure that destroys its own window
    // keeps running on a live object.
    std::shared_ptr<const WindowProcedure> procedure;
    // Senders blocked on the window, released by its destruction.
    std::vector<std::shared_ptr<detail::BlockedCaller>> blockedSenders;
};

namespace {

using State = MessageWindowHandle::State;

// Copies the pointer under the lock so that the procedure can run without it. A procedure that
// sends to or destroys its own window takes the same non-recursive mutex.
std::shared_ptr<const WindowProcedure> ProcedureOf(State& state) {
    std::lock_guard lock(state.mutex);
    return state.procedure;
}

intptr_t CallProcedure(const WindowProcedure& procedure, const Message& message) noexcept {
    try {
        return procedure(message);
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return 0;
    }
}

// UI thread: hands a queued message to the procedure, unless the window has gone meanwhile.
void Deliver(State& state, const Message& message, detail::BlockedCaller* sender) noexcept {
    if (auto procedure = ProcedureOf(state)) {
        // A posted message gets a frame too, without a caller: run inside a sent message, it must
        // hide the outer frame, or ReplyMessage would release the wrong sender.
        detail::FrameScope frame(sender, sender != nullptr);
        const intptr_t result = CallProcedure(*procedure, message);
        // Does nothing after an earlier release: a procedure that calls ReplyMessage(5) and then
        // returns 9 gives its sender 5.
        if (sender) sender->Release(result);
    } else if (sender) {
        sender->Release(0);
    }
}

} // namespace

intptr_t MessageWindowHandle::SendMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) const {
    // Keeps State alive even when the procedure destroys the window that holds this handle.
    const auto state = state_;
    if (!state) return 0;
    const Message message{id, wParam, lParam};
    if (IsUiThread()) {
        auto procedure = ProcedureOf(*state);
        if (!procedure) return 0;
        detail::FrameScope frame(nullptr, false);
        return CallProcedure(*procedure, message);
    }
    auto sender = std::make_shared<detail::BlockedCaller>();
    {
        // Check and registration share one lock with the destructor's swap, so a sender either
        // returns 0 here or is in the list the destructor releases.
        std::lock_guard lock(state->mutex);
        if (!state->procedure) return 0;
        state->blockedSenders.push_back(sender);
    }
    detail::QueueForUiThread([state, message, sender]() noexcept { Deliver(*state, message, sender.get()); });
    const intptr_t result = sender->Wait();
    std::lock_guard lock(state->mutex);
    std::erase(state->blockedSenders, sender);
    return result;
}

bool MessageWindowHandle::PostMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) const {
    const auto state = state_;
    // True means only that the window existed at this moment; Deliver drops the message if it has
    // gone by then.
    if (!state || !ProcedureOf(*state)) return false;
    const Message message{id, wParam, lParam};
    detail::QueueForUiThread([state, message]() noexcept { Deliver(*state, message, nullptr); });
    return true;
}

bool MessageWindowHandle::IsWindow() const {
    return state_ && ProcedureOf(*state_);
}

MessageWindow::MessageWindow(WindowProcedure procedure)
    : handle_(std::make_shared<MessageWindowHandle::State>()) {
    if (!procedure) procedure = DefaultWindowProcedure;
    handle_.state_->procedure = std::make_shared<const WindowProcedure>(std::move(procedure));
}

MessageWindow::~MessageWindow() {
    std::vector<std::shared_ptr<detail::BlockedCaller>> senders;
    std::shared_ptr<const WindowProcedure> procedure;
    {
        std::lock_guard lock(handle_.state_->mutex);
        procedure.swap(handle_.state_->procedure);
        senders.swap(handle_.state_->blockedSenders);
    }
    for (auto& sender : senders)
        sender->Release(0);
    // `procedure` is destroyed here with no lock held, unless a running procedure still holds it.
}

bool ReplyMessage(intptr_t result) {
    auto* frame = detail::InnermostFrame();
    // The flag implies a non-null caller, because Deliver derives it from the sender pointer.
    if (!frame || !frame->sentFromOtherThread) return false;
    frame->caller->Release(result);
    return true;
}

bool InSendMessage() {
    auto* frame = detail::InnermostFrame();
    return frame && frame->sentFromOtherThread;
}

} // namespace platform
