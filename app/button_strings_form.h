#pragma once
// TBtnStringsFrm, the window where the four send strings are edited. The texts live only in its
// edits: nothing loads, saves or sends them. Closing only hides the window.
//
// Threading: GUI thread only.

#include "platform/runtime/component.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class TBtnStringsFrm : public QWidget {
    Q_OBJECT
  public:
    explicit TBtnStringsFrm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* Btn1Edt;
    QLineEdit* Btn2Edt;
    QLineEdit* Btn3Edt;
    QLineEdit* Btn4Edt;
    QPushButton* Button1;

    void Button1Click(platform::TObject* Sender);
};

extern TBtnStringsFrm* BtnStringsFrm;
