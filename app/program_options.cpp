// The command line and the program's section of the settings file, read into ProgramOptions.
#include "app/program_options.h"

#include "platform/runtime/user_file.h"
#include "platform/store/ini_file.h"
#include "serial/com_port.h"
#include "serial/com_strings.h"
#include "session/line_settings.h"

#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <stdexcept>

#ifndef PELMORA_VERSION
// Used when the build defines no version of its own; the --version output is where it shows.
#define PELMORA_VERSION "0.0"
#endif

namespace {

// The History reader's error message spells this limit out as 1000000, so change both together.
constexpr int kMaxHistory = 1000000;
// Bounds the two delays and the echo time-out alike; their error messages name 60000 in words of
// their own.
constexpr int kMaxDelayMs = 60000;

// Changes only A to Z, whatever the locale, and leaves every other byte as it is, so multi-byte
// characters in a value pass through whole.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// A whole number from minimum to maximum; throws the reason otherwise.
int ParseNumber(const std::string& text, int minimum, int maximum, const char* what) {
    // Stays 0 when nothing can be parsed, so the error code has to be looked at and not the value
    // alone.
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes neither leading blanks nor a plus sign, and does not depend on the locale.
    // It reports a number too large for int as an error instead of wrapping it.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The test stop != end refuses trailing text: "12x" parses as 12 but stops before the x.
    // "60001" parses in full and then fails against a maximum of 60000, and "-5" fails against a
    // minimum of 0.
    if (text.empty() || error != std::errc() || stop != end || value < minimum || value > maximum)
        throw std::invalid_argument("'" + text + "' is not " + what);
    return value;
}

// Returns the lower-case spelling, so "RAW" is stored as "raw" and later code can compare exactly.
// The choices must themselves be written in lower case, or they can never match.
std::string ParseChoice(const std::string& text, std::initializer_list<const char*> choices,
                        const char* what) {
    const std::string lower = Lower(text);
    for (const char* choice : choices)
        if (lower == choice) return lower;
    throw std::invalid_argument("'" + text + "' is not " + what);
}

// Takes four spellings of each answer in upper or lower case. Any other text throws, the empty one
// included, so a mistyped value is reported and not taken as No.
bool ParseSwitch(const std::string& text) {
    const std::string lower = Lower(text);
    if (lower == "yes" || lower == "true" || lower == "on" || lower == "1") return true;
    if (lower == "no" || lower == "false" || lower == "off" || lower == "0") return false;
    throw std::invalid_argument("'" + text + "' is not Yes or No");
}

// Zero is allowed here and means no wait, unlike the echo time-out, whose smallest value is 1.
int ParseDelay(const std::string& text) {
    return ParseNumber(text, 0, kMaxDelayMs, "a delay in milliseconds (0 to 60000)");
}

// A value both the command line and the [Pelmora] section can give.
struct SharedValue {
    // Written without its dashes; error messages put "--" before it.
    const char* option;    // its command-line option
    // Also the list of known keys: CheckSettingsFile gives a notice for each key in the section
    // that matches none of these, ignoring case.
    const char* key;       // its key in [Pelmora]
    const char* valueName; // null for a switch, which stands for the key's switchValue
    // The text handed to read when the switch is given. It is "No" where the option says the
    // opposite of its key: --no-reconnect acts as Reconnect=No and so sets reconnect to false.
    const char* switchValue;
    const char* description;
    // Parses the text and sets one field, or throws std::invalid_argument with the bare reason.
    // The callers put the option, or the file and key, in front of it, so a reader should not name
    // its source.
    void (*read)(ProgramOptions& options, const std::string& text);
};

// One row serves both the command line and the settings file, so both obey the same checks. The
// size must equal the number of rows: with too few, the array would end in rows of null pointers
// that the loops over it would still use. CommandLine::sharedValues follows the same order.
const std::array<SharedValue, 17> kSharedValues{{
    {"log", "Log", "FILE", nullptr, "Write a session log of what the line sends to FILE (appended to).",
     [](ProgramOptions& o, const std::string& text) {
         // An empty name would still count as a value that was given, so it is refused here and
         // does not reach the code that opens the log.
         if (text.empty()) throw std::invalid_argument("an empty file name names no log");
         o.logFile = text;
     }},
    {"timestamps", "Timestamps", nullptr, "Yes",
     "Write the session log as text, each line starting with its ISO 8601 time.",
     [](ProgramOptions& o, const std::string& text) { o.logTimestamps = ParseSwitch(text); }},
    {"log-sent", "LogSent", nullptr, "Yes", "Also log what is sent to the line.",
     [](ProgramOptions& o, const std::string& text) { o.logSent = ParseSwitch(text); }},
    {"log-truncate", "LogTruncate", nullptr, "Yes", "Empty the log file at start instead of appending to it.",
     [](ProgramOptions& o, const std::string& text) { o.logTruncate = ParseSwitch(text); }},
    {"history", "History", "LINES", nullptr,
     "Keep up to LINES lines that scroll off the top (default 0: none).",
     [](ProgramOptions& o, const std::string& text) {
         o.history = ParseNumber(text, 0, kMaxHistory, "a number of lines (0 to 1000000)");
     }},
    {"emulation", "Emulation", "NAME", nullptr, "The terminal's emulation: vt100 (default), vt52 or xterm.",
     [](ProgramOptions& o, const std::string& text) {
         // ParseEmulation writes to this only when it succeeds, and the field is set only after
         // that.
         EmulationChoice choice{};
         if (!ParseEmulation(text, choice))
             throw std::invalid_argument("'" + text + "' is not vt100, vt52 or xterm");
         o.emulation = choice;
     }},
    {"no-reconnect", "Reconnect", nullptr, "No", "Do not reopen the port by itself after the line was lost.",
     [](ProgramOptions& o, const std::string& text) { o.reconnect = ParseSwitch(text); }},
    {"char-delay", "CharDelay", "MS", nullptr,
     "When sending a paste or a file, wait MS milliseconds after each byte.",
     [](ProgramOptions& o, const std::string& text) { o.charDelayMs = ParseDelay(text); }},
    {"line-delay", "LineDelay", "MS", nullptr,
     "When sending a paste or a file, wait MS milliseconds after each line.",
     [](ProgramOptions& o, const std::string& text) { o.lineDelayMs = ParseDelay(text); }},
    {"wait-echo", "WaitEcho", nullptr, "Yes",
     "When sending a paste or a file, wait for the echo of each line before the next.",
     [](ProgramOptions& o, const std::string& text) { o.waitEcho = ParseSwitch(text); }},
    {"echo-timeout", "EchoTimeout", "MS", nullptr,
     "With --wait-echo, go on after MS milliseconds without the echo (default 2000).",
     [](ProgramOptions& o, const std::string& text) {
         // The minimum is 1, so a time-out of 0 is refused and cannot be used to mean "do not
         // wait".
         o.echoTimeoutMs = ParseNumber(text, 1, kMaxDelayMs, "a time-out in milliseconds (1 to 60000)");
     }},
    {"script", "Script", "FILE", nullptr, "Run the Lua script FILE once the port is open.",
     [](ProgramOptions& o, const std::string& text) {
         if (text.empty()) throw std::invalid_argument("an empty file name names no script");
         o.scriptFile = text;
     }},
    {"script-on-reconnect", "ScriptOnReconnect", nullptr, "Yes",
     "Run the script again each time the port reopens after the line was lost.",
     [](ProgramOptions& o, const std::string& text) { o.scriptOnReconnect = ParseSwitch(text); }},
    {"log-format", "LogFormat", "FORMAT", nullptr,
     "The session log's format: raw (the bytes, the default), text (time-stamped lines) or jsonl (one JSON "
     "object per block).",
     [](ProgramOptions& o, const std::string& text) {
         o.logFormat = ParseChoice(text, {"raw", "text", "jsonl"}, "raw, text or jsonl");
     }},
    {"socket", "Socket", "PATH", nullptr,
     "Carry the line's bytes, both ways and unchanged, through a Unix socket at PATH.",
     [](ProgramOptions& o, const std::string& text) {
         if (text.empty()) throw std::invalid_argument("an empty path names no socket");
         o.socketPath = text;
     }},
    {"screen-timestamps", "ScreenTimestamps", nullptr, "Yes",
     "Show beside each row of the terminal the time its first byte arrived.",
     [](ProgramOptions& o, const std::string& text) { o.screenTimestamps = ParseSwitch(text); }},
    {"map", "Map", "FLAGS", nullptr,
     "Map line ends as tio does, e.g. ICRNL,ONLCR: received ICRNL, INLCR, IGNCR, INLCRNL; sent OCRNL, "
     "ONLCR, OLFCR, ODELBS.",
     [](ProgramOptions& o, const std::string& text) { o.lineEndMap = ParseLineEndMap(text); }},
}};

// Qt's own window-system options, which QApplication takes out of argv itself; true for those
// followed by a value.
const std::array<std::pair<const char*, bool>, 14> kQtOptions{{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"display", true},
    {"geometry", true},
    {"style", true},
    {"stylesheet", true},
    {"session", true},
    {"reverse", false},
    {"widgetcount", false},
}};

