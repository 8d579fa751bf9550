// Opening, closing, reopening and destroying a port: the order of its notifications, its failures,
// and the setters that refuse while open.
#include "platform/runtime/application_exception.h"
#include "serial/com_port.h"
#include "tests/serial/port_fixture.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::string>;

// The log and the link outlive the port, which still reports to them while it closes in its
// destructor.
class PortLifecycleTest : public ::testing::Test {
  protected:
    // No events, so no event thread: the device sees only the open's and the close's own calls.
    PortLifecycleTest() {
        port.SetDeviceOpener(device.MakeOpener());
        port.SetEvents({});
        log.Attach(port);
        log.Attach(link);
        port.RegisterLink(&link);
    }

    // Members are destroyed in reverse order, so port has to stay last: its destructor still
    // closes through device and reports to log and link.
    testsupport::FakeSerialDevice device;
    EventLog log;
    TComLink link;
    TComPort port;
};

// The lines are read after AfterOpen, and for each line the link hears before the port's own
// handler. DSR is reported although it is off, so listeners start from a known state. The ring bit
// is set too but adds no entry.
TEST_F(PortLifecycleTest, OpenTellsLinksThenHandlersAndReportsEachInputLine) {
    device.SetModemStatus(platform::MS_CTS_ON | platform::MS_RLSD_ON | platform::MS_RING_ON);
    port.Open();
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(log.entries, (Entries{"BeforeOpen", "link Conn 1", "AfterOpen", "link CTS 1", "CTSChange 1",
                                    "link DSR 0", "DSRChange 0", "link RLSD 1", "RLSDChange 1"}));
}

// On close the order differs from open: the link hears all three lines go off first, then the
// handlers do. CTS and RLSD are reported off even though DSR alone was on.
TEST_F(PortLifecycleTest, CloseReportsLinesOffAbortsTransfersThenClosesTheDevice) {
    device.SetModemStatus(platform::MS_DSR_ON);
    port.Open();
    log.entries.clear();
    device.ClearCalls();
    port.OnBeforeClose = [&](platform::TObject*) {
        log.Add("BeforeClose");
        // The calls were cleared after the open, so an empty list here proves that the purge has
        // not run yet and a handler can still use the line.
        EXPECT_TRUE(device.CallNames().empty()) << "nothing is stopped before OnBeforeClose";
    };
    port.Close();
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(log.entries, (Entries{"link CTS 0", "link DSR 0", "link RLSD 0", "CTSChange 0", "DSRChange 0",
                                    "RLSDChange 0", "BeforeClose", "link Conn 0", "AfterClose"}));
    ASSERT_EQ(device.CallNames(), (Entries{"PurgeComm", "Close"}));
    // Both abort flags go out in one purge, which ends pending writes and reads before the handle
    // is closed.
    EXPECT_EQ(device.Calls()[0].value, platform::PURGE_TXABORT | platform::PURGE_RXABORT);
    EXPECT_EQ(device.OpenHandles(), 0);
}

