#pragma once
// Display strings of the line-setting enumerations and the conversions back. Text to value compares
// with ASCII letters upper-cased and nothing trimmed; no match gives the table's default.

#include "serial/com_types.h"

#include <string>

std::string BaudRateToStr(TBaudRate value);
std::string StopBitsToStr(TStopBits value);
std::string DataBitsToStr(TDataBits value);
std::string ParityToStr(TParityBits value);
std::string FlowControlToStr(TFlowControl value);

TBaudRate StrToBaudRate(const std::string& text);       // br9600 when nothing matches
TStopBits StrToStopBits(const std::string& text);       // sbOneStopBit
TDataBits StrToDataBits(const std::string& text);       // dbEight
TParityBits StrToParity(const std::string& text);       // prNone
TFlowControl StrToFlowControl(const std::string& text); // fcCustom

// The rate that goes into the control block for a table value; 0 for brCustom (the port's
// CustomBaudRate stands there).
int32_t BaudRateValue(TBaudRate value);
