// Pelmora: a terminal for serial lines.
#include "app/about_form.h"
#include "app/application_forms.h"
#include "app/button_strings_form.h"
#include "app/main_window.h"
#include "app/monitor_form.h"
#include "controls/com_setup_dialog.h"
#include "qtsupport/engine_pump.h"
#include "qtsupport/exception_display.h"
#include "serial/com_error.h"

int main(int argc, char** argv) {
    qtsupport::GuardedApplication application(argc, argv);       // the application object
    QApplication::setApplicationName(QStringLiteral("Pelmora")); // its title
    QApplication::setDesktopFileName(QStringLiteral("pelmora")); // its desktop entry and icon
    qtsupport::RunGuarded([&] {               // what escapes is shown, then the program ends
        InitComEngineMessages();              // the engine's messages through "comengine"
        qtsupport::InstallExceptionDisplay(); // the engine's failures in a message box
        qtsupport::EnginePump pump;           // the engine's hand-over on Qt's loop
        InstallComSetupDialog();              // the port's ShowSetupDialog
        TApplicationForms forms;              // destroys the windows in reverse order
        forms.CreateForm(Form1);              // the main window, with ComPort1
        forms.CreateForm(AboutForm);          // hidden
        forms.CreateForm(MonitorForm);        // hidden; watches Form1's port
        forms.CreateForm(BtnStringsFrm);      // hidden
        Form1->show();                        // only the main window is shown
        QApplication::exec();                 // until the main window closes
    });
    return 0;
}
