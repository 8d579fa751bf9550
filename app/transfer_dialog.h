#pragma once
// TTransferDialog: the progress of a file transfer (file, bytes, rate, time left, errors retried)
// with Cancel; once the transfer has ended it says how, and Cancel becomes Close.
//
// Threading: GUI thread only.

#include "transfer/session.h"

#include <QDialog>
#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

class TTransferDialog : public QDialog {
  public:
    TTransferDialog(QWidget* parent, const QString& title);

    // Shows where the session is now; started: when it began, for the rate.
    void Show(const transfer::Session& session, std::chrono::steady_clock::time_point started);
    // The transfer has ended: its result stays shown until the user closes the dialog.
    void Ended(const QString& result);
    std::function<void()> OnCancel;

  private:
    QLabel* file_;
    QLabel* bytes_;
    QLabel* rate_;
    QLabel* left_;
    QLabel* errors_;
    QLabel* result_;
    QPushButton* button_;
    bool ended_ = false;
};
