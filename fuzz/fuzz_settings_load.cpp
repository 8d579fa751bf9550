// Loads settings from a file of arbitrary content: nothing may crash, and every key written must read
// back as written from both the edited copy and the text it would put on disk.
#include "platform/ini_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

const char* const kKeys[] = {
    "Port",   "BaudRate",    "CustomBaudRate", "StopBits",         "DataBits",
    "Parity", "FlowControl", "EventChar",      "Buffer.InputSize", "FlowControl.XonChar"};

std::string ScratchFile() {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/pelmora-fuzz-settings-" + std::to_string(getpid()) + ".ini";
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchFile();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }

    platform::IniFile ini(path);
    for (const char* key : kKeys) {
        (void)ini.ReadString("ComPort1", key, "default");
        (void)ini.ReadInteger("ComPort1", key, 7);
    }
    // Write values taken from the file itself, so that odd bytes reach the writer too.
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

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::string content = ini.Content();
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
        platform::IniFile written(path);
        Check(written.ReadString("ComPort1", "Port", "") == value);
        Check(written.ReadString("Other", "Key", "") == "v");
    }
    return 0;
}
