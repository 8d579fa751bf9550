/*
 * Checks that a port's settings survive the trip through an ini file or a registry key, and that
 * serial ports are listed from a device tree. A typical test sets up a port, chooses the groups to
 * save, stores or loads at a location in a temporary folder, then compares the file text or the
 * port's getters. The port's name selects the section or subkey, so a storing port and a loading
 * port must share it. Failures are expected as EComPort: code 16 for storing, 17 for loading, 23
 * for listing. Tests on a fake open device also check which configuration calls a load causes.
 */
#include "platform/store/ini_file.h"
#include "platform/store/registry_store.h"
#include "serial/com_port.h"
#include "serial/com_storage.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/temporary_folder.h"
#include "tests/serial/port_fixture.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The order of the groups here does not decide the order in the file: spFlowControl is named
// second, yet its detailed keys come last in kWorkedExampleAllGroups.
const TStoredProps kAllGroups{spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers};

// The main window's port as the worked example has it.
void MakeWorkedExamplePort(TCustomComPort& port) {
    // The name becomes the section [ComPort1]. Rate, stop bits, data bits and parity are left
    // alone, so their lines in the expected text show the port's defaults.
    port.SetName("ComPort1");
    port.SetPort("COM2");
    // CTS output flow together with the RTS handshake is what gets stored as FlowControl=Hardware.
    // DTR has no part in that word and appears only under its own detailed key.
    port.FlowControl().SetOutCTSFlow(true);
    port.FlowControl().SetControlDTR(dtrEnable);
    port.FlowControl().SetControlRTS(rtsHandshake);
}

// What a port stores when its groups were never set: the basic group, one key per line, in this
// fixed order and with LF line ends.
const char* const kWorkedExample = "[ComPort1]\n"
                                   "Port=COM2\n"
                                   "BaudRate=9600\n"
                                   "StopBits=1\n"
                                   "DataBits=8\n"
                                   "Parity=None\n"
                                   "FlowControl=Hardware\n";

// Has no section header, so it must be appended to text that ends inside [ComPort1]. Characters
// outside the range written as themselves take the form #code, as in #19 and #17.
const char* const kWorkedExampleAllGroups = "EventChar=#0\n"
                                            "DiscardNull=No\n"
                                            "Parity.Check=No\n"
                                            "Parity.Replace=No\n"
                                            "Parity.ReplaceChar=#0\n"
                                            "Buffer.OutputSize=1024\n"
                                            "Buffer.InputSize=1024\n"
                                            "Timeouts.ReadInterval=-1\n"
                                            "Timeouts.ReadTotalConstant=0\n"
                                            "Timeouts.ReadTotalMultiplier=0\n"
                                            "Timeouts.WriteTotalConstant=1000\n"
                                            "Timeouts.WriteTotalMultiplier=100\n"
                                            "FlowControl.ControlRTS=Handshake\n"
                                            "FlowControl.ControlDTR=Enable\n"
                                            "FlowControl.DSRSensitivity=No\n"
                                            "FlowControl.OutCTSFlow=Yes\n"
                                            "FlowControl.OutDSRFlow=No\n"
                                            "FlowControl.TxContinueOnXoff=No\n"
                                            "FlowControl.XonXoffIn=No\n"
                                            "FlowControl.XonXoffOut=No\n"
                                            "FlowControl.XoffChar=#19\n"
                                            "FlowControl.XonChar=#17\n";

// Gives each test its own folder and a port already named after the section the tests write.
// RegistryStorage builds on it as well.
class IniStorage : public ::testing::Test {
  protected:
    // Without this name, the port would not look in the [ComPort1] section that the tests write by
    // hand.
    IniStorage() { port.SetName("ComPort1"); }

    // Loads a [ComPort1] section holding these lines into the port, all groups selected.
    void LoadLines(const std::string& lines, TStoredProps groups = kAllGroups) {
        WriteWholeFile(path, "[ComPort1]\n" + lines);
        port.SetStoredProps(groups);
        port.LoadSettings(stIniFile, path);
    }

    // Must stay declared before path, because members are initialised in declaration order and
    // path asks folder for its file name.
    TemporaryFolder folder;
    std::string path = folder.File("pelmora.ini");
    TComPort port;
};

// Compares complete files, so a changed key order, spelling or line end fails here even if a round
// trip would still succeed.
TEST_F(IniStorage, WorkedExampleComesOutByteForByte) {
    MakeWorkedExamplePort(port);
    port.StoreSettings(stIniFile, path);
    EXPECT_EQ(ReadWholeFile(path), kWorkedExample);

    // A second file keeps this comparison independent of the first store, since a store merges
    // into a section that already exists.
    const std::string all = folder.File("all.ini");
    port.SetStoredProps(kAllGroups);
    port.StoreSettings(stIniFile, all);
    EXPECT_EQ(ReadWholeFile(all), std::string(kWorkedExample) + kWorkedExampleAllGroups);

    // A custom rate takes two lines: BaudRate=Custom, directly followed by CustomBaudRate with the
    // number. With a standard rate the second line is not written, as the first comparison shows.
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(250000);
    port.SetStoredProps({spBasic});
    const std::string custom = folder.File("custom.ini");
    port.StoreSettings(stIniFile, custom);
    EXPECT_EQ(ReadWholeFile(custom), "[ComPort1]\nPort=COM2\nBaudRate=Custom\nCustomBaudRate=250000\n"
                                     "StopBits=1\nDataBits=8\nParity=None\nFlowControl=Hardware\n");
}

