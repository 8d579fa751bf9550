#pragma once
// The program's window set, built as the program builds it, in a fresh working folder (where
// pelmora.ini lives), with a fixed list of machine ports and the message box replaced by a record.
// The port's line is one end of a pseudo-terminal pair.

#include "app/about_form.h"
#include "app/application_forms.h"
#include "app/button_strings_form.h"
#include "app/main_window.h"
#include "app/monitor_form.h"
#include "controls/com_select.h"
#include "qtsupport/engine_pump.h"
#include "qtsupport/exception_display.h"
#include "tests/support/temporary_folder.h"
#include "tests/qtsupport/combo_box_user.h"
#include "tests/support/pty_pair.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <termios.h>
#include <vector>

class AppTest : public ::testing::Test {
  protected:
    AppTest() {
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        previousLister_ = SetComPortLister([](std::vector<std::string>& list) { list = {"COM1", "COM2"}; });
        previousPresenter_ = qtsupport::SetExceptionPresenter(
            [this](const QString& message) { shownErrors.push_back(message); });
    }
    ~AppTest() override {
        forms.reset();
        SetComPortLister(previousLister_);
        qtsupport::SetExceptionPresenter(previousPresenter_);
        std::filesystem::current_path(previousFolder_);
    }

    // The settings file of the working folder, naming the pty's line.
    void WriteSettingsForLine() { WriteSettings("[ComPort1]\nPort=" + line.slavePath() + "\n"); }
    void WriteSettings(const std::string& content) { WriteWholeFile(folder.File("pelmora.ini"), content); }

    // Creates the four windows in the program's order and shows the main one, active.
    void Start() {
        forms = std::make_unique<TApplicationForms>();
        forms->CreateForm(Form1);
        forms->CreateForm(AboutForm);
        forms->CreateForm(MonitorForm);
        forms->CreateForm(BtnStringsFrm);
        Form1->show();
        QApplication::setActiveWindow(Form1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    }
    void Restart() {
        forms.reset();
        Start();
    }

    TComPort& Port() const { return *Form1->ComPort1; }
    termios LineSettings() const {
        termios settings{};
        EXPECT_EQ(tcgetattr(line.slave(), &settings), 0);
        return settings;
    }

  public:
    TemporaryFolder folder;
    testsupport::PtyPair line;
    std::vector<QString> shownErrors; // what the message box would have shown
    qtsupport::EnginePump pump;
    std::unique_ptr<TApplicationForms> forms;

  private:
    std::filesystem::path previousFolder_;
    TComPortLister previousLister_;
    qtsupport::ExceptionPresenter previousPresenter_;
};

// The user opens the list, moves to the item with this text and presses Return.
inline void ChooseByUser(QComboBox& box, const QString& text) {
    const int index = box.findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " is not in the list";
    ChooseByUser(box, index);
}

inline std::string Text(const QComboBox& box) {
    return box.currentIndex() < 0 ? std::string() : box.currentText().toStdString();
}