// The arguments without Qt's own options, so that our parser does not call them unknown.
QStringList WithoutQtOptions(const std::vector<std::string>& arguments) {
    // Index 0, the program's own name, is always kept, since the parser expects it as the first
    // argument.
    QStringList kept;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // After "--" nothing is an option, so the rest is copied untouched, even an argument
        // spelled like one of Qt's. The "--" itself is copied too, because our parser needs to see
        // it for the same reason.
        if (argument == "--") {
            for (; index < arguments.size(); ++index)
                kept << QString::fromLocal8Bit(arguments[index]);
            break;
        }
        // Only an option can be Qt's; an empty argument has no name to take apart.
        const bool option = index > 0 && argument.size() > 1 && argument[0] == '-';
        // Drops one dash or two, so "-platform" and "--platform" both become "platform". The rfind
        // with position 0 only tests whether the argument starts with "--".
        const std::string name = option ? argument.substr(argument.rfind("--", 0) == 0 ? 2 : 1) : "";
        // Matches the whole name or the name followed by "=", so "--style=fusion" is Qt's but
        // "--styles" is not. An option of our own must not take a name from kQtOptions, or it
        // would be removed here before the parser saw it.
        const auto qt = std::find_if(kQtOptions.begin(), kQtOptions.end(), [&](const auto& known) {
            return option && (name == known.first || name.rfind(std::string(known.first) + "=", 0) == 0);
        });
        if (qt == kQtOptions.end()) {
            kept << QString::fromLocal8Bit(argument);
            continue;
        }
        // "-platform xcb" takes two arguments away, "-platform=xcb" only one. When the value is
        // missing at the end of the line, the index merely runs past the end and the loop stops.
        if (qt->second && name.find('=') == std::string::npos) ++index; // its value follows
    }
    return kept;
}