// The backslash in the location has to act as a folder separator. If it were taken as part of the
// name, the text would not turn up in path, which is pelmora.ini in the same folder.
TEST_F(IniStorage, TheMainWindowsLocationNamesAFileInTheWorkingFolder) {
    // The working folder belongs to the whole process, so it is remembered here and put back
    // before the results are checked.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    MakeWorkedExamplePort(port);
    port.StoreSettings(stIniFile, ".\\pelmora.ini");
    TComPort loaded;
    loaded.SetName("ComPort1");
    loaded.LoadSettings(stIniFile, ".\\pelmora.ini");
    // From here on path is used, which does not depend on the working folder.
    std::filesystem::current_path(previous);
    EXPECT_EQ(ReadWholeFile(path), kWorkedExample);
    EXPECT_EQ(loaded.Port(), "COM2");
}

TEST_F(IniStorage, WorkedExampleLoadsTheBasicGroupOnly) {
    // Both line ends must load alike. A carriage return left on a value would turn COM2 into a
    // different port name and make the other texts name nothing.
    for (const char* lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CRLF" : "LF");
        std::string text = kWorkedExample;
        // Searching resumes at at + 2 because a replacement leaves \r\n at at and at + 1. Resuming
        // at at + 1 would find the same line feed again and never finish.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            if (lineEnd[0] == '\r') text.replace(at, 1, "\r\n");
        WriteWholeFile(path, text);
        TComPort loaded;
        loaded.SetName("ComPort1");
        // Each basic setting starts at something other than the file's value, so the expected
        // results cannot come from defaults. Software flow control is chosen first so that loading
        // Hardware has to switch both XonXoff flags off.
        loaded.SetPort("COM9");
        loaded.SetBaudRate(br115200);
        loaded.SetStopBits(sbTwoStopBits);
        loaded.SetDataBits(dbSeven);
        loaded.Parity().SetBits(prEven);
        loaded.FlowControl().SetFlowControl(fcSoftware);
        // These two lie outside the basic group, and the file has no keys for them. They must come
        // through the load unchanged.
        loaded.FlowControl().SetControlDTR(dtrHandshake);
        loaded.Buffer().SetInputSize(4096);
        loaded.LoadSettings(stIniFile, path);
        EXPECT_EQ(loaded.Port(), "COM2");
        EXPECT_EQ(loaded.BaudRate(), br9600);
        EXPECT_EQ(loaded.StopBits(), sbOneStopBit);
        EXPECT_EQ(loaded.DataBits(), dbEight);
        EXPECT_EQ(loaded.Parity().Bits(), prNone);
        EXPECT_EQ(loaded.FlowControl().ControlRTS(), rtsHandshake);
        EXPECT_TRUE(loaded.FlowControl().OutCTSFlow());
        EXPECT_FALSE(loaded.FlowControl().XonXoffIn());
        EXPECT_FALSE(loaded.FlowControl().XonXoffOut());
        EXPECT_EQ(loaded.FlowControl().ControlDTR(), dtrHandshake) << "not in the basic group";
        EXPECT_EQ(loaded.Buffer().InputSize(), 4096);
    }
}

