#include "serial/com_strings.h"

#include "serial/text_table.h"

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

} // namespace

std::string BaudRateToStr(TBaudRate value) {
    return TableText(kBaudRateStrings, value);
}
std::string StopBitsToStr(TStopBits value) {
    return TableText(kStopBitsStrings, value);
}
std::string DataBitsToStr(TDataBits value) {
    return TableText(kDataBitsStrings, value);
}
std::string ParityToStr(TParityBits value) {
    return TableText(kParityStrings, value);
}
std::string FlowControlToStr(TFlowControl value) {
    return TableText(kFlowControlStrings, value);
}

TBaudRate StrToBaudRate(const std::string& text) {
    return TableValue(kBaudRateStrings, text, br9600);
}
TStopBits StrToStopBits(const std::string& text) {
    return TableValue(kStopBitsStrings, text, sbOneStopBit);
}
TDataBits StrToDataBits(const std::string& text) {
    return TableValue(kDataBitsStrings, text, dbEight);
}
TParityBits StrToParity(const std::string& text) {
    return TableValue(kParityStrings, text, prNone);
}
TFlowControl StrToFlowControl(const std::string& text) {
    return TableValue(kFlowControlStrings, text, fcCustom);
}

int32_t BaudRateValue(TBaudRate value) {
    const size_t ordinal = static_cast<size_t>(value);
    return ordinal < kBaudRates.size() ? kBaudRates[ordinal] : 0;
}