// Holds the parser together with the option objects by which ReadCommandLine asks for values. The
// parser must stay the first member: members are initialised in the order they are declared, and
// help and version are made by calls on it.
struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    // The long name comes last, because error messages quote the last name: a bad -b is reported
    // as --baud.
    QCommandLineOption baud{{"b", "baud"}, "The line speed in bits per second.", "RATE"};
    QCommandLineOption dataBits{"databits", "Data bits: 5, 6, 7 or 8.", "BITS"};
    QCommandLineOption parity{"parity", "Parity: none, odd, even, mark or space.", "PARITY"};
    QCommandLineOption stopBits{"stopbits", "Stop bits: 1, 1.5 or 2.", "BITS"};
    QCommandLineOption flow{"flow", "Flow control: none, hardware or software.", "FLOW"};
    QCommandLineOption config{
        {"c", "config"}, "Use FILE as the settings file instead of ./pelmora.ini.", "FILE"};
    QCommandLineOption send{"send", "Send FILE, unchanged, once the port is open.", "FILE"};
    QCommandLineOption xmodemSend{"xmodem-send", "Send FILE with XMODEM once the port is open.", "FILE"};
    QCommandLineOption ymodemSend{"ymodem-send", "Send FILE with YMODEM (repeat for more files).", "FILE"};
    QCommandLineOption zmodemSend{"zmodem-send", "Send FILE with ZMODEM (repeat for more files).", "FILE"};
    QCommandLineOption receiveDir{"receive-dir", "Put received files in DIR without asking.", "DIR"};
    QCommandLineOption headless{"headless",
                                "Run without a window: the log and the script alone; the exit status is "
                                "the script's (1 on its error, 3 when the port cannot be opened)."};
    // Entry i belongs to row i of kSharedValues; ReadCommandLine pairs the two by index, so
    // nothing else may be added here.
    std::vector<QCommandLineOption> sharedValues;

    // Registers every option before parsing starts; one that is declared above but not passed to
    // addOptions would be rejected as unknown.
    CommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("A terminal for serial lines. PORT (such as /dev/ttyUSB0, ttyUSB0 or COM1) "
                           "opens at start."));
        parser.addPositionalArgument(QStringLiteral("PORT"), QStringLiteral("The serial port to open."),
                                     QStringLiteral("[PORT]"));
        parser.addOptions({baud, dataBits, parity, stopBits, flow, config, send, headless, xmodemSend,
                           ymodemSend, zmodemSend, receiveDir});
        for (const SharedValue& value : kSharedValues) {
            // An empty value name makes the option a plain switch, so the parser does not take the
            // argument after it as its value.
            sharedValues.emplace_back(QString::fromLatin1(value.option),
                                      QString::fromLatin1(value.description),
                                      value.valueName ? QString::fromLatin1(value.valueName) : QString());
            parser.addOption(sharedValues.back());
        }
    }

    // For an option given more than once this is the last value. The text comes back as UTF-8,
    // whatever encoding the arguments had.
    std::string Value(const QCommandLineOption& option) const { return parser.value(option).toStdString(); }
};