// Uses values that differ from the defaults and, where it can, from each other. The five timeouts
// are 5 to 9, so two keys swapped on one side of the trip would show.
TEST_F(IniStorage, AllGroupsRoundTrip) {
    port.SetPort("ttyUSB0");
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(250000);
    port.SetStopBits(sbOne5StopBits);
    port.SetDataBits(dbFive);
    // The characters cover both written forms: carriage return goes out as #13, '?' as itself,
    // \xC8 as #200 and the space as #32.
    port.SetEventChar('\r');
    port.SetDiscardNull(true);
    port.Parity().SetBits(prMark);
    port.Parity().SetCheck(true);
    port.Parity().SetReplace(true);
    port.Parity().SetReplaceChar('?');
    port.Buffer().SetInputSize(8192);
    port.Buffer().SetOutputSize(2048);
    port.Timeouts().SetReadInterval(5);
    port.Timeouts().SetReadTotalConstant(6);
    port.Timeouts().SetReadTotalMultiplier(7);
    port.Timeouts().SetWriteTotalConstant(8);
    port.Timeouts().SetWriteTotalMultiplier(9);
    port.FlowControl().SetControlRTS(rtsToggle);
    port.FlowControl().SetControlDTR(dtrHandshake);
    port.FlowControl().SetDSRSensitivity(true);
    // OutDSRFlow is set while OutCTSFlow stays off, and XonXoffOut while XonXoffIn stays off.
    // Mixing up either pair would fail the checks below.
    port.FlowControl().SetOutDSRFlow(true);
    port.FlowControl().SetTxContinueOnXoff(true);
    port.FlowControl().SetXonXoffOut(true);
    port.FlowControl().SetXonChar('\xC8');
    port.FlowControl().SetXoffChar(' ');
    port.SetStoredProps(kAllGroups);
    port.StoreSettings(stIniFile, path);

    TComPort loaded;
    loaded.SetName("ComPort1");
    // The groups are chosen separately on the loading port. The file does not carry them, and
    // without this line only the basic group would be read.
    loaded.SetStoredProps(kAllGroups);
    loaded.LoadSettings(stIniFile, path);
    EXPECT_EQ(loaded.Port(), "ttyUSB0");
    EXPECT_EQ(loaded.BaudRate(), brCustom);
    EXPECT_EQ(loaded.CustomBaudRate(), 250000);
    EXPECT_EQ(loaded.StopBits(), sbOne5StopBits);
    EXPECT_EQ(loaded.DataBits(), dbFive);
    EXPECT_EQ(loaded.EventChar(), '\r');
    EXPECT_TRUE(loaded.DiscardNull());
    EXPECT_EQ(loaded.Parity().Bits(), prMark);
    EXPECT_TRUE(loaded.Parity().Check());
    EXPECT_TRUE(loaded.Parity().Replace());
    EXPECT_EQ(loaded.Parity().ReplaceChar(), '?');
    EXPECT_EQ(loaded.Buffer().InputSize(), 8192);
    EXPECT_EQ(loaded.Buffer().OutputSize(), 2048);
    EXPECT_EQ(loaded.Timeouts().ReadInterval(), 5);
    EXPECT_EQ(loaded.Timeouts().ReadTotalConstant(), 6);
    EXPECT_EQ(loaded.Timeouts().ReadTotalMultiplier(), 7);
    EXPECT_EQ(loaded.Timeouts().WriteTotalConstant(), 8);
    EXPECT_EQ(loaded.Timeouts().WriteTotalMultiplier(), 9);
    EXPECT_EQ(loaded.FlowControl().ControlRTS(), rtsToggle);
    EXPECT_EQ(loaded.FlowControl().ControlDTR(), dtrHandshake);
    EXPECT_TRUE(loaded.FlowControl().DSRSensitivity());
    EXPECT_FALSE(loaded.FlowControl().OutCTSFlow());
    EXPECT_TRUE(loaded.FlowControl().OutDSRFlow());
    EXPECT_TRUE(loaded.FlowControl().TxContinueOnXoff());
    EXPECT_FALSE(loaded.FlowControl().XonXoffIn());
    EXPECT_TRUE(loaded.FlowControl().XonXoffOut());
    EXPECT_EQ(loaded.FlowControl().XonChar(), '\xC8');
    EXPECT_EQ(loaded.FlowControl().XoffChar(), ' ');
}

// One row of the table: before prepares the port, lines become the body of [ComPort1], and check
// looks at the port after the load.
struct LoadCase {
    const char* title;
    std::string lines;
    std::function<void(TCustomComPort&)> before; // settings the port has before the load
    std::function<void(const TCustomComPort&)> check;
};

