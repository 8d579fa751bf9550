#pragma once
// The program's own options: what a user chooses beyond the windows, on the command line
// (`pelmora [OPTIONS] [PORT]`) and in the program's section "[Pelmora]" of the settings file. The
// port's line settings stay in the port's own section; the command line may override them for one
// run. Every value is optional at each layer: the command line's win over the file's, which win over
// the defaults the accessors give.
//
// Threading: GUI thread; read once at start, before any window exists.

#include "terminal/line_end_map.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}
class TCustomComPort;

// The terminal emulation chosen by name ("vt100", "vt52", "xterm").
enum class EmulationChoice : unsigned char { Vt100, Vt52, Xterm };

// How the paced sender spaces what it sends (paste and file send).
struct SendPacing {
    int charDelayMs = 0;      // after each byte
    int lineDelayMs = 0;      // after each line end
    bool waitEcho = false;    // after each line, until its echo has come back
    int echoTimeoutMs = 2000; // how long a line waits for its echo at most
    bool operator==(const SendPacing&) const = default;
};

struct ProgramOptions {
    // The program's section in the settings file.
    static constexpr const char* kSection = "Pelmora";
    // The settings file unless --config names another.
    static constexpr const char* kDefaultSettingsFile = ".\\pelmora.ini";

    // --- Command line only: the port to open at start and its line settings for this run.
    std::optional<std::string> port;
    std::optional<int> baudRate;         // bits per second; a rate outside the port's table is a custom rate
    std::optional<int> dataBits;         // 5 to 8
    std::optional<std::string> parity;   // none, odd, even, mark or space
    std::optional<std::string> stopBits; // 1, 1.5 or 2
    std::optional<std::string> flow;     // none, hardware or software
    std::optional<std::string> settingsFile;
    std::optional<std::string> sendFile;
    // File transfer at start, once the port is open; received files go to receiveDir without asking.
    std::optional<std::string> xmodemSend;
    std::vector<std::string> ymodemSend; // the option once per file
    std::vector<std::string> zmodemSend;
    std::optional<std::string> receiveDir;
    std::optional<bool> headless; // no window: the log and the script alone

    // --- Command line and the [Pelmora] section.
    std::optional<std::string> logFile;
    std::optional<bool> logTimestamps;
    std::optional<bool> logSent;
    std::optional<bool> logTruncate;
    std::optional<int> history;
    std::optional<bool> reconnect;
    std::optional<EmulationChoice> emulation;
    std::optional<int> charDelayMs;
    std::optional<int> lineDelayMs;
    std::optional<bool> waitEcho;
    std::optional<int> echoTimeoutMs;
    std::optional<std::string> scriptFile;
    std::optional<bool> scriptOnReconnect;
    std::optional<std::string> socketPath;
    std::optional<std::string> logFormat; // raw, text or jsonl
    std::optional<bool> screenTimestamps;
    std::optional<TLineEndMap> lineEndMap;

    // The values in force.
    std::string SettingsFile() const { return settingsFile.value_or(kDefaultSettingsFile); }
    bool Reconnect() const { return reconnect.value_or(true); }
    EmulationChoice Emulation() const { return emulation.value_or(EmulationChoice::Vt100); }
    int History() const { return history.value_or(0); }
    // --log-format names the format outright; --timestamps alone asks for text.
    bool LogTimestamps() const { return logFormat ? *logFormat == "text" : logTimestamps.value_or(false); }
    bool LogJsonl() const { return logFormat == "jsonl"; }
    bool LogSent() const { return logSent.value_or(false); }
    bool LogTruncate() const { return logTruncate.value_or(false); }
    bool ScreenTimestamps() const { return screenTimestamps.value_or(false); }
    TLineEndMap LineEndMap() const { return lineEndMap.value_or(TLineEndMap{}); }
    SendPacing Pacing() const;
    bool Headless() const { return headless.value_or(false); }
    bool ScriptOnReconnect() const { return scriptOnReconnect.value_or(false); }

    // Takes every value this object leaves unset from `lower`.
    void FillFrom(const ProgramOptions& lower);
};

// What the start of the program decided: run with these options, or end at once with a status,
// text for stdout (help, version) or one line for stderr (a bad option or value).
struct ProgramStart {
    bool run = true;
    int exitStatus = 0;
    std::string output;
    std::string error;
    // Lines for stderr that do not stop the start (a settings file still to be made, an unknown key).
    std::vector<std::string> notices;
    ProgramOptions options;
};

// The command line (argv as given, Qt's own window-system options left out) and the [Pelmora]
// section of the settings file it names, merged. A bad option or value ends with status 2.
ProgramStart ReadProgramStart(const std::vector<std::string>& arguments);

// The [Pelmora] section alone; throws std::invalid_argument with a one-line message for a bad value.
ProgramOptions ReadProgramSection(const platform::IniFile& file);

// Applies the command line's port name and line settings to the port in one update batch; nothing
// when none are given.
void ApplyLineOptions(const ProgramOptions& options, TCustomComPort& port);
// Whether the command line chose the port or any line setting.
bool HasLineOptions(const ProgramOptions& options);

// The text and the reading of an emulation name; false for an unknown name.
const char* EmulationName(EmulationChoice choice);
bool ParseEmulation(const std::string& text, EmulationChoice& choice);