// The command line's values; throws std::invalid_argument with the message line for a bad one.
ProgramOptions ReadCommandLine(const CommandLine& line) {
    // A field stays unset unless its option was given. FillFrom relies on this to tell "not given"
    // from a given 0 or No.
    ProgramOptions options;
    const QCommandLineParser& parser = line.parser;
    // Runs a reader only for an option that was given, and puts the option's name before the
    // reason. "-b abc" thus ends as "--baud: 'abc' is not a speed in bits per second".
    const auto checked = [&](const QCommandLineOption& option, auto read) {
        if (!parser.isSet(option)) return;
        const std::string text = line.Value(option);
        try {
            read(text);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("--" + option.names().last().toStdString() + ": " + error.what());
        }
    };
    checked(line.baud, [&](const std::string& t) {
        options.baudRate = ParseNumber(t, 1, 100000000, "a speed in bits per second");
    });
    checked(line.dataBits,
            [&](const std::string& t) { options.dataBits = ParseNumber(t, 5, 8, "5, 6, 7 or 8"); });
    checked(line.parity, [&](const std::string& t) {
        options.parity =
            ParseChoice(t, {"none", "odd", "even", "mark", "space"}, "none, odd, even, mark or space");
    });
    checked(line.stopBits, [&](const std::string& t) {
        // Kept as text, since 1.5 is one of the choices.
        options.stopBits = ParseChoice(t, {"1", "1.5", "2"}, "1, 1.5 or 2");
    });
    checked(line.flow, [&](const std::string& t) {
        options.flow = ParseChoice(t, {"none", "hardware", "software"}, "none, hardware or software");
    });
    checked(line.config, [&](const std::string& t) {
        if (t.empty()) throw std::invalid_argument("an empty file name names no settings file");
        options.settingsFile = t;
    });
    checked(line.send, [&](const std::string& t) {
        if (t.empty()) throw std::invalid_argument("an empty file name names no file");
        options.sendFile = t;
    });
    checked(line.xmodemSend, [&](const std::string& t) {
        if (t.empty()) throw std::invalid_argument("an empty file name names no file");
        options.xmodemSend = t;
    });
    // The pairs hold pointers, so the values land directly in options. These two options may be
    // repeated, which checked cannot handle because it sees only one value; the loop therefore
    // builds the same kind of error message itself.
    for (const auto& [option, files] : {std::pair{&line.ymodemSend, &options.ymodemSend},
                                        std::pair{&line.zmodemSend, &options.zmodemSend}}) {
        // Gives the values in the order of the command line, and none when the option is absent.
        for (const QString& value : parser.values(*option)) {
            if (value.isEmpty())
                throw std::invalid_argument("--" + option->names().last().toStdString() +
                                            ": an empty file name names no file");
            files->push_back(value.toStdString());
        }
    }
    checked(line.receiveDir, [&](const std::string& t) {
        if (t.empty()) throw std::invalid_argument("an empty folder name names no folder");
        // The folder has to exist already; nothing here creates it.
        if (!std::filesystem::is_directory(t)) throw std::invalid_argument(t + " is not a folder");
        options.receiveDir = t;
    });
    // Set only when given, and otherwise left unset, not false.
    if (parser.isSet(line.headless)) options.headless = true;
    for (size_t index = 0; index < kSharedValues.size(); ++index) {
        const SharedValue& value = kSharedValues[index];
        // The parser has an empty value for a switch, so the row's switchValue takes its place:
        // --timestamps is read as "Yes".
        checked(line.sharedValues[index],
                [&](const std::string& t) { value.read(options, value.valueName ? t : value.switchValue); });
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        throw std::invalid_argument("one PORT at most, not '" + positional.join(' ').toStdString() + "'");
    if (!positional.isEmpty()) {
        // An empty argument, such as an unset shell variable in quotes, still counts as a
        // positional one and would otherwise become a port without a name.
        if (positional.first().isEmpty()) throw std::invalid_argument("an empty PORT names no port");
        options.port = positional.first().toStdString();
    }
    return options;
}

// A settings file that is there but cannot be read (a folder, a FIFO, a device) would start the
// program on defaults without a word; one named on the command line that is not there yet is told,
// since only "Save configuration" will make it.
void CheckSettingsFile(const platform::IniFile& settings, ProgramStart& start) {
    // Throwing here makes ReadProgramStart refuse the start, whereas the notices below leave the
    // program running.
    if (!settings.OpenProblem().empty())
        throw std::invalid_argument("settings file " + settings.FileName() + ": " + settings.OpenProblem());
    // settingsFile is set here only if --config gave it, so a missing default file passes without
    // a notice.
    if (settings.Missing() && start.options.settingsFile)
        start.notices.push_back("pelmora: settings file " + settings.FileName() +
                                " does not exist; Options > Save configuration creates it\n");
    // An unknown key is only a notice, so a settings file with keys this program does not know
    // still works. Case is ignored: "chardelay" counts as CharDelay.
    for (const std::string& key : settings.KeyNames(ProgramOptions::kSection))
        if (std::none_of(kSharedValues.begin(), kSharedValues.end(),
                         [&](const SharedValue& value) { return Lower(value.key) == Lower(key); }))
            start.notices.push_back("pelmora: " + settings.FileName() + " [" + ProgramOptions::kSection +
                                    "] " + key + ": unknown key, ignored\n");
}

// Appending the session to the file being sent, or emptying it first, would change or lose the
// user's file.
void CheckLogIsNotSent(const ProgramOptions& options) {
    // SameFile is asked instead of comparing the two names, since different paths can lead to one
    // file. Either option may be absent, and then there is nothing to compare.
    if (options.logFile && options.sendFile && platform::SameFile(*options.logFile, *options.sendFile))
        throw std::invalid_argument("the session log " + *options.logFile + " is the file --send sends");
}

// A value already there wins even when it is 0 or false: --history 0 beats History=500 in the
// settings file.
template <typename T> void Fill(std::optional<T>& value, const std::optional<T>& lower) {
    if (!value) value = lower;
}

} // namespace

