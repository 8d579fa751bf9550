#pragma once
// The program's window set over a test device tree: USB serial adapters that are symbolic links to
// pseudo-terminals, listed by the machine's own port lister from a fake sysfs and watched as /dev is.

#include "tests/app/app_fixture.h"
#include "tests/app/window_state.h"
#include "tests/support/test_device_tree.h"

#include <QLabel>
#include <memory>
#include <string>

class LineLostTest : public AppTest {
  protected:
    LineLostTest() { previousLister_ = SetComPortLister({}); }
    ~LineLostTest() override {
        forms.reset(); // before the tree goes
        SetComPortLister(previousLister_);
    }

    // Starts with the port on ttyUSB0 at 19200 Bd, an adapter with a serial number, and opens it.
    void StartOnAdapter() {
        tree.Plug("ttyUSB0", line.slavePath(), "A50285BI");
        WriteSettings("[ComPort1]\nPort=ttyUSB0\nBaudRate=19200\n");
        Start();
        Click(Form1->Button1);
        ASSERT_EQ(StateOf(*Form1), kOpen);
    }

    // The far end goes away and the node with it, as when the adapter is pulled.
    void PullAdapter(testsupport::PtyPair& far, const std::string& name = "ttyUSB0",
                     const std::string& usbPort = "1-1") {
        far.CloseMaster();
        ASSERT_TRUE(QTest::qWaitFor([] { return !Form1->ComPort1->Connected(); }, 5000));
        tree.Unplug(name, usbPort);
    }
    void PullAdapter() { PullAdapter(line); }

    bool WaitForOpen() {
        return QTest::qWaitFor([] { return Form1->ComPort1->Connected(); }, 5000);
    }

    std::string Status() const { return Form1->LineStatus->text().toStdString(); }

    TestDeviceTree tree;

  private:
    TComPortLister previousLister_;
};
