/*
 * Turns headers and data subpackets into line bytes, and line bytes back into events. On the way
 * out the CRC is taken over the plain bytes, and then both body and CRC are escaped, except in hex
 * headers, which are plain digits. On the way in, Feed counts cancel bytes, removes escapes in the
 * binary states only, and passes each value to the header or data half of the state machine. An
 * intact header leaves the decoder hunting, so the owner has to call ExpectData before feeding the
 * next byte if data follows. The header's CRC width then applies to its subpackets.
 */
#include "transfer/zmodem_frames.h"

#include "transfer/crc.h"

namespace transfer::zmodem {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, uint8_t byte) {
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The returned view points into the caller's buffer and is valid only while that buffer lives. Its
// byte order, type first, is also the order the CRC is computed in.
std::string_view HeaderBytes(const Header& header, char (&buffer)[5]) {
    buffer[0] = static_cast<char>(header.type);
    for (int i = 0; i < 4; ++i)
        buffer[i + 1] = static_cast<char>(header.bytes[static_cast<size_t>(i)]);
    return {buffer, 5};
}

// CRC-32 goes out low byte first, while CRC-16 goes out high byte first; the decoder relies on the
// same difference.
void AppendCrc32(std::string& out, uint32_t crc, Escaper& escaper) {
    for (int i = 0; i < 4; ++i)
        escaper.Append(out, static_cast<uint8_t>(crc >> (8 * i)));
}

} // namespace

// The low byte comes first: position 0x00012400 is stored as 00 24 01 00.
Header Header::At(uint8_t type, uint32_t position) {
    Header header;
    header.type = type;
    for (size_t i = 0; i < 4; ++i)
        header.bytes[i] = static_cast<uint8_t>(position >> (8 * i));
    return header;
}

// Flags run the opposite way to a position: ZF0 is the last of the four bytes.
Header Header::Flags(uint8_t type, uint8_t zf0, uint8_t zf1) {
    Header header;
    header.type = type;
    header.bytes[3] = zf0;
    header.bytes[2] = zf1;
    return header;
}

// The bytes are widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t Header::Position() const {
    return bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

Escaper::Escaper(bool escapeControl) {
    SetEscapeControl(escapeControl);
}

void Escaper::SetEscapeControl(bool on) {
    for (int byte = 0; byte < 256; ++byte) {
        const bool always = byte == ZDLE || byte == 0x10 || byte == 0x11 || byte == 0x13 || byte == 0x90 ||
                            byte == 0x91 || byte == 0x93;
        // The mask test picks 0x00 to 0x1F and 0x80 to 0x9F, the control characters with and
        // without the 8th bit.
        needs_[static_cast<size_t>(byte)] = always || (on && (byte & 0x60) == 0);
    }
}

// Five header bytes and two CRC bytes become 14 hex digits, the length the decoder waits for.
// Nothing is escaped, so no Escaper is needed.
std::string HexHeader(const Header& header) {
    std::string out = {ZPAD, ZPAD, ZDLE, ZHEX};
    char buffer[5];
    const std::string_view bytes = HeaderBytes(header, buffer);
    for (char c : bytes)
        AppendHex(out, static_cast<uint8_t>(c));
    const uint16_t crc = Crc16(bytes);
    AppendHex(out, static_cast<uint8_t>(crc >> 8));
    AppendHex(out, static_cast<uint8_t>(crc & 0xFF));
    out += "\r\x8a";
    // An XON undoes an XOFF the line may have been left in, except where the far end stops listening.
    if (header.type != ZFIN && header.type != ZACK) out.push_back(0x11);
    return out;
}

void AppendBinaryHeader(std::string& out, const Header& header, bool crc32, Escaper& escaper) {
    out.push_back(ZPAD);
    out.push_back(ZDLE);
    out.push_back(crc32 ? ZBIN32 : ZBIN);
    char buffer[5];
    const std::string_view bytes = HeaderBytes(header, buffer);
    escaper.Append(out, bytes);
    if (crc32) {
        AppendCrc32(out, Crc32(bytes), escaper);
    } else {
        const uint16_t crc = Crc16(bytes);
        escaper.Append(out, static_cast<uint8_t>(crc >> 8));
        escaper.Append(out, static_cast<uint8_t>(crc & 0xFF));
    }
}

// The CRC covers the data and the end byte, but not the ZDLE between them. The end byte goes out
// raw, since an escaped one would decode as data.
void AppendSubpacket(std::string& out, std::string_view data, SubpacketEnd end, bool crc32,
                     Escaper& escaper) {
    escaper.Append(out, data);
    out.push_back(ZDLE);
    out.push_back(end);
    const uint8_t endByte = static_cast<uint8_t>(end);
    if (crc32) {
        // The inversion has to come last, after the end byte has entered the register.
        AppendCrc32(out, ~Crc32Update(Crc32Register(data), endByte), escaper);
    } else {
        const uint16_t crc = Crc16Update(Crc16(data), endByte);
        escaper.Append(out, static_cast<uint8_t>(crc >> 8));
        escaper.Append(out, static_cast<uint8_t>(crc & 0xFF));
    }
    // This XON lies outside the subpacket and its CRC; a decoder that is hunting again skips it.
    if (end == ZCRCW) out.push_back(0x11);
}

