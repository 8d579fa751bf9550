#include "platform/network/network_connect.h"
#include "platform/network/network_port_name.h"
#include "platform/runtime/system_error_text.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace platform;
using Protocol = NetworkPortName::Protocol;

TEST(NetworkPortName, ParsingTable) {
    struct Row {
        const char* name;
        std::optional<NetworkPortName> parsed;
    };
    const Row rows[] = {
        {"rfc2217://127.0.0.1:2217", NetworkPortName{Protocol::Rfc2217, "127.0.0.1", false, 2217}},
        {"tcp://localhost:7000", NetworkPortName{Protocol::RawTcp, "localhost", false, 7000}},
        {"RFC2217://Port-Server.lab_1:1", NetworkPortName{Protocol::Rfc2217, "Port-Server.lab_1", false, 1}},
        {"rfc2217://[::1]:65535", NetworkPortName{Protocol::Rfc2217, "::1", true, 65535}},
        {"tcp://[fe80::1:2]:23", NetworkPortName{Protocol::RawTcp, "fe80::1:2", true, 23}},
        {"rfc2217://host", std::nullopt},
        {"rfc2217://host:", std::nullopt},
        {"rfc2217://:2217", std::nullopt},
        {"rfc2217://host:0", std::nullopt},
        {"rfc2217://host:65536", std::nullopt},
        {"rfc2217://host:+22", std::nullopt},
        {"rfc2217://host:22/path", std::nullopt},
        {"rfc2217://::1:2217", std::nullopt},
        {"rfc2217://[::1:2217", std::nullopt},
        {"rfc2217://[host]:2217", std::nullopt},
        {"tcp://a b:1", std::nullopt},
        {"tcp://user@host:1", std::nullopt},
        {"ttyUSB0", std::nullopt},
        {"telnet://host:23", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseNetworkPortName(row.name), row.parsed) << row.name;
    EXPECT_TRUE(IsNetworkPortName("TCP://nonsense"));
    EXPECT_FALSE(IsNetworkPortName("/dev/ttyS0"));
}

TEST(NetworkPortName, ResolverFailuresHaveTheirOwnText) {
    EXPECT_EQ(SystemErrorText(ResolverError(EAI_NONAME, 0)), gai_strerror(EAI_NONAME));
    EXPECT_EQ(SystemErrorText(ResolverError(EAI_NODATA, 0)), gai_strerror(EAI_NONAME));
    EXPECT_EQ(ResolverError(EAI_SYSTEM, ENOMEM), ENOMEM);
    EXPECT_EQ(SystemErrorText(ECONNREFUSED), "Connection refused");
}

namespace {

// A bound loopback port nobody listens on: connecting to it is refused. Family AF_INET or AF_INET6.
struct ClosedPort {
    UniqueFd fd;
    uint16_t port = 0;
    explicit ClosedPort(int family) : fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_storage address{};
        socklen_t length;
        if (family == AF_INET) {
            auto& v4 = reinterpret_cast<sockaddr_in&>(address);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof v4;
        } else {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
            v6.sin6_family = AF_INET6;
            v6.sin6_addr = in6addr_loopback;
            length = sizeof v6;
        }
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return;
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                       : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    }
};

} // namespace

TEST(NetworkConnect, RefusalsAndSuccessOnLoopback) {
    ClosedPort v4(AF_INET), v6(AF_INET6);
    ASSERT_NE(v4.port, 0);
    int error = 0;
    EXPECT_FALSE(ConnectToPortServer({Protocol::RawTcp, "127.0.0.1", false, v4.port}, {}, &error).valid());
    EXPECT_EQ(error, ECONNREFUSED);
    if (v6.port != 0) {
        error = 0;
        EXPECT_FALSE(ConnectToPortServer({Protocol::RawTcp, "::1", true, v6.port}, {}, &error).valid());
        EXPECT_EQ(error, ECONNREFUSED);
    }
    ASSERT_EQ(::listen(v4.fd.get(), 1), 0);
    error = -1;
    UniqueFd connected = ConnectToPortServer({Protocol::RawTcp, "localhost", false, v4.port}, {}, &error);
    EXPECT_TRUE(connected.valid()) << "error " << error;
    EXPECT_EQ(error, 0);
}

TEST(NetworkConnect, AServerThatNeverAcceptsTimesOut) {
    // A listener whose one queue slot is taken: the kernel drops the next SYN, as a dead host does.
    ClosedPort server(AF_INET);
    ASSERT_EQ(::listen(server.fd.get(), 0), 0);
    const NetworkPortName name{Protocol::RawTcp, "127.0.0.1", false, server.port};
    ConnectLimits limits;
    limits.connect = std::chrono::milliseconds(200);
    int error = 0;
    UniqueFd first = ConnectToPortServer(name, limits, &error);
    ASSERT_TRUE(first.valid()) << "error " << error;
    EXPECT_FALSE(ConnectToPortServer(name, limits, &error).valid());
    EXPECT_EQ(error, ETIMEDOUT);
}