// Pins down what each kind of value does when its text is not understood. The rules differ: rates,
// stop bits, data bits and DTR go to a fixed value, while integers and the flow-control preset
// leave the port as it was.
TEST_F(IniStorage, ValueFormsAndFallbacks) {
    auto none = [](TCustomComPort&) {};
    const LoadCase cases[] = {
        {"a rate that names nothing", "BaudRate=fast\n", [](TCustomComPort& p) { p.SetBaudRate(br115200); },
         [](const TCustomComPort& p) { EXPECT_EQ(p.BaudRate(), br9600); }},
        {"parity in lower case", "Parity=odd\n", none,
         [](const TCustomComPort& p) { EXPECT_EQ(p.Parity().Bits(), prOdd); }},
        {"stop and data bits that name nothing", "StopBits=3\nDataBits=9\n",
         [](TCustomComPort& p) {
             // Starting from values other than one stop bit and eight data bits shows that unknown
             // text resets these settings rather than keeping them.
             p.SetStopBits(sbTwoStopBits);
             p.SetDataBits(dbSix);
         },
         [](const TCustomComPort& p) {
             EXPECT_EQ(p.StopBits(), sbOneStopBit);
             EXPECT_EQ(p.DataBits(), dbEight);
         }},
        {"a flow-control preset that names nothing leaves the flags", "FlowControl=sometimes\n",
         [](TCustomComPort& p) {
             // Both flags start switched on, so a preset that fell back to "no flow control" would
             // be noticed.
             p.FlowControl().SetControlRTS(rtsEnable);
             p.FlowControl().SetXonXoffIn(true);
         },
         [](const TCustomComPort& p) {
             EXPECT_EQ(p.FlowControl().ControlRTS(), rtsEnable);
             EXPECT_TRUE(p.FlowControl().XonXoffIn());
         }},
        {"the hardware preset, then a detailed key", "FlowControl=Hardware\nFlowControl.XonXoffIn=Yes\n",
         none,
         [](const TCustomComPort& p) {
             // The preset has to be applied before the detailed keys. In the other order, Hardware
             // would clear the XonXoffIn that the second line asks for.
             EXPECT_EQ(p.FlowControl().ControlRTS(), rtsHandshake);
             EXPECT_TRUE(p.FlowControl().OutCTSFlow());
             EXPECT_TRUE(p.FlowControl().XonXoffIn());
             EXPECT_FALSE(p.FlowControl().XonXoffOut());
         }},
        {"Custom without CustomBaudRate reads 9600", "BaudRate=Custom\n",
         [](TCustomComPort& p) { p.SetCustomBaudRate(250000); },
         [](const TCustomComPort& p) {
             // BaudRate=Custom with no number gives 9600, not the 250000 the port held. This
             // differs from the general rule that a missing key keeps the setting.
             EXPECT_EQ(p.BaudRate(), brCustom);
             EXPECT_EQ(p.CustomBaudRate(), 9600);
         }},
        {"CustomBaudRate is ignored unless the rate is Custom", "BaudRate=19200\nCustomBaudRate=1234\n",
         [](TCustomComPort& p) { p.SetCustomBaudRate(250000); },
         [](const TCustomComPort& p) {
             // The port keeps 250000, so the 1234 in the file is not taken over even as a dormant
             // value.
             EXPECT_EQ(p.BaudRate(), br19200);
             EXPECT_EQ(p.CustomBaudRate(), 250000);
         }},
        {"booleans: yes in any case is true", "DiscardNull=yEs\nParity.Check=YES\n", none,
         [](const TCustomComPort& p) {
             EXPECT_TRUE(p.DiscardNull());
             EXPECT_TRUE(p.Parity().Check());
         }},
        {"booleans: true, 1 and empty are false", "DiscardNull=true\nParity.Check=1\nParity.Replace=\n",
         [](TCustomComPort& p) {
             // All three start as true, so the load has to write false. A key with an empty value
             // therefore counts as present and false, unlike a missing key.
             p.SetDiscardNull(true);
             p.Parity().SetCheck(true);
             p.Parity().SetReplace(true);
         },
         [](const TCustomComPort& p) {
             EXPECT_FALSE(p.DiscardNull());
             EXPECT_FALSE(p.Parity().Check());
             EXPECT_FALSE(p.Parity().Replace());
         }},
        {"characters: #19, a lone #, # and a letter",
         "EventChar=#19\nParity.ReplaceChar=#\nFlowControl.XonChar=#x\n", none,
         [](const TCustomComPort& p) {
             // #19 is read as a decimal code. A lone # stands for itself, since no code follows
             // it, and #x gives 0 because x is no number.
             EXPECT_EQ(p.EventChar(), 19);
             EXPECT_EQ(p.Parity().ReplaceChar(), '#');
             EXPECT_EQ(p.FlowControl().XonChar(), 0);
         }},
        {"characters: #300, two letters, empty",
         "EventChar=#300\nParity.ReplaceChar=ab\nFlowControl.XoffChar=\n", none,
         [](const TCustomComPort& p) {
             // A code keeps its low eight bits: 300 - 256 = 44. Of a longer text the first
             // character counts, and an empty one gives 0.
             EXPECT_EQ(p.EventChar(), 44);
             EXPECT_EQ(p.Parity().ReplaceChar(), 'a');
             EXPECT_EQ(p.FlowControl().XoffChar(), 0);
         }},
        {"integers: hexadecimal, and a text that is no number",
         "Buffer.InputSize=0x400\nBuffer.OutputSize=lots\n",
         [](TCustomComPort& p) {
             // The input size starts at 64 because 1024 is also the port's default, and the result
             // would otherwise prove nothing.
             p.Buffer().SetInputSize(64);
             p.Buffer().SetOutputSize(4096);
         },
         [](const TCustomComPort& p) {
             // 0x400 is 4 * 256 = 1024. The text "lots" is no number, so the 4096 set beforehand
             // remains.
             EXPECT_EQ(p.Buffer().InputSize(), 1024);
             EXPECT_EQ(p.Buffer().OutputSize(), 4096);
         }},
        {"DTR and RTS texts, and ones that name nothing",
         "FlowControl.ControlRTS=toggle\nFlowControl.ControlDTR=Toggle\n",
         [](TCustomComPort& p) { p.FlowControl().SetControlDTR(dtrEnable); },
         [](const TCustomComPort& p) {
             // Lower-case toggle is accepted for RTS. DTR has no Toggle value, so it falls to
             // dtrDisable instead of keeping dtrEnable.
             EXPECT_EQ(p.FlowControl().ControlRTS(), rtsToggle);
             EXPECT_EQ(p.FlowControl().ControlDTR(), dtrDisable);
         }},
        {"missing keys keep every setting", "",
         [](TCustomComPort& p) {
             // Covers a string, a rate, two characters and an integer, since each kind is read
             // differently. The section exists but is empty.
             p.SetPort("COM7");
             p.SetBaudRate(br57600);
             p.SetEventChar('!');
             p.Timeouts().SetReadInterval(77);
             p.FlowControl().SetXonChar('Q');
         },
         [](const TCustomComPort& p) {
             EXPECT_EQ(p.Port(), "COM7");
             EXPECT_EQ(p.BaudRate(), br57600);
             EXPECT_EQ(p.EventChar(), '!');
             EXPECT_EQ(p.Timeouts().ReadInterval(), 77);
             EXPECT_EQ(p.FlowControl().XonChar(), 'Q');
         }},
    };
    for (const LoadCase& row : cases) {
        SCOPED_TRACE(row.title);
        // A new port per row keeps settings from one case out of the next. The file is also
        // written afresh, so no earlier key lingers.
        TComPort fresh;
        fresh.SetName("ComPort1");
        row.before(fresh);
        WriteWholeFile(path, "[ComPort1]\n" + row.lines);
        fresh.SetStoredProps(kAllGroups);
        fresh.LoadSettings(stIniFile, path);
        row.check(fresh);
    }
}

