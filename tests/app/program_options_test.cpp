// The command line and the [Pelmora] section: what each accepts, what each refuses with one line and
// status 2, and which wins.
#include "app/program_options.h"
#include "platform/store/ini_file.h"
#include "serial/com_port.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Puts a program name where argv[0] stands, so that a test lists only what a user would type. The
// vector is taken by value: the insertion changes this copy and leaves a case table's arguments as
// they were.
ProgramStart Start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "pelmora");
    return ReadProgramStart(arguments);
}

TEST(ProgramOptionsTest, CommandLineValuesAreRead) {
    // Mixes the accepted spellings on purpose: a short option with its value apart, a long one
    // with '=', a long one with its value apart, bare switches, and the port as the last word.
    const ProgramStart start = Start({"-b",           "115200",
                                      "--databits=7", "--parity",
                                      "Even",         "--stopbits",
                                      "1.5",          "--flow",
                                      "software",     "--log",
                                      "/tmp/x.log",   "--timestamps",
                                      "--log-sent",   "--history",
                                      "500",          "--no-reconnect",
                                      "--emulation",  "VT52",
                                      "--send",       "f.txt",
                                      "--char-delay", "3",
                                      "--line-delay", "40",
                                      "--wait-echo",  "--echo-timeout",
                                      "750",          "/dev/ttyUSB0"});
    ASSERT_TRUE(start.run) << start.error;
    const ProgramOptions& o = start.options;
    EXPECT_EQ(o.port, "/dev/ttyUSB0");
    EXPECT_EQ(o.baudRate, 115200);
    EXPECT_EQ(o.dataBits, 7);
    // Typed as "Even" and kept as "even": the value is matched without regard to case and stored
    // in lower case, which later comparisons can rely on.
    EXPECT_EQ(o.parity, "even");
    EXPECT_EQ(o.stopBits, "1.5");
    EXPECT_EQ(o.flow, "software");
    EXPECT_EQ(o.logFile, "/tmp/x.log");
    EXPECT_TRUE(o.LogTimestamps());
    EXPECT_TRUE(o.LogSent());
    EXPECT_EQ(o.History(), 500);
    EXPECT_FALSE(o.Reconnect());
    EXPECT_EQ(o.Emulation(), EmulationChoice::Vt52);
    EXPECT_EQ(o.sendFile, "f.txt");
    // The four numbers are the character delay, the line delay, the wait for the echo and the
    // echo's time limit, in that order; both delays and the limit are in milliseconds.
    EXPECT_EQ(o.Pacing(), (SendPacing{3, 40, true, 750}));
}

TEST(ProgramOptionsTest, DefaultsWithoutOptionsOrFile) {
    TemporaryFolder folder;
    // Names a file in a fresh folder, so that no settings file lying in the working directory can
    // change the defaults under test. The missing file does not stop the start.
    const ProgramStart start = Start({"-c", folder.File("missing.ini")});
    ASSERT_TRUE(start.run) << start.error;
    const ProgramOptions& o = start.options;
    // An option that was not given stays empty instead of holding a default, which lets the code
    // tell "not said" from a value; the accessors such as History() supply the default.
    EXPECT_FALSE(o.port);
    EXPECT_FALSE(HasLineOptions(o));
    EXPECT_TRUE(o.Reconnect());
    EXPECT_EQ(o.Emulation(), EmulationChoice::Vt100);
    EXPECT_EQ(o.History(), 0);
    EXPECT_FALSE(o.logFile);
    EXPECT_FALSE(o.LogTimestamps());
    EXPECT_EQ(o.Pacing(), SendPacing{});
    // Asked of options that went through no parsing, because the start above was given a file of
    // its own. The literal holds a single backslash after the dot.
    EXPECT_EQ(ProgramOptions{}.SettingsFile(), ".\\pelmora.ini");
}

