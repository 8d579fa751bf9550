#pragma once
// Ends the program through its event loop when it gets SIGTERM, SIGINT or SIGHUP (a shell's Ctrl+C,
// kill, a closed terminal), so that the port is closed and the session log written to the end as when
// the window is closed.
//
// Threading: install on the GUI thread once the application object exists.

void QuitOnTerminationSignals();