// Checks both edges of the range and both directions. 32 is coded because it is a space; 33 is the
// first code written as itself, 127 the last, and 128 is coded again.
TEST(StoredForms, CharactersAreWrittenAsThemselvesOnlyFrom33To127) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{0, "#0"},     {13, "#13"},   {32, "#32"},   {33, "!"},
                 {127, "\x7F"}, {128, "#128"}, {200, "#200"}, {255, "#255"}};
    for (const Case& row : cases) {
        EXPECT_EQ(CharToStoredStr(static_cast<char>(row.code)), row.text) << row.code;
        // Where char is signed, code 200 would compare as -56. The cast brings it back to 0 to 255
        // before it meets the int in the row.
        EXPECT_EQ(static_cast<unsigned char>(StoredStrToChar(row.text)), row.code) << row.text;
    }
}

// A store updates or adds the keys it writes and removes none. After the change to 9600 the old
// CustomBaudRate line is therefore still there, and a load must not be misled by it.
TEST_F(IniStorage, AnEarlierCustomRateLineStaysAndIsIgnored) {
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(250000);
    port.StoreSettings(stIniFile, path);
    port.SetBaudRate(br9600);
    port.StoreSettings(stIniFile, path);
    EXPECT_NE(ReadWholeFile(path).find("CustomBaudRate=250000\n"), std::string::npos);
    EXPECT_NE(ReadWholeFile(path).find("BaudRate=9600\n"), std::string::npos);

    TComPort loaded;
    loaded.SetName("ComPort1");
    // 1200 is neither the default nor the number in the file, so finding it afterwards shows that
    // the leftover line was not read.
    loaded.SetCustomBaudRate(1200);
    loaded.LoadSettings(stIniFile, path);
    EXPECT_EQ(loaded.BaudRate(), br9600);
    EXPECT_EQ(loaded.CustomBaudRate(), 1200);
}

TEST_F(IniStorage, NoGroupsStoresAndLoadsNothing) {
    port.SetStoredProps({});
    port.StoreSettings(stIniFile, path);
    EXPECT_FALSE(std::filesystem::exists(path)) << "not even the section";
    // The file now offers COM5, but with no groups selected the port must stay at its default,
    // COM1.
    WriteWholeFile(path, "[ComPort1]\nPort=COM5\n");
    port.LoadSettings(stIniFile, path);
    EXPECT_EQ(port.Port(), "COM1");
}

// Storing merges into the existing file. The comment, the other section, the blank line and the
// unknown key Mine stay in place.
TEST_F(IniStorage, OtherSectionsOfTheFileAreKept) {
    WriteWholeFile(path,
                   "; terminal\r\n[ComTerminal1]\r\nColumns=80\r\n\r\n[ComPort1]\r\nPort=COM1\r\nMine=1\r\n");
    port.SetPort("COM3");
    port.StoreSettings(stIniFile, path);
    // Port is replaced where it stood, and the keys that were missing follow at the end of the
    // section. The CRLF input comes out with LF throughout.
    EXPECT_EQ(ReadWholeFile(path), "; terminal\n[ComTerminal1]\nColumns=80\n\n[ComPort1]\nPort=COM3\nMine=1\n"
                                   "BaudRate=9600\nStopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n");
}

// A file that does not exist is treated like one without keys: no error, and the settings stay.
TEST_F(IniStorage, AMissingFileLoadsAsNoChange) {
    port.SetPort("COM4");
    port.SetBaudRate(br300);
    port.LoadSettings(stIniFile, folder.File("missing.ini"));
    EXPECT_EQ(port.Port(), "COM4");
    EXPECT_EQ(port.BaudRate(), br300);
}

TEST_F(IniStorage, AStoreThatFailsRaisesCode16AndKeepsTheOldFile) {
    WriteWholeFile(path, "[ComPort1]\nPort=COM1\n");
    // Written as it is, this name would add a second key, Injected=1, to the section.
    port.SetPort("COM2\nInjected=1"); // a name that cannot be written as one line
    EComPort error = RaisedBy([&] { port.StoreSettings(stIniFile, path); });
    EXPECT_EQ(error.Code(), 16);
    // WinCode stays at -1 here, whereas the listing error at the end of this file carries a system
    // error number.
    EXPECT_EQ(error.WinCode(), -1);
    EXPECT_STREQ(error.what(), "Failed to store settings");
    EXPECT_EQ(ReadWholeFile(path), "[ComPort1]\nPort=COM1\n");

    port.SetPort("COM2");
    // The parent folder "no" does not exist. A store reports that as an error instead of creating
    // the folder.
    EXPECT_EQ(RaisedBy([&] { port.StoreSettings(stIniFile, folder.File("no/folder.ini")); }).Code(), 16);
}