// Gives a data value from 0 to 0xFF, a subpacket end above that, or a negative code. ZDLE itself
// never yields a value at once; it only opens an escape and raises the cancel count.
int Decoder::Unescape(uint8_t byte) {
    if (byte == static_cast<uint8_t>(ZDLE)) {
        // Five in a row is the far end's abort.
        if (++cancels_ >= 5) return kPending; // reported by Feed
        if (escaped_) return kPending;        // ZDLE ZDLE: still escaping, still counting
        escaped_ = true;
        return kPending;
    }
    cancels_ = 0;
    // Flow control bytes that the line inserted; the sender escapes them when they are data.
    if ((byte & 0x7F) == 0x11 || (byte & 0x7F) == 0x13) return kFiltered;
    if (!escaped_) return byte;
    // Cleared only here, after the flow control test, so an XON inserted between ZDLE and its
    // partner is dropped without losing the escape.
    escaped_ = false;
    switch (byte) {
    case ZCRCE:
    case ZCRCG:
    case ZCRCQ:
    case ZCRCW:
        // The offset keeps an end apart from the same letter as data: ZCRCE, 0x68, becomes 0x168.
        return 0x100 + byte;
    case 'l':
        return 0x7F;
    case 'm':
        return 0xFF;
    default:
        // Only 0x40 to 0x5F and 0xC0 to 0xDF are valid here: ZDLE 'X' gives 0x58 ^ 0x40 = 0x18, a
        // literal ZDLE.
        if ((byte & 0x60) == 0x40) return byte ^ 0x40;
        return kBadEscape;
    }
}

Decoder::Event Decoder::Feed(uint8_t byte) {
    // Hex headers and the hunt read raw bytes: only binary parts are escaped.
    switch (state_) {
    case State::Hunt:
    case State::Pad:
    case State::PadZdle:
    case State::HexDigits: {
        if (byte == static_cast<uint8_t>(ZDLE)) {
            if (++cancels_ >= 5) {
                cancels_ = 0;
                state_ = State::Hunt;
                return Event::Cancelled;
            }
        } else {
            cancels_ = 0;
        }
        return OnHeaderByte(byte);
    }
    case State::Binary:
    case State::Data:
    case State::DataCrc:
        break;
    }
    const int value = Unescape(byte);
    // Tested before the value, because the fifth ZDLE comes back as kPending and would otherwise
    // pass as no event.
    if (cancels_ >= 5) {
        cancels_ = 0;
        escaped_ = false;
        state_ = State::Hunt;
        return Event::Cancelled;
    }
    if (value == kPending || value == kFiltered) return Event::None;
    if (state_ == State::Binary) return OnHeaderByte(value);
    return OnDataByte(value);
}

size_t Decoder::TakeData(std::string_view bytes) {
    // With an escape open the next byte is not plain, so it has to go through Feed.
    if (state_ != State::Data || escaped_ || cancels_ != 0) return 0;
    if (startNew_) {
        data_.clear();
        startNew_ = false;
    }
    // When data_ is full the room is 0 and nothing is taken. Feed then decides: an end closes the
    // subpacket, another data byte makes it bad.
    const size_t room = kLongestSubpacket - std::min(kLongestSubpacket, data_.size());
    size_t plain = 0;
    const size_t limit = std::min(bytes.size(), room);
    while (plain < limit) {
        const auto byte = static_cast<uint8_t>(bytes[plain]);
        if (byte == static_cast<uint8_t>(ZDLE) || (byte & 0x7F) == 0x11 || (byte & 0x7F) == 0x13) break;
        ++plain;
    }
    data_.append(bytes.data(), plain);
    return plain;
}

Decoder::Event Decoder::OnHeaderByte(int value) {
    switch (state_) {
    case State::Hunt:
        if (value == ZPAD) state_ = State::Pad;
        return Event::None;
    case State::Pad:
        // Extra pads keep the state, so one '*' or several may precede the ZDLE.
        if (value == ZPAD) return Event::None;
        state_ = value == ZDLE ? State::PadZdle : State::Hunt;
        return Event::None;
    case State::PadZdle:
        raw_.clear();
        // An escape left open when the owner gave up on a subpacket would otherwise alter the
        // first byte of a binary header.
        escaped_ = false;
        if (value == ZHEX) {
            state_ = State::HexDigits;
            rawLength_ = 14;
        } else if (value == ZBIN || value == ZBIN32) {
            state_ = State::Binary;
            crc32_ = value == ZBIN32;
            // Five header bytes plus a CRC of four or two.
            rawLength_ = crc32_ ? 9 : 7;
        } else {
            state_ = State::Hunt;
        }
        return Event::None;
    case State::HexDigits:
        if ((value & 0x7F) == 0x11 || (value & 0x7F) == 0x13) return Event::None;
        if (HexValue(static_cast<uint8_t>(value)) < 0) {
            state_ = State::Hunt;
            return Event::BadHeader;
        }
        raw_.push_back(static_cast<char>(value));
        if (raw_.size() < rawLength_) return Event::None;
        crc32_ = false;
        return FinishHeader();
    case State::Binary:
        // A negative value is a bad escape and one above 0xFF is a subpacket end; neither can be
        // part of a header.
        if (value < 0 || value > 0xFF) {
            state_ = State::Hunt;
            return Event::BadHeader;
        }
        raw_.push_back(static_cast<char>(value));
        if (raw_.size() < rawLength_) return Event::None;
        return FinishHeader();
    default:
        return Event::None;
    }
}