SendPacing ProgramOptions::Pacing() const {
    // Starts with SendPacing's own defaults, and each value_or falls back on the field it is about
    // to set, so the defaults are not repeated here.
    SendPacing pacing;
    pacing.charDelayMs = charDelayMs.value_or(pacing.charDelayMs);
    pacing.lineDelayMs = lineDelayMs.value_or(pacing.lineDelayMs);
    pacing.waitEcho = waitEcho.value_or(pacing.waitEcho);
    pacing.echoTimeoutMs = echoTimeoutMs.value_or(pacing.echoTimeoutMs);
    return pacing;
}

// Call this on the source that takes precedence, with the weaker one as the argument. A field that
// gets a row in kSharedValues needs a line here as well; without it the command line would work
// but the value from the settings file would be dropped silently.
void ProgramOptions::FillFrom(const ProgramOptions& lower) {
    Fill(port, lower.port);
    Fill(baudRate, lower.baudRate);
    Fill(dataBits, lower.dataBits);
    Fill(parity, lower.parity);
    Fill(stopBits, lower.stopBits);
    Fill(flow, lower.flow);
    Fill(settingsFile, lower.settingsFile);
    Fill(sendFile, lower.sendFile);
    Fill(logFile, lower.logFile);
    Fill(logTimestamps, lower.logTimestamps);
    Fill(logSent, lower.logSent);
    Fill(logTruncate, lower.logTruncate);
    Fill(history, lower.history);
    Fill(reconnect, lower.reconnect);
    Fill(emulation, lower.emulation);
    Fill(charDelayMs, lower.charDelayMs);
    Fill(lineDelayMs, lower.lineDelayMs);
    Fill(waitEcho, lower.waitEcho);
    Fill(echoTimeoutMs, lower.echoTimeoutMs);
    Fill(headless, lower.headless);
    Fill(scriptFile, lower.scriptFile);
    Fill(scriptOnReconnect, lower.scriptOnReconnect);
    Fill(socketPath, lower.socketPath);
    Fill(logFormat, lower.logFormat);
    Fill(screenTimestamps, lower.screenTimestamps);
    Fill(lineEndMap, lower.lineEndMap);
}

