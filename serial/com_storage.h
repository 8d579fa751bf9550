#pragma once
// Settings persistence of a port and the list of serial ports present. The store operations
// themselves are members of TCustomComPort (StoreSettings, LoadSettings); this header holds their
// types, the text forms the stores hold, and EnumComPorts.
//
// Threading: the caller's thread (the UI thread in the program).

#include "serial/com_set.h"
#include "serial/com_types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum TStoreType : uint8_t { stRegistry, stIniFile };
enum TStoredProp : uint8_t { spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers };
using TStoredProps = TComSet<TStoredProp, 6>;

// Boolean form: "Yes" and "No"; true is read only from "YES" in any letter case.
std::string BoolToStoredStr(bool value);
bool StoredStrToBool(const std::string& text);
// Character form: codes 33 to 127 as the character itself, any other as "#" and the code in decimal.
// Reading: empty gives 0, "#" and more gives the rest as an integer (low 8 bits; 0 when no integer),
// anything else its first character.
std::string CharToStoredStr(char value);
char StoredStrToChar(const std::string& text);
// "Disable", "Enable", "Handshake" (and "Toggle" for RTS); no match gives dtrDisable / rtsDisable.
std::string DTRFlowControlToStr(TDTRFlowControl value);
TDTRFlowControl StrToDTRFlowControl(const std::string& text);
std::string RTSFlowControlToStr(TRTSFlowControl value);
TRTSFlowControl StrToRTSFlowControl(const std::string& text);

// Replaces the list's content with the names of the serial ports present ("ttyUSB0", "ttyS0"),
// sorted without regard to letter case; raises EComPort code 23 with the system error when the ports
// cannot be listed. The list is changed only on success.
void EnumComPorts(std::vector<std::string>& list);
// The same over another sysfs tree.
void EnumComPorts(std::vector<std::string>& list, const std::string& sysfsRoot);
// What each port present is, for people ("FT232R USB UART (A50285BI)"), by port name; ports sysfs
// says nothing about are left out, and a machine whose ports cannot be listed gives none.
std::map<std::string, std::string> ComPortDescriptions();
