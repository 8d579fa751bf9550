#include "app/start_report.h"

#include "qtsupport/termination_signals.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// stderr is no terminal, and a box can be shown to someone: a display, not a test's offscreen one.
bool OnlyABoxIsSeen() {
    if (::isatty(STDERR_FILENO)) return false;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

QString Lines(const std::vector<std::string>& lines) {
    QString text;
    for (const std::string& line : lines)
        text += QString::fromLocal8Bit(line);
    return text.trimmed();
}

} // namespace

void ReportStart(const ProgramStart& start, int& argc, char** argv) {
    std::fputs(start.output.c_str(), stdout);
    std::fputs(start.error.c_str(), stderr);
    for (const std::string& notice : start.notices)
        std::fputs(notice.c_str(), stderr);
    if (start.run || start.error.empty() || !OnlyABoxIsSeen()) return;
    // A headless run has nobody at a screen, even when a display is there; its bad option may be
    // what kept the options from being read, so the command line itself is asked.
    for (int index = 1; index < argc; ++index)
        if (std::strcmp(argv[index], "--headless") == 0) return;
    QApplication application(argc, argv);
    QMessageBox::critical(nullptr, QStringLiteral("Pelmora"), Lines({start.error}));
}

void ShowStartNotices(const ProgramStart& start) {
    if (start.notices.empty() || !OnlyABoxIsSeen() || qtsupport::TerminationRequested()) return;
    QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Pelmora"), Lines(start.notices));
}
