#pragma once
// Ends the program through its event loop when it gets SIGTERM, SIGINT or SIGHUP (a shell's Ctrl+C,
// kill, a closed terminal), so that the port is closed and the session log written to the end as when
// the window is closed; also when the signal comes before the main loop runs (a message box or a
// network port's connect at start): every event loop then ends, a wait of the engine gives up, no new
// message box opens (its text goes to stderr) and the main loop is not entered.
//
// Threading: install on the GUI thread once the application object exists; TerminationRequested on
// any thread.

namespace qtsupport {

void QuitOnTerminationSignals();

// Whether one of the signals has come.
bool TerminationRequested();

} // namespace qtsupport
