#include "serial/com_thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Nice values by level, tpIdle first (tpIdle uses the idle policy instead).
constexpr int kNiceValues[] = {19, 10, 5, 0, -5, -10, -20};

} // namespace

void ApplyThreadPriority(TThreadPriority priority) {
    if (priority == tpNormal || priority > tpTimeCritical) return;
    if (priority == tpIdle) {
        sched_param parameters{};
        if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters) == 0) return;
    }
    // On Linux the nice value belongs to the thread (its tid), not to the process.
    [[maybe_unused]] int refused =
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceValues[priority]);
}
