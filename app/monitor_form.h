#pragma once
// TMonitorForm, the Monitor window: the traffic monitor bound to the main window's port, a box that
// picks its notation, and a Close button. Closing only hides it; the monitor keeps listening.
//
// Threading: GUI thread only.

#include "monitor/com_monitor.h"
#include "platform/runtime/component.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QPushButton;

class TMonitorForm : public QWidget {
    Q_OBJECT
  public:
    // The monitor is bound to Form1's port, which must exist.
    explicit TMonitorForm(QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    TComMonitor* ComMonitor1;
    QComboBox* ViewBox;
    QPushButton* Button1;

    void ViewBoxChange(platform::TObject* Sender);
    void Button1Click(platform::TObject* Sender);
};

extern TMonitorForm* MonitorForm;
