// Pelmora: a terminal for serial lines.
#include "app/about_form.h"
#include "app/application_forms.h"
#include "app/button_strings_form.h"
#include "app/headless_run.h"
#include "app/main_window.h"
#include "app/monitor_form.h"
#include "app/program_options.h"
#include "app/program_session.h"
#include "app/start_report.h"
#include "controls/com_setup_dialog.h"
#include "qtsupport/engine_pump.h"
#include "qtsupport/exception_display.h"
#include "qtsupport/termination_signals.h"
#include "qtsupport/x11_backing_store.h"
#include "serial/com_error.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The command line and the program's settings, before any window: a bad value ends here.
    const ProgramStart start = ReadProgramStart(std::vector<std::string>(argv, argv + argc));
    ReportStart(start, argc, argv); // on stderr, and in a box when nobody reads stderr
    if (!start.run) return start.exitStatus;
    if (start.options.Headless()) return RunHeadless(start.options); // no display, no Qt

    qtsupport::PaintWithoutWaitingForTheXServer();               // the lamps' repaints do not wait
    qtsupport::GuardedApplication application(argc, argv);       // the application object
    QApplication::setApplicationName(QStringLiteral("Pelmora")); // its title
    QApplication::setDesktopFileName(QStringLiteral("pelmora")); // its desktop entry and icon
    qtsupport::QuitOnTerminationSignals();                       // kill and Ctrl+C close as the window does
    qtsupport::RunGuarded([&] {               // what escapes is shown, then the program ends
        InitComEngineMessages();              // the engine's messages through "comengine"
        qtsupport::InstallExceptionDisplay(); // the engine's failures in a message box
        qtsupport::EnginePump pump;           // the engine's hand-over on Qt's loop
        InstallComSetupDialog();              // the port's ShowSetupDialog
        TApplicationForms forms;              // destroys the windows in reverse order
        forms.CreateForm(Form1);              // the main window, with ComPort1
        Form1->Options = start.options;       // before it loads its settings
        forms.CreateForm(AboutForm);          // hidden
        forms.CreateForm(MonitorForm);        // hidden; watches Form1's port
        forms.CreateForm(BtnStringsFrm);      // hidden
        Form1->show();                        // only the main window is shown
        TProgramSession session(*Form1);      // goes before the windows
        session.Start();                      // emulation, session log, port opened
        ShowStartNotices(start);              // in a box when nobody reads stderr
        if (!qtsupport::TerminationRequested()) QApplication::exec(); // until the main window closes
    });
    return 0;
}