// Returns to Hunt before checking, so good and bad headers leave the same state. header_ is
// overwritten only once the CRC matches, so a damaged header leaves the last good one in place.
Decoder::Event Decoder::FinishHeader() {
    state_ = State::Hunt;
    std::string bytes;
    // The length alone tells hex from binary: 14 digits are paired into 7 bytes, while 7 or 9 raw
    // bytes are used as they are.
    if (rawLength_ == 14) {
        for (size_t i = 0; i < 14; i += 2)
            bytes.push_back(static_cast<char>(HexValue(static_cast<uint8_t>(raw_[i])) * 16 +
                                              HexValue(static_cast<uint8_t>(raw_[i + 1]))));
    } else {
        bytes = raw_;
    }
    const std::string_view body(bytes.data(), 5);
    bool intact;
    if (crc32_) {
        const uint32_t crc = Crc32(body);
        uint32_t sent = 0;
        for (int i = 0; i < 4; ++i)
            sent |= uint32_t{static_cast<uint8_t>(bytes[5 + static_cast<size_t>(i)])} << (8 * i);
        intact = crc == sent;
    } else {
        const uint16_t crc = Crc16(body);
        intact =
            static_cast<uint8_t>(bytes[5]) == (crc >> 8) && static_cast<uint8_t>(bytes[6]) == (crc & 0xFF);
    }
    if (!intact) return Event::BadHeader;
    header_.type = static_cast<uint8_t>(bytes[0]);
    for (size_t i = 0; i < 4; ++i)
        header_.bytes[i] = static_cast<uint8_t>(bytes[i + 1]);
    return Event::Header;
}

// Gathers data until an end arrives, then the CRC bytes, and reports the subpacket only when both
// agree. Each failure goes back to Hunt, so the rest of the frame is skipped until a new header.
Decoder::Event Decoder::OnDataByte(int value) {
    if (value == kBadEscape) {
        state_ = State::Hunt;
        return Event::BadSubpacket;
    }
    if (state_ == State::Data) {
        if (startNew_) {
            data_.clear();
            startNew_ = false;
        }
        if (value >= 0x100) {
            end_ = static_cast<SubpacketEnd>(value - 0x100);
            state_ = State::DataCrc;
            crc_.clear();
            crcLeft_ = crc32_ ? 4 : 2;
            return Event::None;
        }
        // The bound is tested only for a further data byte: 8192 bytes followed by an end are
        // accepted, a 8193rd byte is not.
        if (data_.size() >= kLongestSubpacket) {
            state_ = State::Hunt;
            return Event::BadSubpacket;
        }
        data_.push_back(static_cast<char>(value));
        return Event::None;
    }
    // An end is no byte value, so one among the CRC bytes means the subpacket is damaged.
    if (value >= 0x100) {
        state_ = State::Hunt;
        return Event::BadSubpacket;
    }
    crc_.push_back(static_cast<char>(value));
    if (--crcLeft_ > 0) return Event::None;
    const uint8_t endByte = static_cast<uint8_t>(end_);
    bool intact;
    if (crc32_) {
        const uint32_t crc = ~Crc32Update(Crc32Register(data_), endByte);
        uint32_t sent = 0;
        for (size_t i = 0; i < 4; ++i)
            sent |= uint32_t{static_cast<uint8_t>(crc_[i])} << (8 * i);
        intact = crc == sent;
    } else {
        const uint16_t crc = Crc16Update(Crc16(data_), endByte);
        intact = static_cast<uint8_t>(crc_[0]) == (crc >> 8) && static_cast<uint8_t>(crc_[1]) == (crc & 0xFF);
    }
    if (!intact) {
        state_ = State::Hunt;
        return Event::BadSubpacket;
    }
    // The next subpacket of the same frame, or a header.
    state_ = (end_ == ZCRCG || end_ == ZCRCQ) ? State::Data : State::Hunt;
    // data_ is not cleared yet, so the owner can read it after this event; the next data byte or
    // end clears it.
    startNew_ = true;
    return Event::Subpacket;
}

} // namespace transfer::zmodem
