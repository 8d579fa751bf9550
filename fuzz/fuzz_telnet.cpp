// A COM port server's stream, arbitrary bytes cut into arbitrary blocks, through the telnet codec and
// into the RFC 2217 client's book-keeping. Nothing may crash or hang; the output owed the server never
// outgrows what came in by more than the opening; line data encoded and fed back comes out unchanged.
#include "platform/network/com_port_session.h"
#include "platform/network/telnet_codec.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    using Clock = ComPortSession::Clock;
    TelnetCodec codec;
    ComPortSession session(std::chrono::milliseconds(100));
    const auto start = Clock::time_point{};
    std::string out = codec.Start();
    session.RequestLine({9600, 8, 1, 1, 1, 14}, true, start, out);
    session.RequestMasks(start, out);
    size_t replied = 0, position = 0, step = 0;
    while (position < size) {
        // The first byte of each block gives its length, so the fuzzer controls the cuts.
        const size_t length = std::min<size_t>(data[position] % 64 + 1, size - position - 1);
        ++position;
        TelnetInput input;
        codec.Feed({data + position, length}, input);
        position += length;
        replied += input.reply.size();
        Check(replied <= 3 * 512 + size);
        Check(input.data.size() <= length);
        for (const ComPortMessage& message : input.messages)
            session.Receive(message, start);
        session.Expire(start + std::chrono::milliseconds(10 * ++step));
    }
    session.TakeNotices();
    // Line data round-trips through the encoder and a parser, with BINARY and with it refused.
    const std::string plain(reinterpret_cast<const char*>(data), size);
    for (bool binary : {true, false}) {
        TelnetCodec sender, receiver;
        sender.Start();
        receiver.Start();
        if (!binary) {
            const uint8_t refusal[] = {telnet::IAC, telnet::DONT, telnet::kBinary,
                                       telnet::IAC, telnet::WONT, telnet::kBinary};
            TelnetInput ignored;
            sender.Feed(refusal, ignored);
            receiver.Feed(refusal, ignored);
        }
        std::string encoded;
        sender.EncodeData({data, size}, encoded);
        TelnetInput decoded;
        receiver.Feed({reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size()}, decoded);
        Check(decoded.data == plain);
    }
    return 0;
}
