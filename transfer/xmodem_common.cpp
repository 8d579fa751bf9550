/*
 * Builds outgoing blocks and turns a batch's block 0 into text and back. BatchHeader returns bare
 * data that still needs MakeBlock for its framing, padding and check, and ParseBatchHeader expects
 * the data with that framing already removed.
 */
#include "transfer/xmodem_common.h"

#include "transfer/crc.h"

#include <charconv>

namespace transfer::xmodem {

// The result includes the leading SOH or STX. Data longer than blockSize is cut.
std::string MakeBlock(uint8_t number, std::string_view data, size_t blockSize, Check check) {
    std::string block;
    block.reserve(blockSize + 5);
    block.push_back(blockSize == 1024 ? STX : SOH);
    block.push_back(static_cast<char>(number));
    block.push_back(static_cast<char>(~number));
    const size_t start = block.size();
    block.append(data.substr(0, blockSize));
    // 100 bytes in a 128-byte block get 28 SUBs, and the check below covers them too.
    block.append(blockSize - std::min(blockSize, data.size()), SUB);
    const std::string_view payload(block.data() + start, blockSize);
    if (check == Check::Crc16) {
        const uint16_t crc = Crc16(payload);
        block.push_back(static_cast<char>(crc >> 8));
        block.push_back(static_cast<char>(crc & 0xFF));
    } else {
        uint8_t sum = 0;
        for (char c : payload)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        block.push_back(static_cast<char>(sum));
    }
    return block;
}

std::string BatchHeader(const std::string& name, uint64_t size, int64_t modifiedTime) {
    std::string data = name;
    data.push_back('\0');
    if (name.empty()) return data;
    char octal[24];
    // The time goes out in octal: 8 becomes "10". The largest int64_t needs 21 octal digits, so
    // the buffer is long enough.
    auto end = std::to_chars(octal, octal + sizeof octal, modifiedTime > 0 ? modifiedTime : 0, 8).ptr;
    data += std::to_string(size) + " " + std::string(octal, end) + " 100644";
    return data;
}

std::optional<IncomingFile> ParseBatchHeader(std::string_view data) {
    const size_t nul = data.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    IncomingFile file;
    file.name = std::string(data.substr(0, nul));
    std::string_view rest = data.substr(nul + 1);
    const char* cursor = rest.data();
    const char* end = rest.data() + rest.size();
    uint64_t size = 0;
    auto parsed = std::from_chars(cursor, end, size);
    // A missing or unreadable size is no error: the name still counts, size stays unset and the
    // time is not tried.
    if (parsed.ec == std::errc() && parsed.ptr != cursor) {
        file.size = size;
        cursor = parsed.ptr;
        while (cursor < end && *cursor == ' ')
            ++cursor;
        int64_t time = 0;
        if (std::from_chars(cursor, end, time, 8).ec == std::errc() && time > 0) file.modifiedTime = time;
    }
    return file;
}

} // namespace transfer::xmodem
