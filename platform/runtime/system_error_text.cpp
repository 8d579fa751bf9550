#include "platform/runtime/system_error_text.h"

#include "platform/runtime/translations.h"

#include <cstring>
#include <netdb.h>

namespace platform {

int ResolverError(int eaiCode, int savedErrno) {
    if (eaiCode == EAI_SYSTEM) return savedErrno;
    // No address for a name that exists reads to the user as the name not being found.
    if (eaiCode == EAI_NODATA || eaiCode == EAI_ADDRFAMILY) eaiCode = EAI_NONAME;
    return kResolverErrorBase - eaiCode;
}

std::string SystemErrorText(int number) {
    if (number == kNoTelnetServer)
        return Translate("comengine", "the server does not speak RFC 2217 (telnet); a raw TCP port is named "
                                      "tcp://HOST:PORT");
    if (number > kResolverErrorBase) return gai_strerror(kResolverErrorBase - number);
    char buffer[4096] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    return strerror_r(number, buffer, sizeof buffer);
}

} // namespace platform
