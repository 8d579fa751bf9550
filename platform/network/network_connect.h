#pragma once
// Opening the TCP connection of a network port: name resolution and connect, each bounded in time,
// on a thread of their own, so the calling (UI) thread keeps painting and serving the engine's
// hand-overs while it waits (ui_wait.h). Connects only to the host and port asked for; listens nowhere.

#include "platform/network/network_port_name.h"
#include "platform/runtime/unique_fd.h"

#include <chrono>

namespace platform {

struct ConnectLimits {
    std::chrono::milliseconds resolve{5000};
    std::chrono::milliseconds connect{5000}; // per address tried, of those the name has
};

// A connected, non-blocking socket (TCP_NODELAY, keep-alive on), or an invalid one with *error set:
// ECONNREFUSED, ENETUNREACH/EHOSTUNREACH, ETIMEDOUT, or a resolver error (system_error_text.h) such as
// the name not being found.
UniqueFd ConnectToPortServer(const NetworkPortName& name, const ConnectLimits& limits, int* error);

} // namespace platform
