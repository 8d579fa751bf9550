#pragma once
// The check values of the transfer protocols: XMODEM's CRC-16 (CCITT polynomial, initial 0, as
// XMODEM-CRC, YMODEM and ZMODEM's 16-bit frames use it) and ZMODEM's CRC-32 (the Ethernet one).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace transfer {

uint16_t Crc16Update(uint16_t crc, uint8_t byte);
uint16_t Crc16(std::string_view bytes, uint16_t crc = 0);

// Crc32Update works on the register (start with 0xFFFFFFFF); Crc32 returns the finished value.
uint32_t Crc32Update(uint32_t crc, uint8_t byte);
uint32_t Crc32Register(std::string_view bytes, uint32_t crc = 0xFFFFFFFFu);
inline uint32_t Crc32(std::string_view bytes) {
    return ~Crc32Register(bytes);
}

} // namespace transfer
