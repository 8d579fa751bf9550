#pragma once
// TComTrmSetForm, the terminal's settings dialog, and EditComTerminal, which runs it for a terminal.
//
// Threading: GUI thread.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCustomComTerminal;

class TComTrmSetForm : public QDialog {
    Q_OBJECT
  public:
    explicit TComTrmSetForm(QWidget* Parent = nullptr);

    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QComboBox* ComboBox2;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLabel* Label4;
    QLineEdit* Edit2;
    QLabel* Label5;
    QComboBox* ComboBox3;
    QPushButton* Button1;
    QPushButton* Button2;
};

// Runs the dialog for Terminal; the settings change only when it is closed with OK.
void EditComTerminal(TCustomComTerminal& Terminal);