ProgramOptions ReadProgramSection(const platform::IniFile& file) {
    ProgramOptions options;
    for (const SharedValue& value : kSharedValues) {
        // A missing key and a key present are told apart by two different defaults.
        const std::string text = file.ReadString(ProgramOptions::kSection, value.key, "\n");
        // Getting the default back means the key is missing, and its field stays unset. An empty
        // text differs from "\n" and goes on to the reader, which may refuse it.
        if (text == "\n") continue;
        try {
            value.read(options, text);
        } catch (const std::invalid_argument& error) {
            // Names the file, section and key, for example "[Pelmora] CharDelay: 'x' is not a
            // delay in milliseconds (0 to 60000)" after the file's name.
            throw std::invalid_argument(file.FileName() + " [" + ProgramOptions::kSection + "] " + value.key +
                                        ": " + error.what());
        }
    }
    return options;
}

// Reads the command line first, since it may name the settings file, and then fills the gaps from
// that file. It prints nothing and does not exit: the result carries the text, the exit status and
// whether to run.
ProgramStart ReadProgramStart(const std::vector<std::string>& arguments) {
    ProgramStart start;
    CommandLine line;
    // Changes start and returns a copy of it, so each failure can leave the function in a single
    // return. Notices gathered before the failure stay in it.
    const auto fail = [&start](const std::string& message) {
        start.run = false;
        start.exitStatus = 2;
        start.error = "pelmora: " + message + "\n";
        return start;
    };
    // parse() only reports, while process() would print and end the program by itself. That is
    // also why help and version have to be handled below. An unknown option is an error even
    // beside --help.
    if (!line.parser.parse(WithoutQtOptions(arguments))) return fail(line.parser.errorText().toStdString());
    // Comes before the values are checked, so "--help --baud x" still shows the help.
    if (line.parser.isSet(line.help) || line.parser.isSet(QStringLiteral("help-all"))) {
        start.run = false;
        // The parser writes this placeholder for the program's name when no application object
        // exists yet.
        start.output =
            line.parser.helpText().replace(QStringLiteral("<executable_name>"), "pelmora").toStdString();
        return start;
    }
    if (line.parser.isSet(line.version)) {
        start.run = false;
        start.output = std::string("Pelmora ") + PELMORA_VERSION + "\n";
        return start;
    }
    try {
        start.options = ReadCommandLine(line);
        // Must follow ReadCommandLine, because --config decides which file is opened.
        const platform::IniFile settings(start.options.SettingsFile());
        // Comes before FillFrom, while the options still hold what the command line gave and
        // nothing else.
        CheckSettingsFile(settings, start);
        start.options.FillFrom(ReadProgramSection(settings));
        // Has to wait until both sources are merged: the log may come from the settings file while
        // the file to send comes from the command line.
        CheckLogIsNotSent(start.options);
    } catch (const std::invalid_argument& error) {
        // Covers bad values from the command line and the settings file alike, as the readers all
        // throw this one type. Any other exception passes on to the caller.
        return fail(error.what());
    }
    return start;
}