// The second Open is checked by comparing the number of device calls before and after it, since
// the first open has already filled the list.
TEST_F(PortLifecycleTest, OpenTwiceAndCloseWhenClosedDoNothing) {
    port.Close();
    EXPECT_TRUE(log.entries.empty());
    port.Open();
    const size_t calls = device.Calls().size();
    log.entries.clear();
    port.Open();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(device.Calls().size(), calls);
    port.Close();
    log.entries.clear();
    port.Close();
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(PortLifecycleTest, OpenOfAMissingDeviceRaisesCodeOneWithTheSystemNumberAndStaysClosed) {
    device.FailNext("Open", ENOENT);
    const EComPort error = RaisedBy([&] { port.Open(); });
    EXPECT_EQ(error.Code(), 1);
    EXPECT_EQ(error.WinCode(), 2);
    EXPECT_STREQ(error.what(), EComPort(1, ENOENT).what());
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(log.entries, Entries{"BeforeOpen"});
    // SetDTR does not look at Connected() first. It goes to the device layer with the handle the
    // failed open left invalid, and the error comes from there as code 12, not code 1.
    EXPECT_EQ(RaisedBy([&] { port.SetDTR(true); }).Code(), 12) << "still the invalid device";
}

// The device is already open when SetCommState fails, so Open has to close it before the error
// leaves. Links never heard "Conn 1", so they get no "Conn 0" either.
TEST_F(PortLifecycleTest, FailedConfigurationClosesTheDeviceAgainWithoutAfterOpen) {
    device.FailNext("SetCommState", EINVAL);
    EXPECT_EQ(RaisedBy([&] { port.Open(); }).Code(), 7);
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(log.entries, Entries{"BeforeOpen"});
    EXPECT_EQ(device.CallNames(), (Entries{"Open", "SetupComm", "SetCommState", "Close"}));
    EXPECT_EQ(device.OpenHandles(), 0);
    port.Open();
    EXPECT_TRUE(port.Connected()) << "a later open works";
}

// The modem lines are read as the last step, after links and handlers were told the port is open.
// A failure there is raised but undoes nothing, so a caller that catches an error from Open must
// still ask Connected().
TEST_F(PortLifecycleTest, FailingLineReportAtTheEndOfOpenLeavesThePortOpen) {
    device.FailNext("GetCommModemStatus", EIO);
    EXPECT_EQ(RaisedBy([&] { port.Open(); }).Code(), 11);
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(log.entries, (Entries{"BeforeOpen", "link Conn 1", "AfterOpen"}));
}

// The purge fails after OnBeforeClose but before links hear "Conn 0", so the port keeps its handle
// and stays connected. The injected failure is used up by then, and calling Close again completes
// the job.
TEST_F(PortLifecycleTest, FailingPurgeInCloseRaisesCodeFiveAndLeavesThePortOpen) {
    port.Open();
    log.entries.clear();
    device.FailNext("PurgeComm", EIO);
    const EComPort error = RaisedBy([&] { port.Close(); });
    EXPECT_EQ(error.Code(), 5);
    EXPECT_EQ(error.WinCode(), EIO);
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(log.entries.back(), "BeforeClose");
    EXPECT_EQ(device.OpenHandles(), 1);
    port.Close();
    EXPECT_FALSE(port.Connected());
}

TEST_F(PortLifecycleTest, RenamingAnOpenPortReopensItUnderTheNewName) {
    port.Open();
    log.entries.clear();
    device.ClearCalls();
    // COM1 is the name a new port starts with, so this assignment changes nothing and must not
    // reopen the line.
    port.SetPort("COM1");
    EXPECT_TRUE(log.entries.empty()) << "same name";
    EXPECT_TRUE(device.CallNames().empty());

    // The line and link handlers are removed so that the log holds just the four open and close
    // events of the reopening.
    port.OnCTSChange = nullptr;
    port.OnDSRChange = nullptr;
    port.OnRLSDChange = nullptr;
    link.OnCTSChange = link.OnDSRChange = link.OnRLSDChange = link.OnConn = nullptr;
    port.SetPort("COM2");
    EXPECT_EQ(port.Port(), "COM2");
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(log.entries, (Entries{"BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen"}));
    const auto calls = device.Calls();
    ASSERT_GE(calls.size(), 3u);
    // Index 0 is the purge that begins the close. The old device is closed before the new name is
    // opened, so the two are not held at the same time.
    EXPECT_EQ(calls[1].name, "Close");
    EXPECT_EQ(calls[2].name, "Open");
    EXPECT_EQ(calls[2].argument, "COM2");

    log.entries.clear();
    device.ClearCalls();
    port.SetPort("com2");
    EXPECT_EQ(log.entries.size(), 4u) << "names compare case-sensitively";
}

TEST_F(PortLifecycleTest, RenamingAClosedPortOnlyStoresTheName) {
    port.SetPort("ttyUSB3");
    EXPECT_EQ(port.Port(), "ttyUSB3");
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(device.CallNames().empty());
    port.Open();
    EXPECT_EQ(device.Calls()[0].argument, "ttyUSB3");
}

// Setting the value already in force is accepted while open; a different value raises code 14 and
// leaves the old one. No system call is involved, so WinCode stays -1.
TEST_F(PortLifecycleTest, SyncMethodAndPriorityRefuseAChangeWhileOpen) {
    port.SetSyncMethod(smNone);
    port.SetEventThreadPriority(tpHigher);
    EXPECT_EQ(port.SyncMethod(), smNone);
    port.Open();
    port.SetSyncMethod(smNone);
    port.SetEventThreadPriority(tpHigher);
    const EComPort error = RaisedBy([&] { port.SetSyncMethod(smWindowSync); });
    EXPECT_EQ(error.Code(), 14);
    EXPECT_EQ(error.WinCode(), -1);
    EXPECT_EQ(error.what(), ComEngineMessage(14));
    EXPECT_EQ(port.SyncMethod(), smNone);
    EXPECT_EQ(RaisedBy([&] { port.SetEventThreadPriority(tpIdle); }).Code(), 14);
    EXPECT_EQ(port.EventThreadPriority(), tpHigher);
    port.SetEvents({evRxChar}); // stored only, open or not
    EXPECT_EQ(port.Events(), TComEvents{evRxChar});
}

TEST_F(PortLifecycleTest, ConnectedPropertyOpensAndClosesButOnlyStoresWhileLoading) {
    port.SetConnected(true);
    EXPECT_TRUE(port.Connected());
    port.SetConnected(false);
    EXPECT_FALSE(port.Connected());

    log.entries.clear();
    device.ClearCalls();
    // Between BeginLoading and Loaded, SetConnected just records the wish, and Connected() returns
    // that recorded value although no device is open. Loaded then does the real open, with
    // BeforeOpen as its first event.
    port.BeginLoading();
    port.SetConnected(true);
    EXPECT_TRUE(port.Connected());
    EXPECT_TRUE(device.CallNames().empty()) << "stored, not opened";
    port.Loaded();
    EXPECT_FALSE(port.IsLoading());
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(log.entries.front(), "BeforeOpen");
    EXPECT_EQ(device.CallNames().front(), "Open");
}

TEST_F(PortLifecycleTest, FailedOpenWhileLoadingGoesToTheApplicationHandler) {
    std::string shown;
    // An exception_ptr can't be inspected directly, so the handler rethrows it to get at the
    // EComPort inside.
    auto previous = platform::SetApplicationExceptionHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const EComPort& e) {
            shown = e.what();
        }
    });
    port.BeginLoading();
    port.SetConnected(true);
    device.FailNext("Open", EACCES);
    EXPECT_NO_THROW(port.Loaded());
    // The handler captures shown by reference, so the previous one is put back before this test's
    // locals go away.
    platform::SetApplicationExceptionHandler(previous);
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(shown, EComPort(1, EACCES).what());
}

