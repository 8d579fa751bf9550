#pragma once
// The port setup dialog: six drop-down selectors, one per line setting, and OK and Cancel. The
// selectors do not apply choices themselves; EditComPort writes all six to the port after OK, in one
// update of the port, so an open device is reconfigured once.
//
// Threading: UI thread only.

#include "controls/com_combo_box.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

class TComSetupFrm : public QDialog {
    Q_OBJECT
  public:
    explicit TComSetupFrm(QWidget* parent = nullptr);
    ~TComSetupFrm() override;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    TComComboBox* Combo1; // port
    TComComboBox* Combo2; // baud rate
    TComComboBox* Combo3; // data bits
    TComComboBox* Combo4; // stop bits
    TComComboBox* Combo5; // parity
    TComComboBox* Combo6; // flow control
    QPushButton* Button1; // OK
    QPushButton* Button2; // Cancel
};

// Shows the setup dialog for a port, modally. After OK the six settings reach the port together;
// after Cancel the port is untouched. Errors of the port while applying propagate.
void EditComPort(TCustomComPort& port);

// Makes EditComPort the dialog of every port's ShowSetupDialog.
void InstallComSetupDialog();
