/*
 * Recognises the two network schemes and splits such a name into protocol, host and port, without
 * any I/O. The parser strips the scheme, divides the rest at its last colon and checks both
 * halves, so a name either passes whole or yields nothing. Passing the scheme test alone does not
 * make a name valid: OpenSerialDevice uses it to choose the route, and a malformed name then ends
 * as EINVAL in NetworkTransport::Open.
 */
#include "platform/network/network_port_name.h"

#include <cctype>
#include <charconv>

namespace platform {

namespace {

constexpr std::string_view kRfc2217Scheme = "rfc2217://", kTcpScheme = "tcp://";

// Only name is folded, so prefix must be given in lower case.
bool StartsWithFolded(std::string_view name, std::string_view prefix) {
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return false;
    return true;
}

// Host names as DNS spells them (letters, digits, '-', '.', '_'); anything else, a space or a
// slash, is a typing error or an attempt to smuggle something into the resolver.
bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

// Filters characters without parsing the address; the resolver, told AI_NUMERICHOST, judges the
// form.
bool IsIpv6Literal(std::string_view host) {
    if (host.size() < 2) return false;
    for (char c : host)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return true;
}

} // namespace

bool IsNetworkPortName(std::string_view name) {
    return StartsWithFolded(name, kRfc2217Scheme) || StartsWithFolded(name, kTcpScheme);
}

std::optional<NetworkPortName> ParseNetworkPortName(std::string_view name) {
    NetworkPortName parsed;
    if (StartsWithFolded(name, kRfc2217Scheme)) {
        name.remove_prefix(kRfc2217Scheme.size());
    } else if (StartsWithFolded(name, kTcpScheme)) {
        parsed.protocol = NetworkPortName::Protocol::RawTcp;
        name.remove_prefix(kTcpScheme.size());
    } else {
        return std::nullopt;
    }
    // An IPv6 host has colons of its own: "[::1]:2217" splits into "[::1]" and "2217", while an
    // unbracketed "::1:2217" leaves "::1", which IsHostName rejects.
    const size_t colon = name.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = name.substr(0, colon);
    const std::string_view port = name.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        if (!IsIpv6Literal(host)) return std::nullopt;
        parsed.hostIsIpv6 = true;
    } else if (!IsHostName(host)) {
        return std::nullopt;
    }
    unsigned number = 0;
    const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The end check refuses trailing text such as "2217/x"; 65536 parses but fails the range
    // check, which keeps the cast below exact.
    if (port.empty() || failure != std::errc{} || end != port.data() + port.size() || number < 1 ||
        number > 65535)
        return std::nullopt;
    parsed.host = std::string(host);
    parsed.port = static_cast<uint16_t>(number);
    return parsed;
}

} // namespace platform
