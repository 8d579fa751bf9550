#include "controls/com_combo_box.h"
#include "controls/com_radio_group.h"
#include "serial/com_strings.h"
#include "tests/controls/selector_fixture.h"

#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// --- Item lists

struct ListCase {
    TComProperty property;
    std::vector<std::string> items;
};

TEST_F(SelectorTest, EachPropertyListsItsValuesInOrdinalOrderAndSelectsItemZeroWithoutAPort) {
    const ListCase cases[] = {
        {cpPort, kMachinePorts},
        {cpBaudRate,
         {"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000",
          "57600", "115200", "128000", "256000"}},
        {cpDataBits, {"5", "6", "7", "8"}},
        {cpStopBits, {"1", "1.5", "2"}},
        {cpParity, {"None", "Odd", "Even", "Mark", "Space"}},
        {cpFlowControl, {"Hardware", "Software", "None", "Custom"}},
    };
    TComComboBox box;
    for (const ListCase& row : cases) {
        SCOPED_TRACE(testing::Message() << "property " << int(row.property));
        box.SetComProperty(row.property);
        EXPECT_EQ(box.GetComProperty(), row.property);
        EXPECT_EQ(ItemTexts(box), row.items);
        EXPECT_EQ(box.currentIndex(), 0);
    }
    box.SetComProperty(cpNone);
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.GetText(), "");
}

TEST_F(SelectorTest, BothControlsStartUnboundAsDropDownListAndEmptyGroup) {
    TComComboBox box;
    EXPECT_FALSE(box.isEditable());
    EXPECT_EQ(box.GetComProperty(), cpNone);
    EXPECT_EQ(box.GetComPort(), nullptr);
    EXPECT_FALSE(box.GetAutoApply());
    TComRadioGroup group;
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(group.ItemCount(), 0);
    group.SetComProperty(cpParity);
    EXPECT_EQ(group.ItemCount(), 5);
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_EQ(group.findChildren<QRadioButton*>().size(), 5);
    group.SetComProperty(cpNone);
    EXPECT_EQ(group.findChildren<QRadioButton*>().size(), 0);
    EXPECT_EQ(group.ItemIndex(), -1);
}

TEST_F(SelectorTest, APortListThatCannotBeReadPropagatesAndLeavesNoStaleItems) {
    SetComPortLister([](std::vector<std::string>&) { throw EComPort(ComErrorCode::RegistryFailed, 2); });
    TComComboBox box;
    box.SetComProperty(cpBaudRate);
    const EComPort error = RaisedBy([&] { box.SetComProperty(cpPort); });
    EXPECT_EQ(error.Code(), ComErrorCode::RegistryFailed);
    EXPECT_EQ(box.count(), 0); // baud rates must not pass for port names
}

// --- Showing the port's value and taking the user's choice, for every setting

struct SettingCase {
    const char* title;
    TComProperty property;
    std::function<void(TCustomComPort&)> prepare; // gives the port a value that is not the default
    std::string shown;                            // what the box shows for it
    int shownIndex;
    int choice;                                       // the item the user picks
    std::function<bool(const TCustomComPort&)> taken; // the port holds the picked value
};

std::vector<SettingCase> SettingCases() {
    return {
        {"port", cpPort, [](TCustomComPort& p) { p.SetPort("COM2"); }, "COM2", 1, 2,
         [](const TCustomComPort& p) { return p.Port() == "ttyUSB0"; }},
        {"baud rate", cpBaudRate, [](TCustomComPort&) {}, "9600", 7, 13,
         [](const TCustomComPort& p) { return p.BaudRate() == br115200; }},
        {"data bits", cpDataBits, [](TCustomComPort& p) { p.SetDataBits(dbSeven); }, "7", 2, 0,
         [](const TCustomComPort& p) { return p.DataBits() == dbFive; }},
        {"stop bits", cpStopBits, [](TCustomComPort& p) { p.SetStopBits(sbTwoStopBits); }, "2", 2, 1,
         [](const TCustomComPort& p) { return p.StopBits() == sbOne5StopBits; }},
        {"parity", cpParity, [](TCustomComPort& p) { p.Parity().SetBits(prEven); }, "Even", 2, 4,
         [](const TCustomComPort& p) { return p.Parity().Bits() == prSpace; }},
        {"flow control", cpFlowControl, [](TCustomComPort& p) { p.FlowControl().SetFlowControl(fcSoftware); },
         "Software", 1, 0,
         [](const TCustomComPort& p) { return p.FlowControl().GetFlowControl() == fcHardware; }},
    };
}

