#pragma once
// A loaded 80 x 24 terminal attached to an open port on the recording fake device, with helpers to
// receive bytes, read rows back and see what reached the device.

#include "serial/com_port.h"
#include "terminal/com_terminal.h"
#include "tests/support/fake_serial_device.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class TerminalTest : public ::testing::Test {
  protected:
    TerminalTest() {
        port.SetDeviceOpener(device.MakeOpener());
        port.Open();
        terminal = std::make_unique<TComTerminal>();
        terminal->SetComPort(&port);
        terminal->Loaded();
    }

    // A block as the port hands it to its links.
    void Receive(const std::string& Bytes) {
        terminal->RxBuf(&port, Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
    }
    // The text of buffer row Y, empty cells as spaces, without trailing empties.
    std::string Row(int Y) const {
        std::string Text;
        const int Length = terminal->Buffer().GetLineLength(Y);
        for (int X = 1; X <= Length; ++X) {
            const char Ch = terminal->Buffer().GetChar(X, Y).Ch;
            Text.push_back(Ch == 0 ? ' ' : Ch);
        }
        return Text;
    }
    TTermPoint Caret() const { return terminal->CaretPos(); }
    // What the terminal wrote to the device since the last call.
    std::string Sent() {
        std::string All = device.Written();
        std::string New = All.substr(sentSeen);
        sentSeen = All.size();
        return New;
    }
    // Shows the terminal in its own window with the keyboard focus.
    void ShowFocused() {
        terminal->show();
        terminal->activateWindow();
        QApplication::setActiveWindow(terminal.get());
        terminal->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    testsupport::FakeSerialDevice device; // outlives the port and its handle
    TComPort port;
    std::unique_ptr<TComTerminal> terminal;
    std::size_t sentSeen = 0;
};

inline std::string Esc(const std::string& Rest) {
    return "\x1b" + Rest;
}
