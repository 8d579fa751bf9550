// Loads a port's settings from a file of arbitrary content. Nothing may crash or raise on a closed
// port; the INI layer must read back every key it writes; and storing what was loaded, then loading
// and storing that again, must give the same file (the forms are stable).
#include "fuzz/fuzz_files.h"
#include "platform/store/ini_file.h"
#include "serial/com_port.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

const TStoredProps kAllGroups{spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers};

std::string ScratchFile(const char* role) {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/pelmora-fuzz-" + role + "-" + std::to_string(getpid()) + ".ini";
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// The INI layer alone: every key written reads back, from the edited copy and from its text.
void CheckIniLayer(const std::string& input) {
    platform::IniFile ini(input);
    std::string value = ini.ReadString("ComPort1", "Port", "COM1");
    try {
        ini.WriteString("ComPort1", "Port", value);
    } catch (const std::invalid_argument&) {
        value = "COM1"; // a CR or NUL inside the line: refused, as it could not read back
        ini.WriteString("ComPort1", "Port", value);
    }
    ini.WriteInteger("ComPort1", "CustomBaudRate", ini.ReadInteger("ComPort1", "CustomBaudRate", 9600));
    ini.WriteString("Other", "Key", "v");
    Check(ini.ReadString("ComPort1", "Port", "") == value);
    Check(ini.ReadString("Other", "Key", "") == "v");

    static const std::string written = ScratchFile("ini");
    const std::string content = ini.Content();
    WriteFile(written, content.data(), content.size());
    platform::IniFile reread(written);
    Check(reread.ReadString("ComPort1", "Port", "") == value);
    Check(reread.ReadString("Other", "Key", "") == "v");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input = ScratchFile("input");
    static const std::string first = ScratchFile("first");
    static const std::string second = ScratchFile("second");
    WriteFile(input, data, size);
    CheckIniLayer(input);

    TComPort port;
    port.SetName("ComPort1");
    port.SetStoredProps(kAllGroups);
    port.LoadSettings(stIniFile, input); // a closed port: nothing can fail

    std::remove(first.c_str());
    try {
        port.StoreSettings(stIniFile, first);
    } catch (const EComPort&) {
        return 0; // a loaded port name that cannot stand on one line; refused, as it should be
    }
    TComPort again;
    again.SetName("ComPort1");
    again.SetStoredProps(kAllGroups);
    again.LoadSettings(stIniFile, first);
    std::remove(second.c_str());
    again.StoreSettings(stIniFile, second);
    Check(ReadWholeFile(first) == ReadWholeFile(second));
    return 0;
}
