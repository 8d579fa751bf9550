#include "controls/com_setup_dialog.h"
#include "tests/controls/selector_fixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Runs `user` on the setup dialog once it is shown modally; closes it with Cancel if `user` left it
// open, so a failing test cannot hang in the dialog's loop.
void WhenDialogShown(std::function<void(TComSetupFrm&)> user) {
    QTimer::singleShot(0, [user = std::move(user)] {
        auto* dialog = qobject_cast<TComSetupFrm*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no setup dialog is shown";
            return;
        }
        user(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            dialog->reject();
        }
    });
}

std::vector<TComComboBox*> Selectors(const TComSetupFrm& dialog) {
    return {dialog.Combo1, dialog.Combo2, dialog.Combo3, dialog.Combo4, dialog.Combo5, dialog.Combo6};
}

struct ControlRow {
    QWidget* widget;
    QRect geometry;
};

TEST_F(SelectorTest, TheSetupDialogHasItsLayoutTextsAndStoredSelections) {
    TComSetupFrm dialog;
    EXPECT_EQ(dialog.windowTitle(), "Setup");
    EXPECT_EQ(dialog.size(), QSize(231, 216));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()); // a dialog border: no resizing
    const QPoint offCentre =
        dialog.geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);
    EXPECT_EQ(QFontInfo(dialog.font()).pixelSize(), 11);
    EXPECT_EQ(dialog.GroupBox1->title(), " Settings ");
    EXPECT_EQ(dialog.Button1->text(), "OK");
    EXPECT_TRUE(dialog.Button1->isDefault());
    EXPECT_EQ(dialog.Button2->text(), "Cancel");

    const ControlRow rows[] = {
        {dialog.GroupBox1, {8, 8, 217, 169}}, {dialog.Combo1, {80, 16, 129, 21}},
        {dialog.Combo2, {80, 40, 129, 21}},   {dialog.Combo3, {80, 64, 129, 21}},
        {dialog.Combo4, {80, 88, 129, 21}},   {dialog.Combo5, {80, 112, 129, 21}},
        {dialog.Combo6, {80, 136, 129, 21}},  {dialog.Button1, {70, 184, 75, 25}},
        {dialog.Button2, {150, 184, 75, 25}},
    };
    for (const ControlRow& row : rows)
        EXPECT_EQ(row.widget->geometry(), row.geometry) << row.widget->metaObject()->className();

    const QLabel* labels[] = {dialog.Label1, dialog.Label2, dialog.Label3,
                              dialog.Label4, dialog.Label5, dialog.Label6};
    const char* captions[] = {"Port", "Baud rate", "Data bits", "Stop bits", "Parity", "Flow control"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(labels[i]->text(), captions[i]);
        EXPECT_EQ(labels[i]->parentWidget(), dialog.GroupBox1);
        EXPECT_EQ(labels[i]->pos(), QPoint(8, 24 + 24 * i));
    }

    const TComProperty properties[] = {cpPort, cpBaudRate, cpDataBits, cpStopBits, cpParity, cpFlowControl};
    // "COM1" is among this machine's ports; the other stored texts are the lists' first items.
    const char* shown[] = {"COM1", "Custom", "5", "1", "None", "Hardware"};
    const std::vector<TComComboBox*> selectors = Selectors(dialog);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(selectors[i]->parentWidget(), dialog.GroupBox1);
        EXPECT_EQ(selectors[i]->GetComProperty(), properties[i]);
        EXPECT_EQ(selectors[i]->GetComPort(), nullptr);
        EXPECT_FALSE(selectors[i]->GetAutoApply());
        EXPECT_FALSE(selectors[i]->isEditable());
        EXPECT_EQ(selectors[i]->GetText(), shown[i]);
    }
}