// While designing, Open and Close do nothing to the device and setters just store their values.
// Even SetSyncMethod is accepted with Connected() true, which would raise code 14 on a port that
// is really open.
TEST_F(PortLifecycleTest, DesigningPortNeverTouchesADevice) {
    port.SetDesigning(true);
    port.Open();
    port.SetConnected(true);
    EXPECT_TRUE(port.Connected()) << "stored";
    port.SetBaudRate(br300);
    port.SetPort("COM7");
    port.SetSyncMethod(smWindowSync);
    port.Close();
    port.Loaded();
    EXPECT_TRUE(device.CallNames().empty());
    EXPECT_TRUE(log.entries.empty());
    // The stored flag is cleared while the port is still designing, so it doesn't leave that mode
    // claiming a connection that was never made.
    port.SetConnected(false);
    port.SetDesigning(false);
}

TEST_F(PortLifecycleTest, LinksRegisterOnceAndUnregisterOnce) {
    // The fixture's constructor has registered link already, so this is the second registration.
    // Both a duplicate and an unknown link raise code 18.
    EXPECT_EQ(RaisedBy([&] { port.RegisterLink(&link); }).Code(), 18);
    port.UnRegisterLink(&link);
    const EComPort error = RaisedBy([&] { port.UnRegisterLink(&link); });
    EXPECT_EQ(error.Code(), 18);
    EXPECT_EQ(error.what(), ComEngineMessage(18));
    port.Open();
    EXPECT_TRUE(std::find(log.entries.begin(), log.entries.end(), "link Conn 1") == log.entries.end());
    port.RegisterLink(&link);
}

