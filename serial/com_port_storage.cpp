// StoreSettings and LoadSettings of TCustomComPort, the text forms of the stored values, and
// EnumComPorts.
#include "platform/discovery/port_discovery.h"
#include "platform/runtime/device_tree.h"
#include "platform/store/ini_file.h"
#include "platform/store/registry_store.h"
#include "serial/com_error.h"
#include "serial/com_port.h"
#include "serial/com_storage.h"
#include "serial/com_strings.h"
#include "serial/text_table.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace {

constexpr std::array<std::string_view, 3> kDTRStrings{"Disable", "Enable", "Handshake"};
constexpr std::array<std::string_view, 4> kRTSStrings{"Disable", "Enable", "Handshake", "Toggle"};

// Where the settings go: the two stores behind one face, so that the key sequence is written once.
class SettingsWriter {
  public:
    virtual ~SettingsWriter() = default;
    virtual void Text(const char* key, const std::string& value) = 0;
    virtual void Integer(const char* key, int32_t value) = 0;
};

// Where they come from; fallback is what a missing key reads as, where the store has defaults.
class SettingsReader {
  public:
    virtual ~SettingsReader() = default;
    virtual std::string Text(const char* key, const std::string& fallback) = 0;
    virtual int32_t Integer(const char* key, int32_t fallback) = 0;
};

class IniWriter : public SettingsWriter {
  public:
    IniWriter(platform::IniFile& ini, const std::string& section) : ini_(ini), section_(section) {}
    void Text(const char* key, const std::string& value) override { ini_.WriteString(section_, key, value); }
    void Integer(const char* key, int32_t value) override { ini_.WriteInteger(section_, key, value); }

  private:
    platform::IniFile& ini_;
    const std::string& section_;
};

class IniReader : public SettingsReader {
  public:
    IniReader(platform::IniFile& ini, const std::string& section) : ini_(ini), section_(section) {}
    std::string Text(const char* key, const std::string& fallback) override {
        return ini_.ReadString(section_, key, fallback);
    }
    int32_t Integer(const char* key, int32_t fallback) override {
        return ini_.ReadInteger(section_, key, fallback);
    }

  private:
    platform::IniFile& ini_;
    const std::string& section_;
};

class RegistryWriter : public SettingsWriter {
  public:
    explicit RegistryWriter(platform::Registry& registry) : registry_(registry) {}
    void Text(const char* key, const std::string& value) override { registry_.WriteString(key, value); }
    void Integer(const char* key, int32_t value) override { registry_.WriteInteger(key, value); }

  private:
    platform::Registry& registry_;
};

// The registry has no defaults: a missing text reads as empty, a missing integer raises.
class RegistryReader : public SettingsReader {
  public:
    explicit RegistryReader(platform::Registry& registry) : registry_(registry) {}
    std::string Text(const char* key, const std::string&) override { return registry_.ReadString(key); }
    int32_t Integer(const char* key, int32_t) override { return registry_.ReadInteger(key); }

  private:
    platform::Registry& registry_;
};

// The groups in the order they are written and read.
constexpr std::array<TStoredProp, 6> kGroupOrder{spBasic,  spOthers,   spParity,
                                                 spBuffer, spTimeouts, spFlowControl};

