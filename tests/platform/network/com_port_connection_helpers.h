#pragma once
// What the tests of a network port's connection share: a control block and a bounded receive.

#include "platform/network/com_port_connection.h"

#include <chrono>
#include <poll.h>
#include <string>
#include <utility>

// A line with DTR and RTS enabled, as the engine's defaults have them.
inline platform::DeviceControlBlock Line(uint32_t baud, uint8_t size, uint8_t parity, uint8_t stop) {
    platform::DeviceControlBlock block;
    block.BaudRate = baud;
    block.ByteSize = size;
    block.Parity = parity;
    block.StopBits = stop;
    block.Flags = (platform::DTR_CONTROL_ENABLE << platform::dcb::fDtrControlShift) |
                  (platform::RTS_CONTROL_ENABLE << platform::dcb::fRtsControlShift);
    return block;
}

// Receives until count bytes came, the connection ended, or 5 s passed; returns the data and the error.
inline std::pair<std::string, int> ReceiveUntil(platform::ComPortConnection& connection, size_t count) {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (data.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{connection.Socket(), POLLIN, 0};
        ::poll(&readable, 1, 50);
        uint8_t block[4096];
        size_t got = 0;
        const int failure = connection.Receive(block, &got);
        data.append(reinterpret_cast<const char*>(block), got);
        if (failure != 0 && failure != EAGAIN) return {data, failure};
    }
    return {data, 0};
}
