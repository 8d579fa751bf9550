#pragma once
// TForm1, Pelmora's main window: the port ComPort1, the terminal bound to it, the line lamps, the six
// setting selectors, the DTR and RTS groups, the send-string group and the menus. It forwards every
// command to the port, the terminal or one of the auxiliary windows, and follows the port's state
// only through the port's open and close notifications.
//
// Threading: GUI thread only; the port delivers its notifications there.

#include "app/line_keeper.h"
#include "app/program_options.h"
#include "app/radio_group.h"
#include "controls/com_combo_box.h"
#include "controls/com_led.h"
#include "platform/runtime/component.h"
#include "serial/com_port.h"
#include "terminal/com_terminal.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

class TForm1 : public QMainWindow, public platform::TComponent {
    Q_OBJECT
  public:
    // Raises EComPort when the machine's serial ports cannot be listed for PortBox.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;
    std::string ClassName() const override { return "TForm1"; }

    // The program's own options, set before the window is first shown: among them the settings file
    // (the working folder's pelmora.ini unless the command line names another) and the command
    // line's line settings, which win over the file's.
    ProgramOptions Options;

    // --- Components. The port is created first and destroyed first, so every control still bound
    // to it hears of its end while the control itself is whole.
    std::unique_ptr<TComPort> ComPort1;
    TComTerminal* ComTerminal1;
    TComComboBox* PortBox;
    TComComboBox* SpeedBox;
    TComComboBox* FlowBox;
    TComComboBox* ParityBox;
    TComComboBox* DatabitsBox;
    TComComboBox* StopbitsBox;
    TComLed* ComLed1;
    TComLed* ComLed2;
    TComLed* ComLed3;
    TComLed* ComLed4;
    TComLed* ComLed5;
    TComLed* ComLed6;
    TComLed* ComLed7;
    QLabel* StaticText1;
    QLabel* StaticText2;
    QLabel* StaticText3;
    QLabel* StaticText4;
    QLabel* StaticText5;
    QLabel* StaticText6;
    QPushButton* Button1;
    TRadioGroup* dtrRG;
    QPushButton* btnRaiseDTR;
    QPushButton* btnClearDTR;
    TRadioGroup* rtsRG;
    QPushButton* btnRaiseRTS;
    QPushButton* btnClearRTS;
    QGroupBox* GroupBox1;
    QPushButton* StrBtn1;
    QPushButton* StrBtn2;
    QPushButton* StrBtn3;
    QPushButton* StrBtn4;
    QPushButton* ConfStrBtn;
    // What happened to the line: which port went away and why, what the window waits for.
    QLabel* LineStatus;
    // Closes the port when its device goes away and, as Options ask, reopens it when it is back.
    std::unique_ptr<LineKeeper> Keeper;

    // --- Menus
    QMenu* File1;
    QAction* New1;
    QAction* Print1;
    QAction* N1;
    QAction* Exit1;
    QMenu* Options1;
    QAction* Openport1;
    QAction* ClosePort1;
    QAction* N3;
    QAction* SendBreak1;
    QAction* ShowMonitor1;
    QMenu* Options2;
    QAction* Font1;
    QAction* WrapLines1;
    QAction* ConfigureTerminal1;
    QAction* Save1;
    QMenu* Help1;
    QAction* About1;

    // --- Handlers. Each raises what the engine raises; the connections show it and carry on.
    void FormShow(platform::TObject* Sender);
    void Button1Click(platform::TObject* Sender);
    void Openport1Click(platform::TObject* Sender);
    void ClosePort1Click(platform::TObject* Sender);
    void SendBreak1Click(platform::TObject* Sender);
    void ShowMonitor1Click(platform::TObject* Sender);
    void Font1Click(platform::TObject* Sender);
    void WrapLines1Click(platform::TObject* Sender);
    void ConfigureTerminal1Click(platform::TObject* Sender);
    void Save1Click(platform::TObject* Sender);
    void About1Click(platform::TObject* Sender);
    void Exit1Click(platform::TObject* Sender);
    void PortBoxChange(platform::TObject* Sender);
    void SpeedBoxChange(platform::TObject* Sender);
    void FlowBoxChange(platform::TObject* Sender);
    void ParityBoxChange(platform::TObject* Sender);
    void DatabitsBoxChange(platform::TObject* Sender);
    void StopbitsBoxChange(platform::TObject* Sender);
    void dtrRGClick(platform::TObject* Sender);
    void rtsRGClick(platform::TObject* Sender);
    void btnRaiseDTRClick(platform::TObject* Sender);
    void btnClearDTRClick(platform::TObject* Sender);
    void btnRaiseRTSClick(platform::TObject* Sender);
    void btnClearRTSClick(platform::TObject* Sender);
    void ConfStrBtnClick(platform::TObject* Sender);
    void ComPort1AfterOpen(platform::TObject* Sender);
    void ComPort1AfterClose(platform::TObject* Sender);
    void ComPort1DeviceLost(platform::TObject* Sender);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Window set-up, one group of components each, in the order the window is built.
    void CreatePort();
    void CreateTerminal(QWidget* client);
    void CreateSelectors(QWidget* client);
    void CreateLamps(QWidget* client);
    void CreateLineControls(QWidget* client);
    void CreateSendStringGroup(QWidget* client);
    void CreateLineStatus(QWidget* client);
    // "Close Port" also stops a wait for a lost device.
    void ShowWaitState();
    // What the port's device had to tell (a network port's server did not confirm a setting): a
    // monitor row each.
    void ShowPortNotices();
    void CreateMenus();
    void SetTabOrder();
    // After a menu or a dialog: the keyboard goes back to the terminal.
    void ReturnFocusToTerminal();

    bool shownBefore_ = false;
};

// The program's main window; set while it exists.
extern TForm1* Form1;
