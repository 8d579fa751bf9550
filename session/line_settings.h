#pragma once
// A change of a port's line settings by name (a script's settings{…}, the command line), checked,
// then applied in one update batch.
//
// Threading: the port's thread (the UI thread).

#include "automation/script_line.h"

class TCustomComPort;

// Throws std::invalid_argument naming the bad value; changes nothing then.
void ApplyLineSettings(TCustomComPort& port, const automation::LineSettingsChange& change);
