#pragma once
// How the traffic monitor turns one block of bytes into the text of one row: the notations of the
// data and the prefixes in front of it. Pure functions over the monitor's settings, no Qt, no state;
// callable from any thread.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Notation of a row's data.
enum TMonitorStyle { msAscii, msHex, msHexC, msHexVB, msHexPascal, msDecimal, msBinary };

// One optional prefix of a row.
enum TMonitorInfo { miCommPort, miDate, miTime, miDirection };

// The prefixes shown: bit 0 is miCommPort ... bit 3 miDirection.
class TMonitorInfoSet {
  public:
    constexpr TMonitorInfoSet() = default;
    constexpr TMonitorInfoSet(std::initializer_list<TMonitorInfo> infos) {
        for (TMonitorInfo info : infos)
            Include(info);
    }
    static constexpr TMonitorInfoSet FromBits(unsigned bits) {
        TMonitorInfoSet set;
        set.bits_ = bits & 0xFu;
        return set;
    }

    constexpr bool Contains(TMonitorInfo info) const { return (bits_ & Bit(info)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr unsigned Bits() const { return bits_; }
    constexpr void Include(TMonitorInfo info) { bits_ |= Bit(info); }
    constexpr void Exclude(TMonitorInfo info) { bits_ &= ~Bit(info); }

    friend constexpr bool operator==(TMonitorInfoSet, TMonitorInfoSet) = default;

  private:
    static constexpr unsigned Bit(TMonitorInfo info) { return 1u << static_cast<unsigned>(info); }
    unsigned bits_ = 0;
};

// Which way a block went; the values are the direction codes the monitor's buffer keeps. An event is
// no data but something that happened to the line (the device went away), its text shown as it is.
enum class MonitorDirection { Received = 0, Sent = 1, Event = 2 };

// The monitor's settings that shape a row.
struct MonitorFormat {
    TMonitorStyle style = msHex;
    int spacing = 0; // spaces after every element; a negative value counts as 0
    bool enclosed = true;
    TMonitorInfoSet show{miDirection};
};

// What a row is stamped with at the moment it is rendered: the buffer keeps no time of arrival,
// so a re-render stamps every row anew.
struct MonitorStamp {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
    std::string date;     // already in the user's short date format
    std::string portName; // the linked port's current name
};

// The notations: every byte becomes one element, "[" element "]" when enclosed, followed by
// `spacing` spaces (the last element too).
std::string StrToPrint(std::string_view data, int spacing, bool enclosed);
std::string StrToHex(std::string_view data, int spacing, std::string_view prefix, bool enclosed);
std::string StrToDecimal(std::string_view data, int spacing, bool enclosed);
std::string StrToBinary(std::string_view data, int spacing, bool enclosed);

// `count` bytes of `buffer` in hexadecimal. Asked for more bytes than the buffer holds, it formats
// the bytes there are and appends " (out of bounds)"; a negative count formats nothing.
std::string BufToHex(std::span<const char> buffer, std::ptrdiff_t count, int spacing, std::string_view prefix,
                     bool enclosed);

// The data in the notation of `format.style`.
std::string MonitorBody(std::string_view data, const MonitorFormat& format);

// "%.2d:%.2d:%.2d:%.3d " of the stamp's time.
std::string MonitorTimeText(const MonitorStamp& stamp);

// Everything in front of the body: direction, port name, date, time, then ": " whenever any
// prefix is shown. A row that continues the block of the row before it has "+ " there instead.
std::string MonitorPrefix(MonitorDirection direction, const MonitorFormat& format, const MonitorStamp& stamp,
                          bool continued = false);

// One whole row, prefix and body, before any display handler sees it.
std::string MonitorRow(std::string_view data, MonitorDirection direction, const MonitorFormat& format,
                       const MonitorStamp& stamp, bool continued = false);
