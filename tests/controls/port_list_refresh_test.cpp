// The port list follows plugging: adapters come and go in a test device tree watched as /dev is.
#include "controls/com_combo_box.h"
#include "tests/controls/selector_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/test_device_tree.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs the combo box against the test device tree, while the port itself stays on the recording
// fake of the base class.
class PortListRefresh : public FakePortTest {
  protected:
    PortListRefresh() {
        // The machine's own lister, over the test's tree.
        previousLister_ = SetComPortLister({});
    }
    // The lister is shared by the whole process, so the former one has to return for later tests.
    ~PortListRefresh() override { SetComPortLister(previousLister_); }

    // Runs the event loop until the items equal the expected ones, order included, or 5 seconds
    // pass.
    bool WaitForItems(const TComComboBox& box, std::vector<std::string> expected) {
        return QTest::qWaitFor([&] { return ItemTexts(box) == expected; }, 5000);
    }

    TestDeviceTree tree;
    // The slave ends serve as the device nodes that get plugged in.
    testsupport::PtyPair first, second;

  private:
    TComPortLister previousLister_;
};

} // namespace

TEST_F(PortListRefresh, TheListFollowsPluggingAndKeepsTheSelectionWithoutApplyingAnything) {
    tree.Plug("ttyUSB0", first.slavePath(), "A50285BI");
    TComComboBox box;
    box.SetComProperty(cpPort);
    // With automatic applying on, a refresh that wrongly counted as a choice would show up in
    // device.Calls() at the end.
    box.SetAutoApply(true);
    port.SetPort("ttyUSB0");
    box.SetComPort(&port);
    ASSERT_EQ(ItemTexts(box), std::vector<std::string>{"ttyUSB0"});
    EXPECT_EQ(box.GetText(), "ttyUSB0");
    // Which adapter a name is shows as the item's tool tip, never as the name.
    EXPECT_EQ(box.itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("FT232R USB UART (A50285BI)"));

    tree.Plug("ttyUSB1", second.slavePath(), "FT4XYZ12", "1-2");
    ASSERT_TRUE(WaitForItems(box, {"ttyUSB0", "ttyUSB1"}));
    EXPECT_EQ(box.GetText(), "ttyUSB0") << "the selection survives a refresh";
    EXPECT_EQ(box.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("FT232R USB UART (FT4XYZ12)"));

    // Unplugging the selected adapter clears the box but not the port's own name, which is how the
    // selection can come back below.
    tree.Unplug("ttyUSB0");
    ASSERT_TRUE(WaitForItems(box, {"ttyUSB1"}));
    EXPECT_EQ(box.currentIndex(), -1) << "a port that is not present leaves nothing selected";

    tree.Plug("ttyUSB0", first.slavePath(), "A50285BI");
    ASSERT_TRUE(WaitForItems(box, {"ttyUSB0", "ttyUSB1"}));
    EXPECT_EQ(box.GetText(), "ttyUSB0") << "the port's name is shown again once it is back";
    EXPECT_EQ(port.Port(), "ttyUSB0");
    EXPECT_TRUE(device.Calls().empty()) << "a refresh applies nothing";
}

TEST_F(PortListRefresh, OtherSettingsListsDoNotWatch) {
    TComComboBox box;
    box.SetComProperty(cpBaudRate);
    const std::vector<std::string> before = ItemTexts(box);
    tree.Plug("ttyUSB0", first.slavePath(), "A50285BI");
    // Leaves time for a watcher to react; the explicit refresh afterwards must not change a baud
    // rate list either.
    QTest::qWait(100);
    box.RefreshPortList();
    EXPECT_EQ(ItemTexts(box), before);
}