TEST_F(SelectorTest, EveryCaptionOfTheSetupDialogFitsItsControl) {
    TComSetupFrm dialog;
    dialog.show();
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_LE(needed, label->width()) << label->text().toStdString();
        EXPECT_LE(label->x() + label->width(), dialog.Combo1->x()) << label->text().toStdString();
        EXPECT_LE(label->y() + label->height(), label->parentWidget()->height());
    }
    for (const QPushButton* button : {dialog.Button1, dialog.Button2})
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
    EXPECT_LE(dialog.GroupBox1->fontMetrics().horizontalAdvance(dialog.GroupBox1->title()) + 16,
              dialog.GroupBox1->width());
    // Every item of every list fits the text field of its closed box.
    for (TComComboBox* box : Selectors(dialog)) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        for (int index = 0; index < box->count(); ++index)
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->itemText(index)), field.width())
                << box->itemText(index).toStdString();
        EXPECT_GE(field.height(), box->fontMetrics().height());
    }
}

TEST_F(SelectorTest, TabGoesThroughTheSixSelectorsThenOkThenCancel) {
    TComSetupFrm dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    const std::vector<QWidget*> expected = {dialog.Combo1, dialog.Combo2, dialog.Combo3,  dialog.Combo4,
                                            dialog.Combo5, dialog.Combo6, dialog.Button1, dialog.Button2};
    ASSERT_EQ(QApplication::focusWidget(), dialog.Combo1);
    std::vector<QWidget*> visited;
    for (size_t step = 0; step < expected.size(); ++step) {
        visited.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(QApplication::focusWidget(), dialog.Combo1); // and round again
}

// --- EditComPort

class SetupDialogTest : public SelectorTest {
  protected:
    SetupDialogTest() {
        port.SetPort("COM2");
        port.SetBaudRate(br19200);
        port.SetDataBits(dbSeven);
        port.SetStopBits(sbTwoStopBits);
        port.Parity().SetBits(prEven);
        port.FlowControl().SetFlowControl(fcSoftware);
    }

    struct Values {
        std::string port;
        TBaudRate baudRate;
        TDataBits dataBits;
        TStopBits stopBits;
        TParityBits parity;
        TFlowControl flowControl;
        bool operator==(const Values&) const = default;
    };
    Values PortValues() const {
        return {port.Port(),     port.BaudRate(),      port.DataBits(),
                port.StopBits(), port.Parity().Bits(), port.FlowControl().GetFlowControl()};
    }

    // The user picks a new item in each of the six lists.
    static void ChooseOthersInAll(TComSetupFrm& dialog) {
        ChooseByUser(*dialog.Combo1, 2);  // ttyUSB0
        ChooseByUser(*dialog.Combo2, 13); // 115200
        ChooseByUser(*dialog.Combo3, 3);  // 8
        ChooseByUser(*dialog.Combo4, 0);  // 1
        ChooseByUser(*dialog.Combo5, 1);  // Odd
        ChooseByUser(*dialog.Combo6, 0);  // Hardware
    }
};

TEST_F(SetupDialogTest, ShowsThePortsSettingsBoundToThePort) {
    bool seen = false;
    WhenDialogShown([&](TComSetupFrm& dialog) {
        seen = true;
        std::vector<std::string> texts;
        for (TComComboBox* box : Selectors(dialog)) {
            EXPECT_EQ(box->GetComPort(), &port);
            texts.push_back(box->GetText());
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"COM2", "19200", "7", "2", "Even", "Software"}));
        EXPECT_EQ(dialog.focusWidget(), dialog.Combo1); // focused once the window is active
        dialog.Button2->click();
    });
    EditComPort(port);
    EXPECT_TRUE(seen);
}