void WriteGroups(const TCustomComPort& port, SettingsWriter& out) {
    const TStoredProps groups = port.StoredProps();
    for (TStoredProp group : kGroupOrder) {
        if (!groups.Contains(group)) continue;
        switch (group) {
        case spBasic:
            out.Text("Port", port.Port());
            out.Text("BaudRate", BaudRateToStr(port.BaudRate()));
            if (port.BaudRate() == brCustom) out.Integer("CustomBaudRate", port.CustomBaudRate());
            out.Text("StopBits", StopBitsToStr(port.StopBits()));
            out.Text("DataBits", DataBitsToStr(port.DataBits()));
            out.Text("Parity", ParityToStr(port.Parity().Bits()));
            out.Text("FlowControl", FlowControlToStr(port.FlowControl().FlowControl()));
            break;
        case spOthers:
            out.Text("EventChar", CharToStoredStr(port.EventChar()));
            out.Text("DiscardNull", BoolToStoredStr(port.DiscardNull()));
            break;
        case spParity:
            out.Text("Parity.Check", BoolToStoredStr(port.Parity().Check()));
            out.Text("Parity.Replace", BoolToStoredStr(port.Parity().Replace()));
            out.Text("Parity.ReplaceChar", CharToStoredStr(port.Parity().ReplaceChar()));
            break;
        case spBuffer:
            out.Integer("Buffer.OutputSize", port.Buffer().OutputSize());
            out.Integer("Buffer.InputSize", port.Buffer().InputSize());
            break;
        case spTimeouts: {
            const TComTimeouts& timeouts = port.Timeouts();
            out.Integer("Timeouts.ReadInterval", timeouts.ReadInterval());
            out.Integer("Timeouts.ReadTotalConstant", timeouts.ReadTotalConstant());
            out.Integer("Timeouts.ReadTotalMultiplier", timeouts.ReadTotalMultiplier());
            out.Integer("Timeouts.WriteTotalConstant", timeouts.WriteTotalConstant());
            out.Integer("Timeouts.WriteTotalMultiplier", timeouts.WriteTotalMultiplier());
            break;
        }
        case spFlowControl: {
            const TComFlowControl& flow = port.FlowControl();
            out.Text("FlowControl.ControlRTS", RTSFlowControlToStr(flow.ControlRTS()));
            out.Text("FlowControl.ControlDTR", DTRFlowControlToStr(flow.ControlDTR()));
            out.Text("FlowControl.DSRSensitivity", BoolToStoredStr(flow.DSRSensitivity()));
            out.Text("FlowControl.OutCTSFlow", BoolToStoredStr(flow.OutCTSFlow()));
            out.Text("FlowControl.OutDSRFlow", BoolToStoredStr(flow.OutDSRFlow()));
            out.Text("FlowControl.TxContinueOnXoff", BoolToStoredStr(flow.TxContinueOnXoff()));
            out.Text("FlowControl.XonXoffIn", BoolToStoredStr(flow.XonXoffIn()));
            out.Text("FlowControl.XonXoffOut", BoolToStoredStr(flow.XonXoffOut()));
            out.Text("FlowControl.XoffChar", CharToStoredStr(flow.XoffChar()));
            out.Text("FlowControl.XonChar", CharToStoredStr(flow.XonChar()));
            break;
        }
        }
    }
}

