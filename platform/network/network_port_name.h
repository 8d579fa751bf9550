#pragma once
// Port names of serial lines behind a COM port server: "rfc2217://HOST:PORT" (telnet with the
// COM-PORT-OPTION, line settings and modem lines carried) and "tcp://HOST:PORT" (bytes only). HOST is
// a name, an IPv4 address or an IPv6 address in brackets; PORT is 1 to 65535. The scheme is matched
// in any letter case; nothing may follow the port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct NetworkPortName {
    enum class Protocol { Rfc2217, RawTcp };
    Protocol protocol = Protocol::Rfc2217;
    std::string host;        // brackets removed
    bool hostIsIpv6 = false; // it came in brackets: resolved as a literal only
    uint16_t port = 0;

    bool operator==(const NetworkPortName&) const = default;
};

// Whether the name has one of the two schemes: such a name is never a local device, valid or not.
bool IsNetworkPortName(std::string_view name);

// The parts of a well-formed network port name, else nothing.
std::optional<NetworkPortName> ParseNetworkPortName(std::string_view name);

} // namespace platform