TEST(ProgramOptionsTest, BadCommandLinesEndWithOneLineAndStatusTwo) {
    struct Case {
        const char* title;
        std::vector<std::string> arguments;
        const char* message;
    };
    // Messages are compared whole, so the wording and the closing line feed are part of what is
    // kept. They name the long option even where the short one was typed: "-b 0" is answered with
    // "--baud". Empty arguments have cases of their own, since an empty word is a value that was
    // given, not one left out.
    const Case cases[] = {
        {"word as speed", {"--baud", "fast"}, "pelmora: --baud: 'fast' is not a speed in bits per second\n"},
        {"zero speed", {"-b", "0"}, "pelmora: --baud: '0' is not a speed in bits per second\n"},
        {"nine data bits", {"--databits", "9"}, "pelmora: --databits: '9' is not 5, 6, 7 or 8\n"},
        {"unknown parity",
         {"--parity=weird"},
         "pelmora: --parity: 'weird' is not none, odd, even, mark or space\n"},
        {"three stop bits", {"--stopbits", "3"}, "pelmora: --stopbits: '3' is not 1, 1.5 or 2\n"},
        {"unknown flow", {"--flow", "rts"}, "pelmora: --flow: 'rts' is not none, hardware or software\n"},
        {"negative history",
         {"--history", "-1"},
         "pelmora: --history: '-1' is not a number of lines (0 to 1000000)\n"},
        {"unknown emulation",
         {"--emulation", "vt220"},
         "pelmora: --emulation: 'vt220' is not vt100, vt52 or xterm\n"},
        {"delay too long",
         {"--char-delay", "60001"},
         "pelmora: --char-delay: '60001' is not a delay in milliseconds (0 to 60000)\n"},
        {"unknown option", {"--bogus"}, "pelmora: Unknown option 'bogus'.\n"},
        {"missing value", {"--log"}, "pelmora: Missing value after '--log'.\n"},
        {"value for a switch", {"--timestamps=yes"}, "pelmora: Unexpected value after '--timestamps'.\n"},
        {"two ports", {"ttyS0", "ttyS1"}, "pelmora: one PORT at most, not 'ttyS0 ttyS1'\n"},
        {"empty port", {""}, "pelmora: an empty PORT names no port\n"},
        {"empty port after a value", {"--history", "10", ""}, "pelmora: an empty PORT names no port\n"},
        {"empty log", {"--log", ""}, "pelmora: --log: an empty file name names no log\n"},
        {"unknown line-end flag",
         {"--map", "ICRNL,CRLF"},
         "pelmora: --map: 'CRLF' is not one of ICRNL, INLCR, IGNCR, INLCRNL, OCRNL, ONLCR, OLFCR, ODELBS\n"},
        {"empty speed", {"-b", ""}, "pelmora: --baud: '' is not a speed in bits per second\n"},
        {"empty settings file", {"-c", ""}, "pelmora: --config: an empty file name names no settings file\n"},
        {"empty file to send", {"--send", ""}, "pelmora: --send: an empty file name names no file\n"},
    };
    for (const Case& c : cases) {
        const ProgramStart start = Start(c.arguments);
        EXPECT_FALSE(start.run) << c.title;
        EXPECT_EQ(start.exitStatus, 2) << c.title;
        EXPECT_EQ(start.error, c.message) << c.title;
        // A refusal speaks through error alone; output is for text that was asked for, such as the
        // help.
        EXPECT_EQ(start.output, "") << c.title;
    }
}

