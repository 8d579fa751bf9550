// Takes screenshots of every window of the program as it is really on a screen (run it under an X
// server: xvfb-run -a -s "-screen 0 1280x1024x24" app_screenshots FOLDER). The port is one end of a
// pseudo-terminal pair; the far end plays a shell. Not a test: its pictures are looked at by eye.
#include "app/about_form.h"
#include "app/application_forms.h"
#include "app/button_strings_form.h"
#include "app/main_window.h"
#include "app/monitor_form.h"
#include "controls/com_setup_dialog.h"
#include "qtsupport/engine_pump.h"
#include "qtsupport/exception_display.h"
#include "serial/com_error.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/pty_pair.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>

namespace {

QString outputFolder;

// What the screen shows where the window is, frame included.
void Shoot(QWidget* window, const char* name) {
    QTest::qWait(300); // let the window finish painting; nothing here is timed
    const QRect area = window->frameGeometry();
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = outputFolder + "/" + name;
    if (!picture.save(file)) std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
}

// Shoots the modal dialog that `open` shows, then closes it.
void ShootModal(const char* name, const std::function<void()>& open) {
    QTimer::singleShot(500, [name] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        Shoot(dialog, name);
        dialog->close();
    });
    open();
}

} // namespace

int main(int argc, char** argv) {
    qtsupport::GuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelmora"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_screenshots FOLDER\n");
        return 2;
    }
    outputFolder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    TemporaryFolder folder;
    testsupport::PtyPair line;
    std::filesystem::current_path(folder.Path());
    WriteWholeFile(folder.File("pelmora.ini"), "[ComPort1]\nPort=" + line.slavePath() + "\n");

    InitComEngineMessages();
    qtsupport::InstallExceptionDisplay();
    qtsupport::EnginePump pump;
    InstallComSetupDialog();
    TApplicationForms forms;
    forms.CreateForm(Form1);
    forms.CreateForm(AboutForm);
    forms.CreateForm(MonitorForm);
    forms.CreateForm(BtnStringsFrm);
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1)) return 1;
    Shoot(Form1, "main-closed.png");

    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    line.WriteMaster("demo:~$ ");
    QTest::qWait(200);
    QTest::keyClicks(Form1->ComTerminal1, "ls /\r");
    line.ReadMaster(5);
    line.WriteMaster("ls /\r\nbin   dev  home  lib64  mnt  proc  run   srv  tmp  var\r\n"
                     "boot  etc  lib   media  opt  root  sbin  sys  usr\r\n"
                     "\x1b[1mdemo:~$ \x1b[0m");
    Shoot(Form1, "main-open.png");

    Form1->ShowMonitor1->trigger();
    if (!QTest::qWaitForWindowExposed(MonitorForm)) return 1;
    Shoot(MonitorForm, "monitor.png");

    ShootModal("terminal-setup.png", [] { Form1->ConfigureTerminal1->trigger(); });
    ShootModal("port-setup.png", [] { Form1->ComPort1->ShowSetupDialog(); });
    ShootModal("about.png", [] { Form1->About1->trigger(); });
    Form1->ConfStrBtn->click();
    if (!QTest::qWaitForWindowExposed(BtnStringsFrm)) return 1;
    Shoot(BtnStringsFrm, "send-strings.png");
    return 0;
}
