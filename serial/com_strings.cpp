#include "serial/com_strings.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, kBaudRateCount> kBaudRateStrings{
    "Custom", "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",
    "14400",  "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
constexpr std::array<int32_t, kBaudRateCount> kBaudRates{
    0, 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr std::array<std::string_view, 3> kStopBitsStrings{"1", "1.5", "2"};
constexpr std::array<std::string_view, 4> kDataBitsStrings{"5", "6", "7", "8"};
constexpr std::array<std::string_view, 5> kParityStrings{"None", "Odd", "Even", "Mark", "Space"};
constexpr std::array<std::string_view, 4> kFlowControlStrings{"Hardware", "Software", "None", "Custom"};

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

template <typename Enum, size_t N>
std::string ToStr(const std::array<std::string_view, N>& strings, Enum value) {
    const size_t ordinal = static_cast<size_t>(value);
    return ordinal < N ? std::string(strings[ordinal]) : std::string();
}

template <typename Enum, size_t N>
Enum FromStr(const std::array<std::string_view, N>& strings, const std::string& text, Enum fallback) {
    for (size_t ordinal = 0; ordinal < N; ++ordinal)
        if (EqualIgnoringAsciiCase(text, strings[ordinal])) return static_cast<Enum>(ordinal);
    return fallback;
}

} // namespace

std::string BaudRateToStr(TBaudRate value) {
    return ToStr(kBaudRateStrings, value);
}
std::string StopBitsToStr(TStopBits value) {
    return ToStr(kStopBitsStrings, value);
}
std::string DataBitsToStr(TDataBits value) {
    return ToStr(kDataBitsStrings, value);
}
std::string ParityToStr(TParityBits value) {
    return ToStr(kParityStrings, value);
}
std::string FlowControlToStr(TFlowControl value) {
    return ToStr(kFlowControlStrings, value);
}

TBaudRate StrToBaudRate(const std::string& text) {
    return FromStr(kBaudRateStrings, text, br9600);
}
TStopBits StrToStopBits(const std::string& text) {
    return FromStr(kStopBitsStrings, text, sbOneStopBit);
}
TDataBits StrToDataBits(const std::string& text) {
    return FromStr(kDataBitsStrings, text, dbEight);
}
TParityBits StrToParity(const std::string& text) {
    return FromStr(kParityStrings, text, prNone);
}
TFlowControl StrToFlowControl(const std::string& text) {
    return FromStr(kFlowControlStrings, text, fcCustom);
}

int32_t BaudRateValue(TBaudRate value) {
    const size_t ordinal = static_cast<size_t>(value);
    return ordinal < kBaudRates.size() ? kBaudRates[ordinal] : 0;
}