TEST_F(SelectorTest, AComboBoxShowsThePortsValueAndAppliesTheUsersChoiceBeforeOnChange) {
    for (const SettingCase& row : SettingCases()) {
        SCOPED_TRACE(row.title);
        TComPort bound;
        row.prepare(bound);
        TComComboBox box;
        box.show();
        box.SetComProperty(row.property);
        box.SetComPort(&bound);
        EXPECT_EQ(box.currentIndex(), row.shownIndex);
        EXPECT_EQ(box.GetText(), row.shown);

        box.SetAutoApply(true);
        bool takenBeforeOnChange = false;
        int changes = 0;
        box.OnChange = [&](platform::TObject* sender) {
            EXPECT_EQ(sender, static_cast<platform::TObject*>(&box));
            takenBeforeOnChange = row.taken(bound);
            ++changes;
        };
        ChooseByUser(box, row.choice);
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(takenBeforeOnChange);
        EXPECT_TRUE(row.taken(bound));
    }
}

TEST_F(SelectorTest, WithoutAutoApplyTheChoiceWaitsForApplySettings) {
    TComComboBox box;
    box.show();
    box.SetComProperty(cpBaudRate);
    box.SetComPort(&port);
    OpenAndClearCalls();
    int changes = 0;
    box.OnChange = [&](platform::TObject*) { ++changes; };

    ChooseByUser(box, 13); // 115200
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.Selector().BaudRate(), br115200);
    EXPECT_EQ(port.BaudRate(), br9600);
    EXPECT_TRUE(ConfigurationCalls().empty());

    box.ApplySettings();
    EXPECT_EQ(port.BaudRate(), br115200);
    EXPECT_EQ(ConfigurationCalls(), std::vector<std::string>{"SetCommState"});
    EXPECT_EQ(device.State().BaudRate, 115200u);
}

TEST_F(SelectorTest, SelectingFromCodeAppliesNothingAndCallsNoOnChange) {
    TComComboBox box;
    box.SetComProperty(cpBaudRate);
    box.SetAutoApply(true);
    box.SetComPort(&port);
    OpenAndClearCalls();
    int changes = 0;
    box.OnChange = [&](platform::TObject*) { ++changes; };

    box.SetText("19200");
    EXPECT_EQ(box.GetText(), "19200");
    box.setCurrentIndex(2);
    port.SetBaudRate(br38400);
    box.UpdateSettings();
    EXPECT_EQ(box.GetText(), "38400");
    box.SetComProperty(cpBaudRate);
    EXPECT_EQ(box.GetText(), "38400");

    EXPECT_EQ(changes, 0);
    EXPECT_EQ(port.BaudRate(), br38400);
    EXPECT_EQ(ConfigurationCalls(), std::vector<std::string>{"SetCommState"}); // the port's own change
}

TEST_F(SelectorTest, ASpeedBoxShowsACustomRateItselfAndKeepsItsItems) {
    TComComboBox box;
    box.SetComProperty(cpBaudRate);
    box.SetComPort(&port);
    const std::vector<std::string> items = ItemTexts(box);
    struct Case {
        const char* title;
        TBaudRate rate;
        int32_t customRate;
        const char* shown;
    };
    const Case cases[] = {
        {"a listed rate", br19200, 230400, "19200"},
        {"a custom rate", brCustom, 230400, "230400"},
        {"another custom rate", brCustom, 1500000, "1500000"},
    };
    for (const Case& c : cases) {
        port.SetCustomBaudRate(c.customRate);
        port.SetBaudRate(c.rate);
        box.UpdateSettings();
        EXPECT_EQ(box.ShownText(), QString::fromLatin1(c.shown)) << c.title;
        EXPECT_EQ(box.GetText(), BaudRateToStr(c.rate)) << c.title;
        EXPECT_EQ(ItemTexts(box), items) << c.title;
    }
    TComComboBox parity;
    parity.SetComProperty(cpParity);
    parity.SetComPort(&port);
    EXPECT_EQ(parity.ShownText(), QStringLiteral("None"));
}

TEST_F(SelectorTest, UpdateSettingsTakesThePortsValueAsTheHeldOne) {
    TComComboBox box;
    box.SetComProperty(cpParity);
    box.SetComPort(&port);
    ChooseByUser(box, 1); // Odd, held but not applied
    EXPECT_EQ(box.Selector().Parity(), prOdd);
    port.Parity().SetBits(prMark);
    box.UpdateSettings();
    EXPECT_EQ(box.GetText(), "Mark");
    EXPECT_EQ(box.Selector().Parity(), prMark);
    box.ApplySettings();
    EXPECT_EQ(port.Parity().Bits(), prMark);
}

