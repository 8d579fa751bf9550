#pragma once
// The event thread's priority on this system.

#include "serial/com_types.h"

// Gives the calling thread the priority of the level. Linux lowers a thread's priority for anyone but
// raises it only with CAP_SYS_NICE (or within RLIMIT_NICE): tpIdle is SCHED_IDLE, tpLowest and
// tpLower are nice 10 and 5, tpNormal leaves the thread as created, and tpHigher, tpHighest and
// tpTimeCritical ask for nice -5, -10 and -20, which an unprivileged process is refused: the thread
// then keeps running at normal priority, since a port must work without privileges.
void ApplyThreadPriority(TThreadPriority priority);