// TriggersOnRxChar() combines the stored value with the presence of a receive link: it reads false
// while a link with OnRxBuf is registered, and its setter then raises code 22. The stored value is
// kept and shows again once that link is gone.
TEST_F(PortLifecycleTest, AReceiveLinkOverridesTriggersOnRxCharAndRefusesItsSetter) {
    EXPECT_TRUE(port.TriggersOnRxChar());
    EXPECT_FALSE(port.HasLink()) << "a link with only OnConn is no receive link";
    TComLink receiver;
    receiver.OnRxBuf = [](platform::TObject*, const char*, int32_t) {};
    port.RegisterLink(&receiver);
    EXPECT_TRUE(port.HasLink());
    EXPECT_FALSE(port.TriggersOnRxChar());
    const EComPort error = RaisedBy([&] { port.SetTriggersOnRxChar(true); });
    EXPECT_EQ(error.Code(), 22);
    EXPECT_EQ(error.what(), ComEngineMessage(22));
    port.UnRegisterLink(&receiver);
    EXPECT_TRUE(port.TriggersOnRxChar()) << "the stored value shows again";
    port.SetTriggersOnRxChar(false);
    EXPECT_FALSE(port.TriggersOnRxChar());

    // Assigning OnRxBuf after registering counts only from the next change of the list.
    link.OnRxBuf = [](platform::TObject*, const char*, int32_t) {};
    // link now has OnRxBuf, yet the setter still works because the port has not looked at its
    // links again. Registering other, which has no handler at all, makes it look and find link.
    port.SetTriggersOnRxChar(true);
    TComLink other;
    port.RegisterLink(&other);
    EXPECT_FALSE(port.TriggersOnRxChar());
    // other is a local and dies before the fixture's port, so it must be off the list by then.
    port.UnRegisterLink(&other);
}

// The first callback removes itself and a link not yet reached. The walk must neither skip second,
// which moves up a place, nor call third, which is no longer registered.
TEST_F(PortLifecycleTest, ACallbackMayUnregisterLinksWhileThePortWalksThem) {
    TComLink second, third;
    Entries heard;
    link.OnConn = [&](platform::TObject*, bool) {
        heard.push_back("first");
        port.UnRegisterLink(&link);
        port.UnRegisterLink(&third);
    };
    second.OnConn = [&](platform::TObject*, bool) { heard.push_back("second"); };
    third.OnConn = [&](platform::TObject*, bool) { heard.push_back("third"); };
    port.RegisterLink(&second);
    port.RegisterLink(&third);
    port.Open();
    EXPECT_EQ(heard, (Entries{"first", "second"}));
    // second and the heard list it captures end with this test, while the port closes later, in
    // the fixture's destructor, and would call into them.
    port.UnRegisterLink(&second);
}

// A port whose event-thread seams record when they run.
class SeamPort : public TComPort {
  public:
    SeamPort(Entries& trace, testsupport::FakeSerialDevice& device) : trace_(trace), device_(device) {}
    // Close has to run here. Once the base destructor runs, virtual calls no longer reach this
    // class, and its DestroyEventThread would not be used.
    ~SeamPort() override { Close(); }
    bool Created() const { return ThreadCreated(); }

  protected:
    void CreateEventThread() override {
        trace_.push_back("CreateEventThread");
        threadCreated_ = true;
    }
    void DestroyEventThread() override {
        // The entry names the latest device call at this moment, which shows where in the close
        // the thread is freed. At least one call must have been recorded, as back() needs a
        // non-empty list.
        trace_.push_back("DestroyEventThread after " + device_.CallNames().back());
        threadCreated_ = false;
    }

  private:
    Entries& trace_;
    testsupport::FakeSerialDevice& device_;
};

TEST(PortEventThreadSeams, ThreadIsMadeOnlyForNonEmptyEventsAndFreedBetweenPurgeAndClose) {
    testsupport::FakeSerialDevice device;
    Entries trace;
    SeamPort port(trace, device);
    port.SetDeviceOpener(device.MakeOpener());
    port.OnAfterOpen = [&](platform::TObject*) { trace.push_back("AfterOpen"); };
    port.OnBeforeClose = [&](platform::TObject*) {
        trace.push_back("BeforeClose");
        // Starting from an empty call list means that OnAfterClose copies just the calls of this
        // close into the trace.
        device.ClearCalls();
    };
    port.OnAfterClose = [&](platform::TObject*) {
        for (const std::string& call : device.CallNames())
            trace.push_back(call);
        trace.push_back("AfterClose");
    };

    port.SetEvents({});
    port.Open();
    EXPECT_FALSE(port.Created());
    port.Close();
    EXPECT_EQ(trace, (Entries{"AfterOpen", "BeforeClose", "PurgeComm", "Close", "AfterClose"}));

    trace.clear();
    port.SetEvents({evRxChar, evCTS});
    port.Open();
    EXPECT_TRUE(port.Created());
    port.Close();
    EXPECT_FALSE(port.Created());
    // The device calls are copied into the trace at AfterClose, so "PurgeComm" stands after the
    // thread's entry although it ran before it. The text "after PurgeComm" gives the true order.
    EXPECT_EQ(trace, (Entries{"CreateEventThread", "AfterOpen", "BeforeClose",
                              "DestroyEventThread after PurgeComm", "PurgeComm", "Close", "AfterClose"}));
}

