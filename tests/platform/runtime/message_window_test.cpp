/*
 * Exercises messages that cross from worker threads to a window procedure on the UI thread, which
 * is the thread running the test body. A worker's send or post is queued and raises a wake-up; the
 * test waits for the expected number of wake-ups, then pumps with CheckSynchronize or
 * WaitWhileServing, which runs the procedure. A worker that sends stays blocked until it gets a
 * return value, a reply or a release, so the test has to pump or destroy the window before joining
 * it. The cases cover results, ordering, early replies, destruction, exceptions and waiting inside
 * a procedure.
 */
#include "platform/runtime/message_window.h"
#include "platform/runtime/ui_thread_sync.h"
#include "tests/platform/runtime/ui_thread_fixture.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using platform::CheckSynchronize;
using platform::InSendMessage;
using platform::Message;
using platform::MessageWindow;
using platform::ReplyMessage;
using platform::WaitableEvent;
using platform::WaitWhileServing;

namespace {

using MessageWindowTest = UiThreadTest;

TEST_F(MessageWindowTest, SenderBlocksUntilTheProcedureReturnsAndGetsItsResult) {
    int value = 0; // plain on purpose: an early release would be a race ThreadSanitizer reports
    std::vector<Message> received;
    std::thread::id ranOn;
    MessageWindow window([&](const Message& message) {
        received.push_back(message);
        ranOn = std::this_thread::get_id();
        value = 42;
        // The cast makes the sum signed: 32 + -2 gives the 30 expected below.
        return static_cast<intptr_t>(message.wParam) + message.lParam;
    });
    intptr_t result = 0;
    int seenBySender = -1;
    std::thread sender([&] {
        result = window.SendMessage(0x0401, 32, -2);
        seenBySender = value;
    });
    EXPECT_TRUE(WaitForWakeUps(1));
    // Reading the vector without a lock is fine, because the procedure that fills it runs on this
    // same thread, inside CheckSynchronize.
    EXPECT_TRUE(received.empty()) << "nothing is handled before the UI thread pumps";
    EXPECT_TRUE(CheckSynchronize());
    // Joining before the pump would hang, as the sender waits for a procedure that this thread has
    // to run.
    sender.join();
    EXPECT_EQ(result, 30);
    EXPECT_EQ(seenBySender, 42);
    EXPECT_EQ(ranOn, uiThread_);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, 0x0401u);
    EXPECT_EQ(received[0].wParam, 32u);
    EXPECT_EQ(received[0].lParam, -2);
}

TEST_F(MessageWindowTest, ReplyMessageReleasesTheSenderWhileTheProcedureRuns) {
    WaitableEvent senderReturned(true, false);
    bool procedureSawSenderReturn = false;
    MessageWindow window([&](const Message&) -> intptr_t {
        EXPECT_TRUE(ReplyMessage(7));
        EXPECT_TRUE(InSendMessage()) << "still inside a sent message after replying";
        // The event is set after SendMessage has returned in the worker. If ReplyMessage did not
        // release the sender at once, this wait would run out after kGuardMs and record false.
        procedureSawSenderReturn = senderReturned.Wait(kGuardMs);
        return 99; // too late: the sender has its answer
    });
    intptr_t result = -1;
    std::thread sender([&] {
        result = window.SendMessage(1);
        senderReturned.Set();
    });
    EXPECT_TRUE(WaitForWakeUps(1));
    EXPECT_TRUE(CheckSynchronize());
    sender.join();
    EXPECT_TRUE(procedureSawSenderReturn);
    EXPECT_EQ(result, 7);
}