TEST(ProgramOptionsTest, HelpAndVersionPrintAndEndWithStatusZero) {
    // "--baud fast" alone ends with status 2, as the table of bad command lines shows. Status 0
    // here means that the help is answered before the values are judged.
    const ProgramStart help = Start({"--help", "--baud", "fast"});
    EXPECT_FALSE(help.run);
    EXPECT_EQ(help.exitStatus, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test; a usage line further down would give npos.
    EXPECT_EQ(help.output.rfind("Usage: pelmora [options] [PORT]\n", 0), 0u) << help.output;
    for (const char* option :
         {"--baud", "--databits", "--parity", "--stopbits", "--flow", "--config", "--log", "--timestamps",
          "--log-sent", "--history", "--no-reconnect", "--emulation", "--send", "--char-delay",
          "--line-delay", "--wait-echo", "--version"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    const ProgramStart version = Start({"--version"});
    EXPECT_FALSE(version.run);
    EXPECT_EQ(version.exitStatus, 0);
    // Just the beginning is compared, so a new version number does not break the test.
    EXPECT_EQ(version.output.rfind("Pelmora ", 0), 0u) << version.output;
}

TEST(ProgramOptionsTest, QtWindowSystemOptionsPassUntouched) {
    // Qt's own options have to be recognised together with their values. Were "offscreen" taken
    // for a PORT, it and COM1 would make two, and the start would be refused.
    const ProgramStart start =
        Start({"-platform", "offscreen", "-style=Fusion", "-reverse", "--baud", "2400", "COM1"});
    ASSERT_TRUE(start.run) << start.error;
    EXPECT_EQ(start.options.baudRate, 2400);
    EXPECT_EQ(start.options.port, "COM1");
}

TEST(ProgramOptionsTest, SectionIsReadAndTheCommandLineWins) {
    TemporaryFolder folder;
    const std::string file = folder.File("settings.ini");
    // The file opens with another section, whose Port must not be taken for one of these options.
    // The values also vary in case, "yes" beside "No", and Map is written in lower case with a
    // space between its flags.
    WriteWholeFile(file, "[ComPort1]\nPort=COM2\n[Pelmora]\nLog=session.log\nTimestamps=yes\nHistory=200\n"
                         "Reconnect=No\nEmulation=xterm\nCharDelay=5\nWaitEcho=Yes\nScreenTimestamps=Yes\n"
                         "Map=icrnl onlcr\n");
    const ProgramStart fromFile = Start({"--config", file});
    ASSERT_TRUE(fromFile.run) << fromFile.error;
    EXPECT_EQ(fromFile.options.logFile, "session.log");
    EXPECT_TRUE(fromFile.options.LogTimestamps());
    EXPECT_EQ(fromFile.options.History(), 200);
    EXPECT_FALSE(fromFile.options.Reconnect());
    EXPECT_EQ(fromFile.options.Emulation(), EmulationChoice::Xterm);
    // Only CharDelay and WaitEcho stand in the file; the line delay of 0 and the echo limit of
    // 2000 ms are the defaults for keys left out.
    EXPECT_EQ(fromFile.options.Pacing(), (SendPacing{5, 0, true, 2000}));
    EXPECT_TRUE(fromFile.options.ScreenTimestamps());
    EXPECT_EQ(fromFile.options.LineEndMap(), ParseLineEndMap("ICRNL,ONLCR"));
    // The comparison above would also hold if both spellings were read as an empty map, so the two
    // flags are looked at directly.
    EXPECT_TRUE(fromFile.options.LineEndMap().InCrToLf && fromFile.options.LineEndMap().OutLfToCrLf);

    // Two of the values given here are 0, and they must still beat the file's 200 and 5. A merge
    // that took 0 for "not given" would keep the file's numbers and fail below.
    const ProgramStart both = Start({"--config", file, "--log", "other.log", "--history", "0", "--emulation",
                                     "vt100", "--char-delay", "0"});
    ASSERT_TRUE(both.run) << both.error;
    EXPECT_EQ(both.options.logFile, "other.log");
    EXPECT_EQ(both.options.History(), 0);
    EXPECT_EQ(both.options.Emulation(), EmulationChoice::Vt100);
    EXPECT_EQ(both.options.Pacing().charDelayMs, 0);
    EXPECT_TRUE(both.options.LogTimestamps()); // the file's, where the line says nothing
}

TEST(ProgramOptionsTest, BadSectionValueNamesFileAndKey) {
    TemporaryFolder folder;
    const std::string file = folder.File("settings.ini");
    WriteWholeFile(file, "[Pelmora]\nReconnect=maybe\n");
    const ProgramStart start = Start({"-c", file});
    EXPECT_FALSE(start.run);
    EXPECT_EQ(start.exitStatus, 2);
    // The same kind of message as for a bad option, but with file, section and key in place of the
    // option's name, so that the user knows which line to correct.
    EXPECT_EQ(start.error, "pelmora: " + file + " [Pelmora] Reconnect: 'maybe' is not Yes or No\n");
}

TEST(ProgramOptionsTest, SettingsFileThatIsNoRegularFileIsRefused) {
    TemporaryFolder folder;
    const std::string fifo = folder.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder, a FIFO without a writer and a device without an end. Opening the FIFO for plain
    // reading would block and reading /dev/zero would not finish, so the kind of file has to be
    // found out before its content is read.
    for (const std::string& path : {folder.Path().string(), fifo, std::string("/dev/zero")}) {
        const ProgramStart start = Start({"--config", path});
        EXPECT_FALSE(start.run) << path;
        EXPECT_EQ(start.exitStatus, 2) << path;
        EXPECT_EQ(start.error, "pelmora: settings file " + path + ": not a regular file\n");
    }
}

TEST(ProgramOptionsTest, MissingSettingsFileAndUnknownKeysAreToldAndTheStartGoesOn) {
    TemporaryFolder folder;
    const std::string missing = folder.File("new.ini");
    const ProgramStart fresh = Start({"-c", missing});
    ASSERT_TRUE(fresh.run) << fresh.error;
    // A notice is no error: run stays true, and the text waits in notices for the caller to show.
    EXPECT_EQ(fresh.notices, std::vector<std::string>{"pelmora: settings file " + missing +
                                                      " does not exist; Options > Save configuration "
                                                      "creates it\n"});
    const std::string file = folder.File("settings.ini");
    // "history" in lower case counts as the key History, while the misspelt "Histroy" is told and
    // skipped. The unknown section [Other] gives no notice, which the exact comparison of the list
    // below confirms.
    WriteWholeFile(file, "[Pelmora]\nhistory=5\nHistroy=50\n[Other]\nColour=red\n");
    const ProgramStart typo = Start({"-c", file});
    ASSERT_TRUE(typo.run) << typo.error;
    EXPECT_EQ(typo.options.History(), 5);
    EXPECT_EQ(typo.notices,
              std::vector<std::string>{"pelmora: " + file + " [Pelmora] Histroy: unknown key, ignored\n"});
}

TEST(ProgramOptionsTest, LogThatIsTheFileSentIsRefused) {
    TemporaryFolder folder;
    const std::string sent = folder.File("script.txt");
    WriteWholeFile(sent, "commands\n");
    // A hard link is the same file under a second name, so comparing paths as text would not
    // notice it. The "./" spelling in the loop is another path to that file.
    ASSERT_EQ(::link(sent.c_str(), folder.File("hard.txt").c_str()), 0);
    for (const std::string& log : {sent, folder.File("hard.txt"), folder.File("./script.txt")}) {
        // With --log-truncate, opening the log would empty the very file that is to be sent, so
        // the refusal has to come first.
        const ProgramStart start =
            Start({"-c", folder.File("none.ini"), "--send", sent, "--log", log, "--log-truncate"});
        EXPECT_FALSE(start.run) << log;
        EXPECT_EQ(start.exitStatus, 2) << log;
        EXPECT_EQ(start.error, "pelmora: the session log " + log + " is the file --send sends\n");
    }
    // The content is still whole after three refused starts, so none of them opened the file as a
    // log to be emptied.
    EXPECT_EQ(ReadWholeFile(sent), "commands\n");
    // The counterpart: the same file to send with a different log starts, so it is the clash that
    // is refused and not the pair of options.
    EXPECT_TRUE(Start({"--send", sent, "--log", folder.File("other.log")}).run);
}

TEST(ProgramOptionsTest, LineOptionsReachThePortInOneBatch) {
    struct Case {
        const char* title;
        std::vector<std::string> arguments;
        TBaudRate rate;
        int32_t customRate;
    };
    // A speed from the port's table is set as its own enumerator, and the custom rate then reads
    // 9600, not the 19200 asked for. A speed outside the table becomes brCustom, with the number
    // itself in the custom rate.
    const Case cases[] = {
        {"listed rate", {"-b", "19200"}, br19200, 9600},
        {"rate outside the table", {"-b", "230400"}, brCustom, 230400},
    };
    for (const Case& c : cases) {
        ProgramStart start = Start(c.arguments);
        // The remaining options are written straight into the structure, past the parser, so they
        // must already be in the form it stores, such as "mark" in lower case.
        start.options.port = "/dev/ttyS7";
        start.options.parity = "mark";
        start.options.dataBits = 6;
        start.options.stopBits = "2";
        start.options.flow = "none";
        // A new port for each case, so nothing carries over from the one before. It is only
        // configured and not opened here, so /dev/ttyS7 need not exist.
        TComPort port;
        ApplyLineOptions(start.options, port);
        EXPECT_EQ(port.Port(), "/dev/ttyS7") << c.title;
        EXPECT_EQ(port.BaudRate(), c.rate) << c.title;
        EXPECT_EQ(port.CustomBaudRate(), c.customRate) << c.title;
        EXPECT_EQ(port.Parity().Bits(), prMark) << c.title;
        EXPECT_EQ(port.DataBits(), dbSix) << c.title;
        EXPECT_EQ(port.StopBits(), sbTwoStopBits) << c.title;
        EXPECT_EQ(port.FlowControl().FlowControl(), fcNone) << c.title;
    }
}

} // namespace
