/*
 * Computes both checks byte by byte from tables built at compile time; the 16-bit one shifts left
 * and takes each byte in at its top, the 32-bit one shifts right and takes it in at the bottom, so
 * their tables are not interchangeable.
 */
#include "transfer/crc.h"

#include <array>

namespace transfer {
namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrc16Table = MakeCrc16Table();
constexpr auto kCrc32Table = MakeCrc32Table();

} // namespace

uint16_t Crc16Update(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFF]);
}

uint16_t Crc16(std::string_view bytes, uint16_t crc) {
    for (char c : bytes)
        crc = Crc16Update(crc, static_cast<uint8_t>(c));
    return crc;
}

uint32_t Crc32Update(uint32_t crc, uint8_t byte) {
    return kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// Returns the register uninverted, so data can be fed in pieces by passing the last result back
// in.
uint32_t Crc32Register(std::string_view bytes, uint32_t crc) {
    for (char c : bytes)
        crc = Crc32Update(crc, static_cast<uint8_t>(c));
    return crc;
}

} // namespace transfer