// Each value is assigned through its setter before the next is read, so a failure part-way leaves
// what was read before it. A missing key falls back to the setting's current value.
void ReadGroups(TCustomComPort& port, SettingsReader& in) {
    const TStoredProps groups = port.StoredProps();
    for (TStoredProp group : kGroupOrder) {
        if (!groups.Contains(group)) continue;
        switch (group) {
        case spBasic:
            port.SetPort(in.Text("Port", port.Port()));
            port.SetBaudRate(StrToBaudRate(in.Text("BaudRate", BaudRateToStr(port.BaudRate()))));
            if (port.BaudRate() == brCustom) port.SetCustomBaudRate(in.Integer("CustomBaudRate", 9600));
            port.SetStopBits(StrToStopBits(in.Text("StopBits", StopBitsToStr(port.StopBits()))));
            port.SetDataBits(StrToDataBits(in.Text("DataBits", DataBitsToStr(port.DataBits()))));
            port.Parity().SetBits(StrToParity(in.Text("Parity", ParityToStr(port.Parity().Bits()))));
            port.FlowControl().SetFlowControl(
                StrToFlowControl(in.Text("FlowControl", FlowControlToStr(port.FlowControl().FlowControl()))));
            break;
        case spOthers:
            port.SetEventChar(StoredStrToChar(in.Text("EventChar", CharToStoredStr(port.EventChar()))));
            port.SetDiscardNull(StoredStrToBool(in.Text("DiscardNull", BoolToStoredStr(port.DiscardNull()))));
            break;
        case spParity: {
            TComParity& parity = port.Parity();
            parity.SetCheck(StoredStrToBool(in.Text("Parity.Check", BoolToStoredStr(parity.Check()))));
            parity.SetReplace(StoredStrToBool(in.Text("Parity.Replace", BoolToStoredStr(parity.Replace()))));
            parity.SetReplaceChar(
                StoredStrToChar(in.Text("Parity.ReplaceChar", CharToStoredStr(parity.ReplaceChar()))));
            break;
        }
        case spBuffer: {
            TComBuffer& buffer = port.Buffer();
            buffer.SetOutputSize(in.Integer("Buffer.OutputSize", buffer.OutputSize()));
            buffer.SetInputSize(in.Integer("Buffer.InputSize", buffer.InputSize()));
            break;
        }
        case spTimeouts: {
            TComTimeouts& timeouts = port.Timeouts();
            timeouts.SetReadInterval(in.Integer("Timeouts.ReadInterval", timeouts.ReadInterval()));
            timeouts.SetReadTotalConstant(
                in.Integer("Timeouts.ReadTotalConstant", timeouts.ReadTotalConstant()));
            timeouts.SetReadTotalMultiplier(
                in.Integer("Timeouts.ReadTotalMultiplier", timeouts.ReadTotalMultiplier()));
            timeouts.SetWriteTotalConstant(
                in.Integer("Timeouts.WriteTotalConstant", timeouts.WriteTotalConstant()));
            timeouts.SetWriteTotalMultiplier(
                in.Integer("Timeouts.WriteTotalMultiplier", timeouts.WriteTotalMultiplier()));
            break;
        }
        case spFlowControl: {
            TComFlowControl& flow = port.FlowControl();
            flow.SetControlRTS(StrToRTSFlowControl(
                in.Text("FlowControl.ControlRTS", RTSFlowControlToStr(flow.ControlRTS()))));
            flow.SetControlDTR(StrToDTRFlowControl(
                in.Text("FlowControl.ControlDTR", DTRFlowControlToStr(flow.ControlDTR()))));
            flow.SetDSRSensitivity(StoredStrToBool(
                in.Text("FlowControl.DSRSensitivity", BoolToStoredStr(flow.DSRSensitivity()))));
            flow.SetOutCTSFlow(
                StoredStrToBool(in.Text("FlowControl.OutCTSFlow", BoolToStoredStr(flow.OutCTSFlow()))));
            flow.SetOutDSRFlow(
                StoredStrToBool(in.Text("FlowControl.OutDSRFlow", BoolToStoredStr(flow.OutDSRFlow()))));
            flow.SetTxContinueOnXoff(StoredStrToBool(
                in.Text("FlowControl.TxContinueOnXoff", BoolToStoredStr(flow.TxContinueOnXoff()))));
            flow.SetXonXoffIn(
                StoredStrToBool(in.Text("FlowControl.XonXoffIn", BoolToStoredStr(flow.XonXoffIn()))));
            flow.SetXonXoffOut(
                StoredStrToBool(in.Text("FlowControl.XonXoffOut", BoolToStoredStr(flow.XonXoffOut()))));
            flow.SetXoffChar(
                StoredStrToChar(in.Text("FlowControl.XoffChar", CharToStoredStr(flow.XoffChar()))));
            flow.SetXonChar(StoredStrToChar(in.Text("FlowControl.XonChar", CharToStoredStr(flow.XonChar()))));
            break;
        }
        }
    }
}

// Root and key from "ROOT\path": the root name chooses the store (the current user's unless it names
// the machine), the path gets the port's name appended. Without a backslash no key is opened, and the
// value operations that follow fail. Nothing after the backslash is refused outright.
void SelectRegistryKey(platform::Registry& registry, const std::string& location, const std::string& name) {
    const std::size_t backslash = location.find('\\');
    if (backslash == std::string::npos) return;
    const std::string root = location.substr(0, backslash);
    if (SameTextAscii(root, "HKEY_LOCAL_MACHINE"))
        registry.SetRootKey(platform::RegistryRoot::LocalMachine);
    else
        registry.SetRootKey(platform::RegistryRoot::CurrentUser);
    std::string path = location.substr(backslash + 1);
    if (path.empty()) throw platform::RegistryError("registry location without a key path");
    if (path.back() != '\\') path += '\\';
    path += name;
    registry.OpenKey(path, true);
}

} // namespace

std::string BoolToStoredStr(bool value) {
    return value ? "Yes" : "No";
}

bool StoredStrToBool(const std::string& text) {
    return SameTextAscii(text, "YES");
}

std::string CharToStoredStr(char value) {
    const unsigned code = static_cast<unsigned char>(value);
    if (code >= 33 && code <= 127) return std::string(1, value);
    return "#" + std::to_string(code);
}

