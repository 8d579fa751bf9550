#pragma once
// The bytes XMODEM and YMODEM are made of, and the parts of block 0 both ends read and write.

#include "transfer/session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace transfer::xmodem {

constexpr char SOH = 0x01; // a 128-byte block follows
constexpr char STX = 0x02; // a 1024-byte block follows
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char CRC_REQUEST = 'C';
constexpr char SUB = 0x1A; // pads the last block

enum class Check { Checksum, Crc16 };

// The whole block after its first byte: number, its complement, data, check.
std::string MakeBlock(uint8_t number, std::string_view data, size_t blockSize, Check check);
// Block 0 of a YMODEM batch: name, NUL, "size mtime mode" (an empty name ends the batch).
std::string BatchHeader(const std::string& name, uint64_t size, int64_t modifiedTime);
// Reads block 0's data; nullopt when the block says nothing readable.
std::optional<IncomingFile> ParseBatchHeader(std::string_view data);

} // namespace transfer::xmodem
