#pragma once
// A port on the recording fake with a fixed list of machine ports, and the user's way of choosing a
// combo box's item (through its drop-down list).

#include "controls/com_select.h"
#include "qtsupport/exception_display.h"
#include "tests/qtsupport/combo_box_user.h"
#include "tests/serial/port_fixture.h"

#include <QComboBox>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

inline const std::vector<std::string> kMachinePorts = {"COM1", "COM2", "ttyUSB0"};

class SelectorTest : public FakePortTest {
  protected:
    SelectorTest() {
        previousLister_ = SetComPortLister([](std::vector<std::string>& list) { list = kMachinePorts; });
        previousPresenter_ = qtsupport::SetExceptionPresenter(
            [this](const QString& message) { shownErrors.push_back(message); });
        // No event thread: these tests are about settings, not events.
        port.SetEvents({});
    }
    ~SelectorTest() override {
        SetComPortLister(previousLister_);
        qtsupport::SetExceptionPresenter(previousPresenter_);
    }

    std::vector<QString> shownErrors; // what the application's message box would have shown

  private:
    TComPortLister previousLister_;
    qtsupport::ExceptionPresenter previousPresenter_;
};

inline std::vector<std::string> ItemTexts(const QComboBox& box) {
    std::vector<std::string> texts;
    for (int index = 0; index < box.count(); ++index)
        texts.push_back(box.itemText(index).toStdString());
    return texts;
}