TEST_F(SelectorTest, TextIsSelectedOnlyWhenTheListHoldsIt) {
    TComComboBox box;
    box.SetComProperty(cpParity);
    box.SetText("Even");
    EXPECT_EQ(box.currentIndex(), 2);
    box.SetText("Bogus");
    EXPECT_EQ(box.currentIndex(), 2);
    box.SetText("");
    EXPECT_EQ(box.currentIndex(), 2);
    box.SetText("space"); // the list's lookup ignores letter case
    EXPECT_EQ(box.currentIndex(), 4);
}

// --- Flow control beyond the presets

TEST_F(SelectorTest, FlowControlMatchingNoPresetShowsCustomAndChoosingCustomKeepsTheDetails) {
    port.FlowControl().SetOutCTSFlow(true); // RTS control still disabled: no preset
    port.FlowControl().SetControlDTR(dtrHandshake);
    TComComboBox box;
    box.SetComProperty(cpFlowControl);
    box.SetAutoApply(true);
    box.SetComPort(&port);
    EXPECT_EQ(box.GetText(), "Custom");
    EXPECT_EQ(box.Selector().FlowControl(), fcCustom);

    OpenAndClearCalls();
    ChooseByUser(box, 3); // Custom again
    EXPECT_TRUE(port.FlowControl().OutCTSFlow());
    EXPECT_EQ(port.FlowControl().ControlRTS(), rtsDisable);
    EXPECT_EQ(port.FlowControl().ControlDTR(), dtrHandshake);
    // The details reach the device once more.
    EXPECT_EQ(ConfigurationCalls(), std::vector<std::string>{"SetCommState"});
}

// --- Port names

TEST_F(SelectorTest, APortNameTheMachineLacksShowsNothingAndKeepsTheHeldName) {
    TComComboBox box;
    box.SetComProperty(cpPort);
    port.SetPort("COM2");
    box.SetComPort(&port);
    EXPECT_EQ(box.Selector().PortName(), "COM2");

    port.SetPort("ttyACM7");
    box.UpdateSettings();
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.GetText(), "");
    EXPECT_EQ(box.Selector().PortName(), "COM2");

    port.SetPort("com1"); // found in any letter case, held as the list spells it
    box.UpdateSettings();
    EXPECT_EQ(box.GetText(), "COM1");
    EXPECT_EQ(box.Selector().PortName(), "COM1");
}

TEST_F(SelectorTest, ChoosingAPortNameOnAnOpenPortReopensItUnderThatName) {
    TComComboBox box;
    box.show();
    box.SetComProperty(cpPort);
    box.SetAutoApply(true);
    box.SetComPort(&port);
    OpenAndClearCalls();

    ChooseByUser(box, 1); // COM2
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(port.Port(), "COM2");
    const std::vector<testsupport::DeviceCall> calls = device.Calls();
    auto close =
        std::find_if(calls.begin(), calls.end(), [](const auto& call) { return call.name == "Close"; });
    ASSERT_NE(close, calls.end());
    auto open = std::find_if(close, calls.end(), [](const auto& call) { return call.name == "Open"; });
    ASSERT_NE(open, calls.end());
    EXPECT_EQ(open->argument, "COM2");
}

// --- Errors while applying

TEST_F(SelectorTest, AnErrorWhileApplyingIsShownKeepsTheNewItemAndSkipsOnChange) {
    TComComboBox box;
    box.show();
    box.SetComProperty(cpBaudRate);
    box.SetAutoApply(true);
    box.SetComPort(&port);
    OpenAndClearCalls();
    int changes = 0;
    box.OnChange = [&](platform::TObject*) { ++changes; };
    device.FailNext("SetCommState", EIO);

    ChooseByUser(box, 13);
    ASSERT_EQ(shownErrors.size(), 1u);
    EXPECT_EQ(shownErrors[0].toStdString(), EComPort(ComErrorCode::SetStateFailed, EIO).what());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(box.GetText(), "115200");
    EXPECT_EQ(box.Selector().BaudRate(), br115200);
    EXPECT_EQ(port.BaudRate(), br115200); // stored by the port, not rolled back
}

TEST_F(SelectorTest, ApplySettingsLetsThePortsErrorThrough) {
    TComComboBox box;
    box.SetComProperty(cpDataBits);
    box.SetComPort(&port);
    ChooseByUser(box, 2); // 7
    OpenAndClearCalls();
    device.FailNext("SetCommState", EINVAL);
    EXPECT_EQ(RaisedBy([&] { box.ApplySettings(); }).Code(), ComErrorCode::SetStateFailed);
}

