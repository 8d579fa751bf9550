#pragma once
// ZMODEM's framing, both ways: headers (hex, binary with CRC-16, binary with CRC-32), data
// subpackets and their ends, and ZDLE escaping. The decoder is a byte-at-a-time state machine that
// hunts for headers and reads the subpackets its owner says follow; it never trusts a length or a
// frame the line gives it beyond its own bounds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace transfer::zmodem {

constexpr char ZPAD = '*';
constexpr char ZDLE = 0x18;
constexpr char ZBIN = 'A';
constexpr char ZHEX = 'B';
constexpr char ZBIN32 = 'C';

enum FrameType : uint8_t {
    ZRQINIT = 0,
    ZRINIT = 1,
    ZSINIT = 2,
    ZACK = 3,
    ZFILE = 4,
    ZSKIP = 5,
    ZNAK = 6,
    ZABORT = 7,
    ZFIN = 8,
    ZRPOS = 9,
    ZDATA = 10,
    ZEOF = 11,
    ZFERR = 12,
    ZCRC = 13,
    ZCHALLENGE = 14,
    ZCOMPL = 15,
    ZCAN = 16,
    ZFREECNT = 17,
    ZCOMMAND = 18,
    ZSTDERR = 19,
};

// How a data subpacket ends: what the receiver does after it.
enum SubpacketEnd : char {
    ZCRCE = 'h', // end of frame, header follows, no answer
    ZCRCG = 'i', // frame goes on, no answer
    ZCRCQ = 'j', // frame goes on, answer ZACK
    ZCRCW = 'k', // end of frame, answer ZACK
};

// ZRINIT's capabilities (ZF0).
constexpr uint8_t CANFDX = 0x01, CANOVIO = 0x02, CANFC32 = 0x20, ESCCTL = 0x40, ESC8 = 0x80;
// ZFILE's conversion option (ZF0).
constexpr uint8_t ZCBIN = 1, ZCRESUM = 3;

struct Header {
    uint8_t type = 0;
    // The four bytes after the type: a position little-endian (P0..P3), or the flags ZF3..ZF0.
    std::array<uint8_t, 4> bytes{};

    static Header At(uint8_t type, uint32_t position);
    static Header Flags(uint8_t type, uint8_t zf0, uint8_t zf1 = 0);
    uint32_t Position() const;
    uint8_t ZF0() const { return bytes[3]; }
    uint8_t ZF1() const { return bytes[2]; }
};

// Escapes what the line or the receiver cannot carry raw: ZDLE, XON/XOFF and their 8th-bit twins,
// a CR after '@' (telnet's escape), and with escapeControl every control character.
class Escaper {
  public:
    explicit Escaper(bool escapeControl = false);
    void SetEscapeControl(bool on);
    void Append(std::string& out, uint8_t byte) {
        if (needs_[byte] || ((byte & 0x7F) == 0x0D && (last_ & 0x7F) == '@')) {
            out.push_back(ZDLE);
            out.push_back(static_cast<char>(byte ^ 0x40));
        } else {
            out.push_back(static_cast<char>(byte));
        }
        last_ = byte;
    }
    void Append(std::string& out, std::string_view bytes) {
        for (char c : bytes)
            Append(out, static_cast<uint8_t>(c));
    }

  private:
    std::array<bool, 256> needs_{};
    uint8_t last_ = 0;
};

std::string HexHeader(const Header& header);
void AppendBinaryHeader(std::string& out, const Header& header, bool crc32, Escaper& escaper);
void AppendSubpacket(std::string& out, std::string_view data, SubpacketEnd end, bool crc32, Escaper& escaper);

class Decoder {
  public:
    enum class Event { None, Header, BadHeader, Subpacket, BadSubpacket, Cancelled };
    static constexpr size_t kLongestSubpacket = 8192;

    // The next byte; at most one event per byte.
    Event Feed(uint8_t byte);
    // Inside a subpacket, takes the plain bytes at the front of bytes (up to the next escape or flow
    // control byte, or the subpacket's bound) at once; returns how many. The rest goes through Feed.
    size_t TakeData(std::string_view bytes);
    // After a header: read data subpackets until one ends the frame (ZCRCE or ZCRCW).
    void ExpectData() {
        state_ = State::Data;
        data_.clear();
        startNew_ = false;
    }
    // Back to hunting for a header (after a bad subpacket, or when the owner wants no more data).
    void HuntHeader() { state_ = State::Hunt; }
    bool InData() const { return state_ == State::Data || state_ == State::DataCrc; }

    const Header& LastHeader() const { return header_; }
    // The last subpacket's data and end.
    const std::string& Data() const { return data_; }
    SubpacketEnd End() const { return end_; }

  private:
    enum class State { Hunt, Pad, PadZdle, HexDigits, Binary, Data, DataCrc };
    // A byte after ZDLE-decoding: a value, a subpacket end (0x100 + end), or an error.
    static constexpr int kBadEscape = -1, kPending = -2, kFiltered = -3;
    int Unescape(uint8_t byte);
    Event OnHeaderByte(int value);
    Event OnDataByte(int value);
    Event FinishHeader();

    State state_ = State::Hunt;
    bool escaped_ = false;
    int cancels_ = 0;
    bool crc32_ = false;   // of the last header, and so of the data after it
    std::string raw_;      // the header's bytes being gathered
    size_t rawLength_ = 0; // how many the header needs
    Header header_;
    std::string data_;
    bool startNew_ = false; // the next data byte begins a new subpacket
    SubpacketEnd end_ = ZCRCE;
    std::string crc_;
    size_t crcLeft_ = 0;
};

} // namespace transfer::zmodem