// A control that listens to a port through a link and lets go when the port is destroyed.
class LinkedControl : public platform::TComponent {
  public:
    void Attach(TCustomComPort* port) {
        port_ = port;
        // FreeNotification is what makes the port's destruction arrive in Notification below.
        // Without it port_ would be left pointing at a deleted port.
        port_->FreeNotification(this);
        port_->RegisterLink(&link);
    }
    TCustomComPort* port_ = nullptr;
    TComLink link;

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override {
        platform::TComponent::Notification(component, operation);
        if (operation == platform::opRemove && component == port_) {
            // This runs while the port is being destroyed, so the port must send the notification
            // while its list of links can still be changed.
            port_->UnRegisterLink(&link);
            port_ = nullptr;
        }
    }
};

TEST(PortDestruction, DestroyingAnOpenPortClosesItThenDetachesEveryLinkedControl) {
    testsupport::FakeSerialDevice device;
    LinkedControl first, second;
    Entries trace;
    {
        auto port = std::make_unique<TComPort>();
        port->SetDeviceOpener(device.MakeOpener());
        first.Attach(port.get());
        second.Attach(port.get());
        // The handler is assigned after Attach and is still heard, because the link is registered
        // by address and not copied.
        first.link.OnConn = [&](platform::TObject*, bool on) {
            trace.push_back(on ? "first on" : "first off");
        };
        port->OnAfterClose = [&](platform::TObject*) { trace.push_back("AfterClose"); };
        port->Open();
        trace.clear();
        port.reset();
    }
    // "first off" shows that the links are still registered when the destructor closes the port;
    // they are detached after that. second has no OnConn handler and so leaves no entry.
    EXPECT_EQ(trace, (Entries{"first off", "AfterClose"}));
    EXPECT_EQ(first.port_, nullptr);
    EXPECT_EQ(second.port_, nullptr);
    EXPECT_EQ(device.OpenHandles(), 0);
}

// A destructor must not let the error out, so it goes to the application handler, once. The handle
// is released all the same, unlike in a direct Close, where a failing purge leaves the port open.
TEST(PortDestruction, AFailingPurgeStillLetsTheDeviceGo) {
    testsupport::FakeSerialDevice device;
    int reported = 0;
    auto previous = platform::SetApplicationExceptionHandler([&](std::exception_ptr) { ++reported; });
    {
        TComPort port;
        port.SetDeviceOpener(device.MakeOpener());
        port.Open();
        device.FailNext("PurgeComm", EIO);
    }
    platform::SetApplicationExceptionHandler(previous);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(device.OpenHandles(), 0);
}

TEST(PortDestruction, ThePortIsAnOwnedComponent) {
    auto owner = std::make_unique<platform::TComponent>();
    // The owner deletes the port, so it is held by a raw pointer here; a smart pointer would
    // delete it a second time.
    auto* port = new TComPort(owner.get());
    port->SetName("ComPort1");
    EXPECT_EQ(port->Owner(), owner.get());
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->Components(0)->Name(), "ComPort1");
    owner.reset(); // deletes the port; a leak or double free shows under the sanitizers
}

TEST(PortSetupDialog, RunsTheInstalledDialogOrNothing) {
    TComPort port;
    port.ShowSetupDialog();
    TCustomComPort* shown = nullptr;
    // The hook is static and so shared by all ports. It captures the local shown, which is why the
    // previous hook is restored before the test ends.
    auto previous = TCustomComPort::SetSetupDialogHook([&](TCustomComPort& p) { shown = &p; });
    port.ShowSetupDialog();
    TCustomComPort::SetSetupDialogHook(previous);
    EXPECT_EQ(shown, &port);
}

} // namespace