TEST_F(MessageWindowTest, InSendMessageAndReplyMessageKnowWhereTheMessageCameFrom) {
    struct Seen {
        bool inSendMessage;
        bool replied;
    };
    std::map<uint32_t, Seen> seen;
    MessageWindow window([&](const Message& message) -> intptr_t {
        const bool inSend = InSendMessage();
        // The procedure tries to reply to all four messages with 5 and then returns 1, so the
        // result a sender gets shows which of the two counted.
        seen[message.id] = {inSend, ReplyMessage(5)};
        return 1;
    });
    enum : uint32_t { kSentFromUi = 1, kPostedFromUi, kPostedFromWorker, kSentFromWorker };
    EXPECT_EQ(window.SendMessage(kSentFromUi), 1) << "a send on the UI thread calls the procedure at once";
    // The direct send bypasses the queue and raises no wake-up. The post on the next line is
    // queued even though it comes from the UI thread, which makes three wake-ups with the worker's
    // two messages.
    EXPECT_EQ(WakeUps(), 0);
    EXPECT_TRUE(window.PostMessage(kPostedFromUi));
    intptr_t workerResult = 0;
    std::thread worker([&] {
        EXPECT_TRUE(window.PostMessage(kPostedFromWorker));
        workerResult = window.SendMessage(kSentFromWorker);
    });
    EXPECT_TRUE(WaitForWakeUps(3));
    EXPECT_TRUE(CheckSynchronize());
    worker.join();

    const struct {
        const char* title;
        uint32_t id;
        bool inSendMessage;
    } rows[] = {
        {"sent on the UI thread", kSentFromUi, false},
        {"posted on the UI thread", kPostedFromUi, false},
        {"posted by a worker", kPostedFromWorker, false},
        {"sent by a worker", kSentFromWorker, true},
    };
    for (const auto& row : rows) {
        // Checked before the lookups, because operator[] would insert a blank entry for a message
        // that did not arrive.
        ASSERT_EQ(seen.count(row.id), 1u) << row.title;
        EXPECT_EQ(seen[row.id].inSendMessage, row.inSendMessage) << row.title;
        EXPECT_EQ(seen[row.id].replied, row.inSendMessage) << row.title;
    }
    EXPECT_EQ(workerResult, 5) << "the reply, not the return value";
    EXPECT_FALSE(InSendMessage()) << "outside any procedure";
    EXPECT_FALSE(ReplyMessage(1));
}

TEST_F(MessageWindowTest, MessagesAndSynchronisedCallsAreHandledInSendingOrder) {
    std::vector<int> order;
    MessageWindow window([&](const Message& message) {
        order.push_back(static_cast<int>(message.id));
        return 0;
    });
    std::vector<std::thread> senders;
    // Waiting for the wake-up count after each step fixes the queue order before the next thread
    // starts; without it the senders would race and the expected order would be arbitrary.
    window.PostMessage(1);
    EXPECT_TRUE(WaitForWakeUps(1));
    senders.emplace_back([&] { window.SendMessage(2); });
    EXPECT_TRUE(WaitForWakeUps(2));
    window.PostMessage(3);
    EXPECT_TRUE(WaitForWakeUps(3));
    // A synchronised call has no message id, so it records 4 itself; its place between 3 and 5
    // shows that it shares one order with the messages.
    senders.emplace_back([&] { platform::Synchronize([&] { order.push_back(4); }); });
    EXPECT_TRUE(WaitForWakeUps(4));
    senders.emplace_back([&] { window.SendMessage(5); });
    EXPECT_TRUE(WaitForWakeUps(5));
    EXPECT_TRUE(CheckSynchronize());
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    // Five items raised five wake-ups, and pumping them added none.
    EXPECT_EQ(WakeUps(), 5);
}

TEST_F(MessageWindowTest, ManyMessagesFromOneWorkerArriveInOrder) {
    constexpr int kMessages = 300;
    std::vector<int> order;
    MessageWindow window([&](const Message& message) {
        order.push_back(static_cast<int>(message.wParam));
        return 0;
    });
    WaitableEvent done(true, false);
    std::thread worker([&] {
        for (int i = 0; i < kMessages; ++i) {
            // Indexes 0, 3, 6 and so on are sent, the two after each are posted. A post that was
            // overtaken by the following send would show up as a swapped pair.
            if (i % 3 == 0)
                window.SendMessage(1, i);
            else
                window.PostMessage(1, i);
        }
        window.SendMessage(1, kMessages); // returns once everything before it has been handled
        done.Set();
    });
    // The UI thread has to keep serving while it waits: a plain wait on the event would leave the
    // worker stuck in its first send.
    EXPECT_TRUE(WaitWhileServing(done, kGuardMs));
    worker.join();
    // 300 loop messages plus the final one make 301 entries, and the size must be right before the
    // loop below indexes the vector.
    ASSERT_EQ(order.size(), static_cast<size_t>(kMessages + 1));
    for (int i = 0; i <= kMessages; ++i)
        ASSERT_EQ(order[i], i);
}