// Asks whether a value was given, not what it is; giving one that equals the port's present
// setting still counts.
bool HasLineOptions(const ProgramOptions& options) {
    return options.port || options.baudRate || options.dataBits || options.parity || options.stopBits ||
           options.flow;
}

void ApplyLineOptions(const ProgramOptions& options, TCustomComPort& port) {
    if (!HasLineOptions(options)) return;
    // Holds the port's changes together as one update. Each BeginUpdate needs its EndUpdate, so
    // both ways out of the function below call it once.
    port.BeginUpdate();
    try {
        if (options.port) port.SetPort(*options.port);
        // The braces fill the settings by position, so the order of speed, data bits, parity, stop
        // bits and flow matters.
        ApplyLineSettings(
            port, {options.baudRate, options.dataBits, options.parity, options.stopBits, options.flow});
    } catch (...) {
        // Without this a refused setting would leave the port in its update state after the
        // exception has gone up.
        port.EndUpdate();
        throw;
    }
    port.EndUpdate();
}

// Returns a string literal, which the caller need not free or copy. The names must be lower case,
// because ParseEmulation compares them with lowered text.
const char* EmulationName(EmulationChoice choice) {
    switch (choice) {
    case EmulationChoice::Vt52:
        return "vt52";
    case EmulationChoice::Xterm:
        return "xterm";
    case EmulationChoice::Vt100:
        break;
    }
    // Vt100 comes here through its break, and so does any value without a case of its own.
    return "vt100";
}

// Tries each emulation's own name, so the spellings live in EmulationName alone: "XTerm" is
// lowered to "xterm" and matches the third candidate. A new emulation needs an entry in this list
// and a case in EmulationName. On failure choice keeps its old value.
bool ParseEmulation(const std::string& text, EmulationChoice& choice) {
    for (const EmulationChoice candidate :
         {EmulationChoice::Vt100, EmulationChoice::Vt52, EmulationChoice::Xterm})
        if (Lower(text) == EmulationName(candidate)) {
            choice = candidate;
            return true;
        }
    return false;
}