char StoredStrToChar(const std::string& text) {
    if (text.empty()) return 0;
    if (text.size() >= 2 && text[0] == '#') {
        int32_t code = 0;
        if (!platform::IniFile::ParseInteger(std::string_view(text).substr(1), code)) return 0;
        return static_cast<char>(static_cast<uint32_t>(code) & 0xFF);
    }
    return text[0];
}

std::string DTRFlowControlToStr(TDTRFlowControl value) {
    return TableText(kDTRStrings, value);
}
TDTRFlowControl StrToDTRFlowControl(const std::string& text) {
    return TableValue(kDTRStrings, text, dtrDisable);
}
std::string RTSFlowControlToStr(TRTSFlowControl value) {
    return TableText(kRTSStrings, value);
}
TRTSFlowControl StrToRTSFlowControl(const std::string& text) {
    return TableValue(kRTSStrings, text, rtsDisable);
}

platform::RegistryFolders TCustomComPort::RegistryStoreFolders() const {
    return registryFolders_ ? *registryFolders_ : platform::RegistryFolders::Default();
}

void TCustomComPort::StoreSettings(TStoreType storeType, const std::string& location) {
    try {
        if (storeType == stIniFile) {
            platform::IniFile ini(location);
            StoreIniFile(ini);
            ini.UpdateFile();
        } else {
            platform::Registry registry(RegistryStoreFolders());
            SelectRegistryKey(registry, location, Name());
            StoreRegistry(registry);
            registry.CloseKey();
        }
    } catch (...) {
        throw EComPort(ComErrorCode::StoreFailed);
    }
}

void TCustomComPort::LoadSettings(TStoreType storeType, const std::string& location) {
    BeginUpdate();
    bool failed = false;
    try {
        if (storeType == stIniFile) {
            platform::IniFile ini(location);
            LoadIniFile(ini);
        } else {
            platform::Registry registry(RegistryStoreFolders());
            SelectRegistryKey(registry, location, Name());
            // Not closed: a key created only to be read is rolled back with the object.
            LoadRegistry(registry);
        }
    } catch (...) {
        failed = true;
    }
    // Always, so that the settings read so far reach an open device once.
    try {
        EndUpdate();
    } catch (...) {
        failed = true;
    }
    if (failed) throw EComPort(ComErrorCode::LoadFailed);
}

void TCustomComPort::StoreIniFile(platform::IniFile& iniFile) {
    IniWriter writer(iniFile, Name());
    WriteGroups(*this, writer);
}

void TCustomComPort::StoreRegistry(platform::Registry& registry) {
    RegistryWriter writer(registry);
    WriteGroups(*this, writer);
}

void TCustomComPort::LoadIniFile(platform::IniFile& iniFile) {
    IniReader reader(iniFile, Name());
    ReadGroups(*this, reader);
}

void TCustomComPort::LoadRegistry(platform::Registry& registry) {
    RegistryReader reader(registry);
    ReadGroups(*this, reader);
}

void EnumComPorts(std::vector<std::string>& list) {
    EnumComPorts(list, platform::CurrentDeviceTree().sysfsRoot);
}

std::map<std::string, std::string> ComPortDescriptions() {
    const platform::DeviceTree& tree = platform::CurrentDeviceTree();
    std::map<std::string, std::string> descriptions;
    try {
        for (platform::SerialPortInfo& port : platform::DiscoverSerialPorts(tree.sysfsRoot, tree.devFolder))
            if (!port.description.empty()) descriptions[port.name] = std::move(port.description);
    } catch (const std::system_error&) {
        // The names come from EnumComPorts, which reports this; descriptions are only a help.
    }
    return descriptions;
}

void EnumComPorts(std::vector<std::string>& list, const std::string& sysfsRoot) {
    std::vector<platform::SerialPortInfo> ports;
    try {
        ports = platform::DiscoverSerialPorts(sysfsRoot);
    } catch (const std::system_error& error) {
        throw EComPort(ComErrorCode::RegistryFailed, error.code().value());
    }
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (platform::SerialPortInfo& port : ports)
        names.push_back(std::move(port.name));
    std::stable_sort(names.begin(), names.end(), platform::PortNameLess);
    list = std::move(names);
}