TEST_F(SetupDialogTest, CancelLeavesThePortAsItWas) {
    OpenAndClearCalls();
    const Values before = PortValues();
    WhenDialogShown([&](TComSetupFrm& dialog) {
        ChooseOthersInAll(dialog);
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    EditComPort(port);
    EXPECT_EQ(PortValues(), before);
    EXPECT_TRUE(device.CallNames().empty()); // not even reopened
    EXPECT_TRUE(port.Connected());
}

TEST_F(SetupDialogTest, EscapeIsCancelToo) {
    const Values before = PortValues();
    WhenDialogShown([&](TComSetupFrm& dialog) {
        ChooseOthersInAll(dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EditComPort(port);
    EXPECT_EQ(PortValues(), before);
}

TEST_F(SetupDialogTest, OkAppliesAllSixInOneUpdateOfTheOpenPort) {
    OpenAndClearCalls();
    WhenDialogShown([&](TComSetupFrm& dialog) {
        ChooseOthersInAll(dialog);
        EXPECT_TRUE(device.CallNames().empty()); // choices in the dialog do not touch the port
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EditComPort(port);

    EXPECT_EQ(PortValues(), (Values{"ttyUSB0", br115200, dbEight, sbOneStopBit, prOdd, fcHardware}));
    // The new name reopens the device; the line settings reach it once, together, at the end.
    const std::vector<std::string> names = device.CallNames();
    auto reopened = std::find(names.begin(), names.end(), "Open");
    ASSERT_NE(reopened, names.end());
    EXPECT_EQ(device.Calls()[static_cast<size_t>(reopened - names.begin())].argument, "ttyUSB0");
    EXPECT_EQ(ConfigurationCalls(),
              (std::vector<std::string>{"SetupComm", "SetCommState", "SetCommTimeouts"}));
    const platform::DeviceControlBlock block = device.State();
    EXPECT_EQ(block.BaudRate, 115200u);
    EXPECT_EQ(block.ByteSize, 8);
    EXPECT_EQ(block.Parity, 1); // odd
    EXPECT_EQ(block.StopBits, 0);
    EXPECT_NE(block.Flags & platform::dcb::fOutxCtsFlow, 0u);
}

TEST_F(SetupDialogTest, ReturnIsOkAndAClosedPortOnlyStoresTheSettings) {
    WhenDialogShown([&](TComSetupFrm& dialog) {
        ChooseByUser(*dialog.Combo2, 9); // 19200 -> 19200: unchanged
        ChooseByUser(*dialog.Combo3, 0); // 5
        QTest::keyClick(dialog.Combo3, Qt::Key_Return);
    });
    EditComPort(port);
    EXPECT_EQ(PortValues(), (Values{"COM2", br19200, dbFive, sbTwoStopBits, prEven, fcSoftware}));
    EXPECT_TRUE(device.CallNames().empty());
}

TEST_F(SetupDialogTest, AnErrorOnOkPropagatesAndTheUpdateStillEnds) {
    OpenAndClearCalls();
    device.FailNext("SetCommState", EINVAL);
    WhenDialogShown([&](TComSetupFrm& dialog) {
        ChooseByUser(*dialog.Combo2, 13);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(RaisedBy([&] { EditComPort(port); }).Code(), ComErrorCode::SetStateFailed);
    EXPECT_EQ(port.BaudRate(), br115200); // stored; nothing rolled back

    // Later changes reach the device again at once.
    device.ClearCalls();
    port.SetDataBits(dbSix);
    EXPECT_EQ(ConfigurationCalls(), std::vector<std::string>{"SetCommState"});
}

TEST_F(SetupDialogTest, APortDestroyedWhileTheDialogIsOpenIsNotTouchedAfterOk) {
    auto doomed = std::make_unique<TComPort>();
    WhenDialogShown([&](TComSetupFrm& dialog) {
        doomed.reset();
        EXPECT_EQ(dialog.Combo2->GetComPort(), nullptr);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EditComPort(*doomed); // must not reach the freed port (the sanitizer build shows it)
}

TEST_F(SetupDialogTest, APortListThatCannotBeReadPropagatesBeforeAnyDialogIsShown) {
    SetComPortLister([](std::vector<std::string>&) { throw EComPort(ComErrorCode::RegistryFailed, 13); });
    EXPECT_EQ(RaisedBy([&] { EditComPort(port); }).Code(), ComErrorCode::RegistryFailed);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(SetupDialogTest, ShowSetupDialogOpensItOnceInstalled) {
    TCustomComPort::TSetupDialog previous = TCustomComPort::SetSetupDialogHook({});
    InstallComSetupDialog();
    bool seen = false;
    WhenDialogShown([&](TComSetupFrm& dialog) {
        seen = dialog.Combo1->GetComPort() == &port;
        ChooseByUser(*dialog.Combo5, 3); // Mark
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    port.ShowSetupDialog();
    TCustomComPort::SetSetupDialogHook(previous);
    EXPECT_TRUE(seen);
    EXPECT_EQ(port.Parity().Bits(), prMark);
}

} // namespace
