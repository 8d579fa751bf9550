// Checked against the names the command line takes, then set as the selectors set them.
#include "session/line_settings.h"

#include "serial/com_port.h"
#include "serial/com_strings.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace {

// Applies a named set of line settings to a port, all or nothing as far as the checks go. Every
// value is checked before the first setter is called, so a bad one throws while the port is
// untouched. The accepted values are then converted and set between BeginUpdate and EndUpdate; a
// field left unset keeps the port's present value.
void Check(const std::optional<std::string>& value, std::initializer_list<const char*> names,
           const char* what) {
    // Compares the text exactly, case included: for parity, "odd" passes and "Odd" is refused.
    if (!value || std::find(names.begin(), names.end(), *value) != names.end()) return;
    std::string message = std::string(what) + " is one of";
    for (const char* name : names)
        message += std::string(" ") + name;
    throw std::invalid_argument(message + ", not " + *value);
}

} // namespace

void ApplyLineSettings(TCustomComPort& port, const automation::LineSettingsChange& change) {
    if (change.dataBits && (*change.dataBits < 5 || *change.dataBits > 8))
        throw std::invalid_argument("data bits are 5 to 8, not " + std::to_string(*change.dataBits));
    if (change.baudRate && *change.baudRate <= 0)
        throw std::invalid_argument("a baud rate is positive, not " + std::to_string(*change.baudRate));
    Check(change.parity, {"none", "odd", "even", "mark", "space"}, "parity");
    Check(change.stopBits, {"1", "1.5", "2"}, "stop bits");
    Check(change.flow, {"none", "hardware", "software"}, "flow control");
    port.BeginUpdate();
    try {
        if (change.baudRate) {
            const TBaudRate listed = StrToBaudRate(std::to_string(*change.baudRate));
            // The conversion is checked by turning its result back into a number. A rate the list
            // holds comes back unchanged; if 12345 is not listed, the number differs and the rate
            // is set as a custom one.
            if (BaudRateValue(listed) == *change.baudRate) {
                port.SetBaudRate(listed);
            } else {
                // The custom value is in place before the port is switched to it.
                port.SetCustomBaudRate(*change.baudRate);
                port.SetBaudRate(brCustom);
            }
        }
        if (change.dataBits) port.SetDataBits(StrToDataBits(std::to_string(*change.dataBits)));
        if (change.parity) port.Parity().SetBits(StrToParity(*change.parity));
        if (change.stopBits) port.SetStopBits(StrToStopBits(*change.stopBits));
        if (change.flow) port.FlowControl().SetFlowControl(StrToFlowControl(*change.flow));
    } catch (...) {
        // Closes the batch on the failing path too, or the port would stay in its update state.
        port.EndUpdate();
        throw;
    }
    port.EndUpdate();
}