// "Save configuration" once renamed a new file over one the user had made read-only.
TEST_F(IniStorage, AReadOnlyFileIsRefusedWithCode16AndLeftAsItWas) {
    WriteWholeFile(path, "[ComPort1]\nPort=COM1\n");
    // On POSIX systems, replacing a file by rename needs write permission on the folder, not on
    // the file. Mode 0444 alone would therefore not stop such a replacement, and the store has to
    // refuse by itself.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    port.SetPort("COM2");
    EXPECT_EQ(RaisedBy([&] { port.StoreSettings(stIniFile, path); }).Code(), 16);
    EXPECT_EQ(ReadWholeFile(path), "[ComPort1]\nPort=COM1\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file-type bits that st_mode also holds. The mode is checked because a
    // replaced file could have the old text but new permissions.
    EXPECT_EQ(status.st_mode & 0777, 0444u);
}

// Loading must get past bytes that are not text, an enormous line and numbers out of range, and
// still pick up the usable keys.
TEST_F(IniStorage, HugeBinaryAndAbsurdFilesLoadWhatTheyCan) {
    using namespace std::string_literals;
    // The s suffix matters: the text begins with a zero byte, and a string built from a plain char
    // pointer would end up empty.
    std::string binary = "\x00\xFF\x01garbage\n"s;
    binary += "[ComPort1]\nPort=COM8\n";
    // This 3 MiB line without a key sits inside the section, between Port and the remaining keys,
    // so reading must carry on after it.
    binary += std::string(3 * 1024 * 1024, '\x9B');
    binary += "\nBaudRate=0x9600\nBuffer.InputSize=99999999999999\nTimeouts.ReadInterval=-2147483648\n";
    binary += "EventChar=#-1\nFlowControl.XonChar=#99999999999999999\n";
    WriteWholeFile(path, binary);
    port.SetStoredProps(kAllGroups);
    port.LoadSettings(stIniFile, path);
    EXPECT_EQ(port.Port(), "COM8");
    // 0x9600 names no rate, so the fallback of 9600 applies. It is not read as a hexadecimal
    // number.
    EXPECT_EQ(port.BaudRate(), br9600);
    // 99999999999999 does not fit into 32 bits, so the default of 1024 is kept rather than a
    // cut-off number. The lowest 32-bit value in the next key still fits and is accepted.
    EXPECT_EQ(port.Buffer().InputSize(), 1024);
    EXPECT_EQ(port.Timeouts().ReadInterval(), INT32_MIN);
    // #-1 keeps its low eight bits, which gives 255. A code too long for an integer gives 0.
    EXPECT_EQ(static_cast<unsigned char>(port.EventChar()), 255);
    EXPECT_EQ(port.FlowControl().XonChar(), 0);
}

// For loads into a port whose device is open, where new settings also have to reach the device.
class OpenPortStorage : public FakePortTest {
  protected:
    OpenPortStorage() { port.SetName("ComPort1"); }
    TemporaryFolder folder;
    std::string path = folder.File("pelmora.ini");
};

// The file holds keys of all groups, yet the device sees each configuration call once. Settings
// must be collected during the load and applied together at the end, with the queue sizes first
// and the timeouts last.
TEST_F(OpenPortStorage, ALoadReachesAnOpenDeviceOnceInOrder) {
    OpenAndClearCalls();
    WriteWholeFile(path,
                   std::string("[ComPort1]\nPort=COM1\nBaudRate=115200\nStopBits=2\nDataBits=7\nParity=Even\n"
                               "FlowControl=Software\n") +
                       kWorkedExampleAllGroups);
    port.SetStoredProps(kAllGroups);
    port.LoadSettings(stIniFile, path);
    EXPECT_EQ(ConfigurationCalls(),
              (std::vector<std::string>{"SetupComm", "SetCommState", "SetCommTimeouts"}));
    EXPECT_EQ(device.State().BaudRate, 115200u);
    EXPECT_EQ(device.State().ByteSize, 7);
}

TEST_F(OpenPortStorage, ADeviceThatRejectsTheLoadedSettingsRaisesCode17) {
    OpenAndClearCalls();
    WriteWholeFile(path, "[ComPort1]\nBaudRate=57600\nDataBits=6\n");
    // The failure comes after the file has been read, so the test separates the port's own
    // settings, which change, from the device, which refuses them.
    device.FailNext("SetCommState", EINVAL);
    EComPort error = RaisedBy([&] { port.LoadSettings(stIniFile, path); });
    EXPECT_EQ(error.Code(), 17);
    EXPECT_STREQ(error.what(), "Failed to load settings");
    EXPECT_EQ(port.BaudRate(), br57600) << "settings read before the failure stay";
    EXPECT_EQ(port.DataBits(), dbSix);
    // Clears the calls made by the load, so that the one expected below can only come from
    // SetBaudRate.
    device.ClearCalls();
    // If the failed load left the batch open, this change would be held back and no call would
    // appear.
    port.SetBaudRate(br1200); // the update batch has ended: a change applies at once again
    EXPECT_EQ(ConfigurationCalls(), (std::vector<std::string>{"SetCommState"}));
}

// A different port name cannot be applied to the open device. The load closes it and opens the new
// one, and the loaded rate must end up there.
TEST_F(OpenPortStorage, ANewPortNameReopensAndTheNewDeviceGetsTheLoadedSettings) {
    OpenAndClearCalls();
    WriteWholeFile(path, "[ComPort1]\nPort=COM2\nBaudRate=38400\n");
    port.LoadSettings(stIniFile, path);
    EXPECT_TRUE(port.Connected());
    std::vector<std::string> opened;
    for (const testsupport::DeviceCall& call : device.Calls())
        if (call.name == "Open" || call.name == "Close") opened.push_back(call.name + " " + call.argument);
    ASSERT_EQ(opened.size(), 2u);
    // Only the first five letters are compared, so the test does not depend on the argument
    // recorded for Close.
    EXPECT_EQ(opened[0].substr(0, 5), "Close");
    EXPECT_EQ(opened[1], "Open COM2");
    EXPECT_EQ(device.State().BaudRate, 38400u);
}

// Runs the port against registry stores kept in the temporary folder, one for the user and one for
// the machine.
class RegistryStorage : public IniStorage {
  protected:
    RegistryStorage() { port.SetRegistryStoreFolders(Folders()); }
    // Gives the same two paths at each call. That lets a separate Registry object or a second port
    // find what the first port stored.
    platform::RegistryFolders Folders() const { return {folder.File("user"), folder.File("machine")}; }
    // A loading port needs both the name, which forms the last part of the key, and the same
    // folders.
    void Prepare(TComPort& loaded) const {
        loaded.SetName("ComPort1");
        loaded.SetRegistryStoreFolders(Folders());
    }
};

TEST_F(RegistryStorage, StoresTextAndIntegerValuesUnderTheKeyAndReadsThemBack) {
    MakeWorkedExamplePort(port);
    port.SetStoredProps(kAllGroups);
    port.Buffer().SetInputSize(4096);
    port.StoreSettings(stRegistry, "HKEY_CURRENT_USER\\Software\\Ports");

    platform::Registry registry(Folders());
    // The key is the location without its root, plus the port's name. Passing false makes a
    // missing key come back as false, which TheRootNameChoosesTheStore relies on.
    ASSERT_TRUE(registry.OpenKey("Software\\Ports\\ComPort1", false));
    EXPECT_EQ(registry.ReadString("Port"), "COM2");
    EXPECT_EQ(registry.ReadString("FlowControl"), "Hardware");
    // Sizes and timeouts are stored as integers and the rest as text. The two kinds cannot be read
    // in place of each other, as the throw below shows.
    EXPECT_EQ(registry.ReadInteger("Buffer.InputSize"), 4096);
    EXPECT_EQ(registry.ReadInteger("Timeouts.ReadInterval"), -1);
    EXPECT_THROW(registry.ReadString("Buffer.InputSize"), platform::RegistryError) << "an integer value";

    TComPort loaded;
    loaded.SetName("ComPort1");
    loaded.SetRegistryStoreFolders(Folders());
    loaded.SetStoredProps(kAllGroups);
    // The root name is matched in any case, and one backslash at the end of the location is
    // tolerated.
    loaded.LoadSettings(stRegistry, "hkey_current_user\\Software\\Ports\\");
    EXPECT_EQ(loaded.Port(), "COM2");
    EXPECT_EQ(loaded.FlowControl().ControlDTR(), dtrEnable);
    EXPECT_EQ(loaded.Buffer().InputSize(), 4096);
    EXPECT_EQ(loaded.FlowControl().XonChar(), 17);
}

// Looks for the key in both stores, so a store under the wrong root is noticed as well as a
// missing one.
TEST_F(RegistryStorage, TheRootNameChoosesTheStore) {
    port.StoreSettings(stRegistry, "hkey_local_machine\\Software\\Ports");
    platform::Registry registry(Folders());
    EXPECT_FALSE(registry.OpenKey("Software\\Ports\\ComPort1", false)) << "not in the user's store";
    registry.SetRootKey(platform::RegistryRoot::LocalMachine);
    EXPECT_TRUE(registry.OpenKey("Software\\Ports\\ComPort1", false));

    port.StoreSettings(stRegistry, "HKEY_CLASSES_ROOT\\Software\\Other");
    registry.SetRootKey(platform::RegistryRoot::CurrentUser);
    EXPECT_TRUE(registry.OpenKey("Software\\Other\\ComPort1", false)) << "an unknown root is the user's";
}

TEST_F(RegistryStorage, LocationsThatSelectNoKeyFail) {
    // In turn: no root in front, nothing after the root, and an empty part in the middle of the
    // path. The last differs from a single trailing backslash, which is accepted.
    for (const char* location : {"Software", "HKEY_CURRENT_USER\\", "HKEY_CURRENT_USER\\Software\\\\Ports"}) {
        SCOPED_TRACE(location);
        EXPECT_EQ(RaisedBy([&] { port.StoreSettings(stRegistry, location); }).Code(), 16);
        TComPort loaded;
        Prepare(loaded);
        loaded.SetPort("COM5");
        EXPECT_EQ(RaisedBy([&] { loaded.LoadSettings(stRegistry, location); }).Code(), 17);
        EXPECT_EQ(loaded.Port(), "COM5") << "nothing was read";
    }
}

TEST_F(RegistryStorage, AMachineStoreThatCannotBeWrittenFailsWithCode16) {
    // A path below an ordinary file cannot be created whatever the permissions are, so this store
    // fails dependably.
    WriteWholeFile(folder.File("plain-file"), "");
    port.SetRegistryStoreFolders({folder.File("user"), folder.File("plain-file/machine")});
    EXPECT_EQ(RaisedBy([&] { port.StoreSettings(stRegistry, "HKEY_LOCAL_MACHINE\\Software\\Ports"); }).Code(),
              16);
}

// Differs from an ini file, where a missing key keeps the setting and raises nothing. Here a
// missing integer ends the load, and what was read before it stays.
TEST_F(RegistryStorage, AMissingIntegerValueFailsTheLoadAfterWhatWasRead) {
    port.SetPort("COM2");
    port.StoreSettings(stRegistry, "HKEY_CURRENT_USER\\Software\\Ports"); // basic group only
    TComPort loaded;
    Prepare(loaded);
    loaded.SetStoredProps(kAllGroups);
    // 64 is not the default, so finding it afterwards shows that the failed read left the size
    // untouched.
    loaded.Buffer().SetOutputSize(64);
    EComPort error = RaisedBy([&] { loaded.LoadSettings(stRegistry, "HKEY_CURRENT_USER\\Software\\Ports"); });
    EXPECT_EQ(error.Code(), 17);
    EXPECT_EQ(loaded.Port(), "COM2") << "the basic group came first";
    EXPECT_FALSE(loaded.DiscardNull()) << "a missing text reads as empty, and empty is false";
    EXPECT_EQ(loaded.Buffer().OutputSize(), 64) << "the first integer failed";
}

// The store fails after its values were handed over, and a later load must still find the earlier
// ones.
TEST_F(RegistryStorage, AStoreThatFailsPartWayLeavesTheEarlierValues) {
    port.SetPort("COM2");
    port.StoreSettings(stRegistry, "HKEY_CURRENT_USER\\Software\\Ports");
    port.SetPort("COM3");
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(300);
    // A store whose last write fails, as a full disk would make it.
    class FailingPort : public TComPort {
      public:
        using TComPort::TComPort;
        void StoreRegistry(platform::Registry& registry) override {
            // The base class writes first, COM3 included, and only then comes the error. The COM2
            // found at the end shows that those writes did not take effect.
            TComPort::StoreRegistry(registry);
            throw platform::RegistryError("disk full");
        }
    } failing;
    failing.SetName("ComPort1");
    failing.SetPort("COM3");
    failing.SetRegistryStoreFolders(Folders());
    EXPECT_EQ(
        RaisedBy([&] { failing.StoreSettings(stRegistry, "HKEY_CURRENT_USER\\Software\\Ports"); }).Code(),
        16);
    TComPort loaded;
    Prepare(loaded);
    loaded.LoadSettings(stRegistry, "HKEY_CURRENT_USER\\Software\\Ports");
    EXPECT_EQ(loaded.Port(), "COM2");
}

// The order is plain text order: ttyUSB10 comes before ttyUSB2 because '1' sorts before '2'. Left
// out are tty0, which has no device, and ttyS1, the serial8250 platform entry given "0".
TEST(EnumComPorts, ListsTheSerialPortsSortedAndReplacesTheList) {
    FakeSysfs sysfs;
    sysfs.Tty("ttyUSB10", sysfs.Device("usb1/1-1/ttyUSB10", "usb-serial", "ftdi_sio"));
    sysfs.Tty("ttyUSB2", sysfs.Device("usb1/1-2/ttyUSB2", "usb-serial", "cp210x"));
    sysfs.Tty("ttyS0", sysfs.Device("pnp0/00:00", "pnp", "serial"), "4");
    sysfs.Tty("ttyS1", sysfs.Device("platform/serial8250", "platform", "serial8250"), "0");
    sysfs.Tty("tty0", {});
    std::vector<std::string> list{"stale"};
    EnumComPorts(list, sysfs.Root());
    EXPECT_EQ(list, (std::vector<std::string>{"ttyS0", "ttyUSB10", "ttyUSB2"}));

    FakeSysfs empty;
    empty.Tty("console", {});
    // A tree without serial ports is no error. The list is emptied, so the names from the first
    // call do not remain.
    EnumComPorts(list, empty.Root());
    EXPECT_TRUE(list.empty());
}

TEST(EnumComPorts, AnUnreadableTreeRaisesCode23WithTheSystemError) {
    // The folder exists but holds no device tree, so the system error is ENOENT. The caller's list
    // must not be cleared before the failure.
    TemporaryFolder nothing;
    std::vector<std::string> list{"kept"};
    EComPort error = RaisedBy([&] { EnumComPorts(list, nothing.Path().string()); });
    EXPECT_EQ(error.Code(), 23);
    EXPECT_EQ(error.WinCode(), ENOENT);
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
}

} // namespace