TEST_F(MessageWindowTest, DestroyingTheWindowReleasesBlockedSendersAndDropsQueuedMessages) {
    int handled = 0;
    auto window = std::make_unique<MessageWindow>([&](const Message&) {
        ++handled;
        return 9;
    });
    // The handle outlives the window, so threads can go on using it after the reset, when the
    // window object itself may no longer be touched.
    const auto handle = window->Handle();
    intptr_t results[2] = {-1, -1};
    std::vector<std::thread> senders;
    for (int i = 0; i < 2; ++i) {
        // The index is captured by value, since the loop changes it while the thread may still be
        // running.
        senders.emplace_back([&, i] { results[i] = handle.SendMessage(0x0401); });
        EXPECT_TRUE(WaitForWakeUps(i + 1));
    }
    EXPECT_TRUE(handle.PostMessage(0x0401));
    // Destroyed before any pumping, with two sends and a post still queued. The senders return 0,
    // neither their initial -1 nor the procedure's 9.
    window.reset();
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    CheckSynchronize();
    EXPECT_EQ(handled, 0) << "messages that arrive after the window is gone are ignored";

    EXPECT_FALSE(handle.IsWindow());
    EXPECT_EQ(handle.SendMessage(1), 0);
    EXPECT_FALSE(handle.PostMessage(1));
    intptr_t lateResult = -1;
    std::thread lateSender([&] { lateResult = handle.SendMessage(1); });
    lateSender.join();
    EXPECT_EQ(lateResult, 0);
    // The three wake-ups are those from before the destruction; the late send and post added none.
    EXPECT_EQ(WakeUps(), 3) << "nothing is queued for a destroyed window";
    EXPECT_FALSE(CheckSynchronize());
}

TEST_F(MessageWindowTest, AProcedureThatDestroysItsWindowReleasesItsSender) {
    std::unique_ptr<MessageWindow> window;
    WaitableEvent senderReturned(true, false);
    bool procedureSawSenderReturn = false;
    window = std::make_unique<MessageWindow>([&](const Message&) -> intptr_t {
        // The procedure destroys the window it is running for, yet goes on using its captures
        // afterwards, so the running callable must stay alive until it returns.
        window.reset();
        procedureSawSenderReturn = senderReturned.Wait(kGuardMs);
        return 9;
    });
    const auto handle = window->Handle();
    intptr_t result = -1;
    std::thread sender([&] {
        result = handle.SendMessage(1);
        senderReturned.Set();
    });
    EXPECT_TRUE(WaitForWakeUps(1));
    EXPECT_TRUE(CheckSynchronize());
    sender.join();
    EXPECT_TRUE(procedureSawSenderReturn);
    // The sender was released by the destruction, so it gets 0, and the 9 returned later reaches
    // nobody.
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(handle.IsWindow());
}

TEST_F(MessageWindowTest, ExceptionFromTheProcedureIsReportedAndTheSenderReleased) {
    MessageWindow window([](const Message& message) -> intptr_t {
        if (message.id == 1) throw std::runtime_error("procedure failed");
        return 5;
    });
    WaitableEvent done(true, false);
    intptr_t failed = -1, next = -1;
    std::thread sender([&] {
        failed = window.SendMessage(1);
        // The second send shows that the window still works after an exception and that the worker
        // was not left blocked.
        next = window.SendMessage(2);
        done.Set();
    });
    EXPECT_TRUE(WaitWhileServing(done, kGuardMs));
    sender.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(next, 5);
    EXPECT_EQ(window.SendMessage(1), 0) << "a direct send that raised answers 0 too";
    const auto reports = Reports();
    // One report is from the worker's send and one from the direct send; both name the UI thread,
    // where the procedure ran.
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.message, "procedure failed");
        EXPECT_EQ(report.thread, uiThread_);
    }
}

// The port closes from inside one of its own event messages: the procedure waits for the event
// thread, which is blocked on that message, and keeps serving the thread's next message meanwhile.
TEST_F(MessageWindowTest, WaitFromInsideAProcedureReleasesItsSenderAndServesItsNextMessage) {
    WaitableEvent finished(true, false);
    std::thread worker;
    std::vector<int> handled;
    bool released = false;
    MessageWindow window([&](const Message& message) -> intptr_t {
        handled.push_back(static_cast<int>(message.id));
        // The third argument names the thread whose pending send is to be released. Message 1
        // releases the worker with 0, the worker sends 2, and that is handled inside this wait,
        // nested in message 1, giving 10 + 2 = 12. The worker then sets the event, which ends the
        // wait.
        if (message.id == 1) released = WaitWhileServing(finished, kGuardMs, worker.get_id());
        return 10 + message.id;
    });
    intptr_t first = -1, second = -1;
    // The thread is assigned before the pump below runs the procedure on this same thread, so
    // get_id() there already names the worker.
    worker = std::thread([&] {
        first = window.SendMessage(1);
        second = window.SendMessage(2);
        finished.Set();
    });
    EXPECT_TRUE(WaitForWakeUps(1));
    EXPECT_TRUE(CheckSynchronize());
    worker.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(first, 0) << "released without a reply";
    EXPECT_EQ(second, 12);
    // Message 2 is recorded while message 1 is still in progress, since its entry is added before
    // the wait begins.
    EXPECT_EQ(handled, (std::vector<int>{1, 2}));
}

} // namespace
