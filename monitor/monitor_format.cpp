/*
 * Builds the text of one monitor row from a prefix and a body, which MonitorRow joins. MonitorBody
 * picks a notation by style, and the notations share one loop, Elements, which owns the brackets
 * and the spacing, so a notation only says how a single byte is written. Nothing is kept between
 * calls; a row depends on its arguments alone.
 */
#include "monitor/monitor_format.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Lays out one element per byte; `width` is the element's usual length, only a reservation hint.
template <typename WriteElement>
std::string Elements(std::string_view data, int spacing, bool enclosed, std::size_t width,
                     WriteElement write) {
    // A negative spacing must be clamped before the cast: -1 as size_t would ask append for a
    // gigantic gap.
    const std::size_t gap = spacing > 0 ? static_cast<std::size_t>(spacing) : 0;
    std::string text;
    text.reserve(data.size() * (width + gap + (enclosed ? 2 : 0)));
    for (const char c : data) {
        if (enclosed) text += '[';
        // Plain char may be signed; without the cast 0xFF would arrive as -1 and index kHexDigits
        // out of range.
        write(text, static_cast<unsigned char>(c));
        if (enclosed) text += ']';
        text.append(gap, ' ');
    }
    return text;
}

void AppendHexByte(std::string& text, unsigned char byte) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
}

} // namespace

std::string StrToPrint(std::string_view data, int spacing, bool enclosed) {
    return Elements(data, spacing, enclosed, 1, [](std::string& text, unsigned char byte) {
        // A byte outside 32..127 becomes "x" and two digits, so a line feed shows as "x0A" and
        // does not break the row.
        if (byte >= 32 && byte <= 127) {
            text += static_cast<char>(byte);
        } else {
            text += 'x';
            AppendHexByte(text, byte);
        }
    });
}

std::string BufToHex(std::span<const char> buffer, std::ptrdiff_t count, int spacing, std::string_view prefix,
                     bool enclosed) {
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Reads stop at the end of the buffer: with count 5 and 3 bytes there are three elements, then
    // the out-of-bounds text.
    const std::size_t available = std::min(wanted, buffer.size());
    std::string text = Elements(std::string_view(buffer.data(), available), spacing, enclosed,
                                prefix.size() + 2, [prefix](std::string& out, unsigned char byte) {
                                    out += prefix;
                                    AppendHexByte(out, byte);
                                });
    if (wanted > available) text += " (out of bounds)";
    return text;
}

std::string StrToHex(std::string_view data, int spacing, std::string_view prefix, bool enclosed) {
    return BufToHex(std::span<const char>(data.data(), data.size()), static_cast<std::ptrdiff_t>(data.size()),
                    spacing, prefix, enclosed);
}

std::string StrToDecimal(std::string_view data, int spacing, bool enclosed) {
    return Elements(data, spacing, enclosed, 3, [](std::string& text, unsigned char byte) {
        // Three digits with leading zeros keep the columns even: 7 gives "007", 205 gives 2, 20 %
        // 10 = 0 and 5.
        text += static_cast<char>('0' + byte / 100);
        text += static_cast<char>('0' + byte / 10 % 10);
        text += static_cast<char>('0' + byte % 10);
    });
}

std::string StrToBinary(std::string_view data, int spacing, bool enclosed) {
    return Elements(data, spacing, enclosed, 8, [](std::string& text, unsigned char byte) {
        for (int bit = 7; bit >= 0; --bit)
            text += (byte >> bit) & 1 ? '1' : '0';
    });
}

std::string MonitorBody(std::string_view data, const MonitorFormat& format) {
    switch (format.style) {
    case msAscii:
        return StrToPrint(data, format.spacing, format.enclosed);
    case msHex:
        return StrToHex(data, format.spacing, "", format.enclosed);
    case msHexC:
        return StrToHex(data, format.spacing, "0x", format.enclosed);
    case msHexVB:
        return StrToHex(data, format.spacing, "h", format.enclosed);
    case msHexPascal:
        return StrToHex(data, format.spacing, "$", format.enclosed);
    case msDecimal:
        return StrToDecimal(data, format.spacing, format.enclosed);
    case msBinary:
        return StrToBinary(data, format.spacing, format.enclosed);
    }
    return {};
}

std::string MonitorTimeText(const MonitorStamp& stamp) {
    char text[64];
    // Four 32-bit ints of up to 11 characters, four separators and the terminator need 49 bytes,
    // so odd stamp values still fit.
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d:%.3d ", stamp.hours, stamp.minutes, stamp.seconds,
                  stamp.milliseconds);
    return text;
}

std::string MonitorPrefix(MonitorDirection direction, const MonitorFormat& format, const MonitorStamp& stamp,
                          bool continued) {
    std::string text;
    if (format.show.Contains(miDirection))
        text += direction == MonitorDirection::Sent    ? "-> "
                : direction == MonitorDirection::Event ? "-- "
                                                       : "<- ";
    if (format.show.Contains(miCommPort)) text += stamp.portName + ' ';
    if (format.show.Contains(miDate)) text += stamp.date + ' ';
    if (format.show.Contains(miTime)) text += MonitorTimeText(stamp);
    // The continuation mark appears even with no prefix shown, whereas ": " needs one. With
    // direction only, a sent block starts "-> : " and its further rows "-> + ".
    if (continued)
        text += "+ ";
    else if (!format.show.Empty())
        text += ": ";
    return text;
}

std::string MonitorRow(std::string_view data, MonitorDirection direction, const MonitorFormat& format,
                       const MonitorStamp& stamp, bool continued) {
    // Event text is already readable, so it skips the notation; `continued` is not passed on, and
    // the prefix ends as for a first row.
    if (direction == MonitorDirection::Event)
        return MonitorPrefix(direction, format, stamp) + std::string(data);
    return MonitorPrefix(direction, format, stamp, continued) + MonitorBody(data, format);
}
