#pragma once
// System error numbers as the engine carries them: errno values, plus the resolver's failures
// (getaddrinfo's EAI_* codes), which have no errno of their own, moved above errno's range.

#include <string>

namespace platform {

inline constexpr int kResolverErrorBase = 0x10000;
// A server named rfc2217:// that does not speak telnet: a raw TCP port, most likely.
inline constexpr int kNoTelnetServer = 0x20000;

// The error number for a getaddrinfo result (EAI_SYSTEM gives errno itself).
int ResolverError(int eaiCode, int savedErrno);

// The system's description of an error number of either kind.
std::string SystemErrorText(int number);

} // namespace platform
