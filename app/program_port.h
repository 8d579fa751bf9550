#pragma once
// The program's port as it is before its settings file is read: the same for the window and the
// headless run.
//
// Threading: UI thread.

class TCustomComPort;

void SetProgramPortDefaults(TCustomComPort& port);
