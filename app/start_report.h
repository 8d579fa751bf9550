#pragma once
// What the start has to tell beyond the windows (a bad option or value, a settings file still to be
// made, an unknown key): always on stderr, and also in a message box when stderr is no terminal, as
// when the program was started from a desktop, whose stderr nobody reads.
//
// Threading: GUI thread, from main.

#include "app/program_options.h"

// Writes the start's output, error and notices to stdout and stderr; when the start ends here with
// an error that nobody would see, shows it in a box first (making an application object for it).
void ReportStart(const ProgramStart& start, int& argc, char** argv);

// The notices again in a box when nobody sees stderr; needs the application object.
void ShowStartNotices(const ProgramStart& start);