// --- Binding and the port's destruction

TEST_F(SelectorTest, DestroyingTheBoundPortUnbindsTheSelectorsAndSelectsItemZero) {
    auto doomed = std::make_unique<TComPort>();
    doomed->SetBaudRate(br115200);
    TComComboBox box;
    box.SetComProperty(cpBaudRate);
    box.SetComPort(doomed.get());
    TComRadioGroup group;
    group.SetComProperty(cpBaudRate);
    group.SetComPort(doomed.get());
    EXPECT_EQ(box.currentIndex(), 13);
    EXPECT_EQ(group.ItemIndex(), 13);

    doomed.reset();
    EXPECT_EQ(box.GetComPort(), nullptr);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(group.GetComPort(), nullptr);
    EXPECT_EQ(group.ItemIndex(), 0);
    box.ApplySettings(); // nothing to write to now
}

TEST_F(SelectorTest, OnlyTheBoundPortsDestructionUnbinds) {
    auto first = std::make_unique<TComPort>();
    TComComboBox box;
    box.SetComProperty(cpStopBits);
    box.SetComPort(first.get());
    port.SetStopBits(sbTwoStopBits);
    box.SetComPort(&port);
    first.reset();
    EXPECT_EQ(box.GetComPort(), &port);
    EXPECT_EQ(box.GetText(), "2");

    box.SetComPort(nullptr); // keeps what it shows
    EXPECT_EQ(box.GetComPort(), nullptr);
    EXPECT_EQ(box.GetText(), "2");
}

TEST_F(SelectorTest, ASelectorDestroyedFirstLeavesThePortNothingToCall) {
    auto box = std::make_unique<TComComboBox>();
    box->SetComProperty(cpParity);
    auto doomed = std::make_unique<TComPort>();
    box->SetComPort(doomed.get());
    box.reset();
    doomed.reset(); // must not reach the freed box (the sanitizer build shows it)
}

// --- Radio group

class RadioGroupTest : public SelectorTest {
  protected:
    RadioGroupTest() {
        group.SetComProperty(cpBaudRate);
        group.SetComPort(&port); // shows 9600
        group.OnClick = [this](platform::TObject*) { ++clicks; };
        group.resize(200, 500);
        group.show();
    }
    void ClickButton(int index) {
        QList<QRadioButton*> buttons = group.findChildren<QRadioButton*>();
        ASSERT_LT(index, buttons.size());
        QRadioButton* button = buttons[index];
        // A radio button takes clicks on its indicator and caption only.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect hit = button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button);
        QTest::mouseClick(button, Qt::LeftButton, {}, hit.center());
    }

    TComRadioGroup group;
    int clicks = 0;
};

TEST_F(RadioGroupTest, ShowsThePortsValueAndPassesAClickedButtonToThePort) {
    EXPECT_EQ(group.ItemIndex(), 7);
    EXPECT_EQ(group.ItemText(7), "9600");
    group.SetAutoApply(true);
    ClickButton(9); // 19200
    EXPECT_EQ(group.ItemIndex(), 9);
    EXPECT_EQ(port.BaudRate(), br19200);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RadioGroupTest, ClickingTheCheckedButtonPassesNothingButStillCallsOnClick) {
    group.SetAutoApply(true);
    port.SetBaudRate(br2400); // behind the group's back
    ClickButton(7);           // 9600, the checked one
    EXPECT_EQ(group.ItemIndex(), 7);
    EXPECT_EQ(port.BaudRate(), br2400);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RadioGroupTest, CheckingFromCodeIsNoClick) {
    group.SetAutoApply(true);
    group.SetItemIndex(3);
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(port.BaudRate(), br9600);
    // The group's last passed item is still 9600: picking another one passes it.
    ClickButton(3);
    EXPECT_EQ(port.BaudRate(), br600);
}

TEST_F(RadioGroupTest, AfterThePortGoesItemZeroCountsAsPassed) {
    auto doomed = std::make_unique<TComPort>();
    group.SetComPort(doomed.get());
    doomed.reset();
    ASSERT_EQ(group.ItemIndex(), 0);
    ASSERT_EQ(group.Selector().BaudRate(), br9600); // held since the port was bound
    ClickButton(0);
    EXPECT_EQ(group.Selector().BaudRate(), br9600);
    ClickButton(1);
    EXPECT_EQ(group.Selector().BaudRate(), br110);
    EXPECT_EQ(clicks, 2);
}

} // namespace
