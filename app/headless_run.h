#pragma once
// The program without a window (--headless): the port named on the command line or in the settings
// file, the session log, the control socket and the script, on the main thread as the UI thread, with no
// display and no Qt. It ends with the script (its exit code, 0 at its end, 1 on its error), at once when the
// port cannot be opened (3), or, without a script, on SIGTERM, SIGINT or SIGHUP (0).
//
// Threading: the main thread, before anything else has started a thread.

#include "app/program_options.h"

// Runs until the end and returns the exit status; messages go to stderr, the script's print to stdout.
int RunHeadless(const ProgramOptions& options);
