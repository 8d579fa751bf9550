// The script engine: its API against a recording line, expect over fed text, the endings and their
// exit statuses, the sandbox, and stopping a runaway script.
#include "automation/script_engine.h"
#include "tests/automation/recording_line.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using automation::ScriptEngine;
using automation::ScriptLimits;
using automation::ScriptOutcome;
using Kind = ScriptOutcome::Kind;
using testing::ElementsAre;
using testing::HasSubstr;

// Both parts are copied out of RunScript, whose line and engine are gone by the time a test looks
// at them.
struct ScriptRun {
    ScriptOutcome outcome;
    std::vector<std::string> calls;
};

// Runs the script with `received` fed before it starts.
ScriptRun RunScript(const std::string& source, const std::vector<std::string>& received = {},
                    ScriptLimits limits = {}) {
    // The line comes before the engine that is built on it, so it is destroyed after the engine.
    RecordingLine line;
    ScriptEngine engine(line, limits);
    // Each block goes in through its own Feed, which lets a case cut a prompt between two blocks.
    // Everything is in before Run starts, so an expect with a time-out of 0 can already match.
    for (const std::string& block : received)
        engine.Feed(block);
    // The chunk name given here turns up in error messages, as in "test.lua:3: no prompt".
    ScriptOutcome outcome = engine.Run(source, "test.lua");
    return {outcome, line.Calls()};
}

// On a match expect returns the alternative's index counted from 1, the text before the match and
// the match itself. On a time-out it returns nil and the text that had arrived. The line records a
// print as "print " and its arguments joined by tabs.
TEST(ScriptEngine, ExpectReturnsWhichMatchedAndTheTextBeforeIt) {
    struct Case {
        const char* title;
        std::vector<std::string> received;
        const char* script; // prints what it found
        const char* printed;
    };
    // In the list case 'Password:' begins at offset 3 and 'login:' at 13, so the second
    // alternative wins with "xx " before it. The last case gives its length of 7 because the text
    // begins with a zero byte, which would otherwise end it; six bytes precede the colon, hence
    // the 6.
    const Case cases[] = {
        {"a plain prompt cut across two blocks",
         {"Welcome\r\nlog", "in: "},
         "print(expect('login:', 0))",
         "print 1\tWelcome\r\n\tlogin:"},
        {"the earliest of a list wins, not the first listed",
         {"xx Password: login:"},
         "print(expect({'login:', 'Password:'}, 0))",
         "print 2\txx \tPassword:"},
        {"a Lua pattern with a class",
         {"sent 1234 bytes\r\n"},
         "print(expect('%d+ bytes', 0))",
         "print 1\tsent \t1234 bytes"},
        {"plain text with the pattern's magic characters",
         {"a[root]# b"},
         "print(expect(plain('[root]#'), 0))",
         "print 1\ta\t[root]#"},
        {"plain and pattern alternatives mixed",
         {"boot> "},
         "print(expect({plain('.x'), 'boot>%s'}, 0))",
         "print 2\t\tboot> "},
        {"an anchored pattern matches only at the start of the unread text",
         {"xabc"},
         "print(expect('^abc', 0))",
         "print nil\txabc"},
        {"a time-out hands over what arrived, once",
         {"partial"},
         "print(expect('login:', 20)) print(expect('p', 0))",
         "print nil\t"},
        {"bytes of every value pass through",
         {std::string("\0\xff\x1b[0m:", 7)},
         "local w, before = expect(':', 0) print(w, #before, before:byte(1), before:byte(2))",
         "print 1\t6\t0\t255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const ScriptRun run = RunScript(c.script, c.received);
        ASSERT_EQ(run.outcome.kind, Kind::Finished) << run.outcome.message;
        ASSERT_FALSE(run.calls.empty());
        // Only the last print counts. In the time-out case the first expect has already handed
        // over "partial", so the second finds nothing and prints nil and an empty text.
        EXPECT_EQ(run.calls.back(), c.printed);
    }
}

// The script joins every before and match it gets and prints the result once, so a byte lost,
// doubled or moved at any cut between blocks makes the final comparison fail.
TEST(ScriptEngine, EveryReceivedByteReachesTheScriptExactlyOnce) {
    RecordingLine line;
    ScriptEngine engine(line);
    // The feeder thread alone writes this string, and the test reads it only after the join, so it
    // needs no lock.
    std::string fed;
    std::thread feeder([&] {
        for (int block = 0; block < 300; ++block) {
            // Blocks 0, 7, 14 and so on end in a prompt, the rest in a line break. One expect
            // therefore mostly spans several blocks, while the feeder may still be adding more.
            const std::string text = "line " + std::to_string(block) + (block % 7 == 0 ? " $ " : "\r\n");
            fed += text;
            engine.Feed(text);
        }
        // END ends the script's loop as alternative 2. It is not added to `fed`, so the expected
        // text below appends it.
        engine.Feed("END");
    });
    const ScriptOutcome outcome = engine.Run(R"(
        local seen = {}
        while true do
          local which, before, match = expect({'%$ ', 'END'}, 5000)
          assert(which, 'timed out')
          seen[#seen + 1] = before .. match
          if which == 2 then break end
        end
        print(table.concat(seen)))",
                                             "once.lua");
    // The join stands before the first ASSERT, since an early return with the thread still
    // joinable would terminate the program.
    feeder.join();
    ASSERT_EQ(outcome.kind, Kind::Finished) << outcome.message;
    EXPECT_EQ(line.Calls().back(), "print " + fed + "END");
}

// One sendbreak gives two calls on the line, break on and break off. The settings are recorded in
// a fixed order whatever order the script's table has: parity is written before databits here but
// recorded after it.
TEST(ScriptEngine, TheLineCallsReachTheLineInOrder) {
    const ScriptRun run = RunScript(R"(
        send('ATZ\r') dtr(false) rts(true) sendbreak(1)
        settings{baud=115200, parity='even', stopbits='2', databits=7, flow='hardware'}
        local m = modem() log('modem', m.cts, m.dsr, m.ring, m.rlsd)
        print('done', 1))");
    ASSERT_EQ(run.outcome.kind, Kind::Finished) << run.outcome.message;
    EXPECT_THAT(run.calls, ElementsAre("send ATZ\r", "dtr off", "rts on", "break on", "break off",
                                       "settings baud=115200 databits=7 parity=even stopbits=2 flow=hardware",
                                       "log modem false false false false", "print done\t1"));
}

// A script that runs to its end gives 0, exit gives its own code, and each failure in the table
// gives 1.
TEST(ScriptEngine, EndingsGiveTheirExitStatusAndErrorsTheirLine) {
    struct Case {
        const char* title;
        const char* script;
        Kind kind;
        int status;
        const char* message; // part of the message
    };
    const Case cases[] = {
        {"the end of the script", "local x = 1", Kind::Finished, 0, ""},
        {"exit with a code", "exit(3) print('never')", Kind::Exited, 3, ""},
        {"exit inside a pcall still ends the script", "pcall(exit, 4) exit(5)", Kind::Exited, 4, ""},
        {"a runtime error", "\n\nerror('no prompt')", Kind::Failed, 1, "test.lua:3: no prompt"},
        {"a syntax error", "\nlocal = 1", Kind::Failed, 1, "test.lua:2:"},
        {"an error object that is not text", "error({})", Kind::Failed, 1, "error object is a table value"},
        {"a bad argument to the API", "\nexpect(42)", Kind::Failed, 1, "test.lua:2:"},
        {"a malformed pattern", "\n\nexpect('%', 0)", Kind::Failed, 1, "test.lua:3: malformed pattern"},
        {"an unknown setting", "settings{speed=9600}", Kind::Failed, 1, "unknown field speed"},
        {"an exit status out of range", "exit(256)", Kind::Failed, 1, "not a status"},
        {"a time-out out of range", "expect('x', -1)", Kind::Failed, 1, "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const ScriptRun run = RunScript(c.script);
        EXPECT_EQ(run.outcome.kind, c.kind);
        EXPECT_EQ(run.outcome.exitStatus, c.status);
        // An empty expected text is part of any message, so the finished and exited rows leave the
        // message unchecked.
        EXPECT_THAT(run.outcome.message, HasSubstr(c.message));
    }
}

TEST(ScriptEngine, ALineThatRefusesACallFailsTheScriptAtItsLine) {
    RecordingLine line;
    line.refuseSend = true;
    ScriptEngine engine(line);
    const ScriptOutcome outcome = engine.Run("\nsend('x')", "test.lua");
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(outcome.message, "test.lua:2: the port is closed");
}

TEST(ScriptEngine, TheSandboxRefusesEveryWayOut) {
    struct Case {
        const char* title;
        const char* script;
        const char* message;
    };
    // The expected text tells how each way is closed. "global 'io'" means the whole library is
    // absent, while "field 'execute'" means that os is there without that function. A refused load
    // returns nil and a message instead of raising, so those rows pass the message to error. The
    // last two rows run into the memory limit.
    const Case cases[] = {
        {"a process through os.execute", "os.execute('touch /tmp/pelmora-escape')", "field 'execute'"},
        {"a process through io.popen", "io.popen('id')", "global 'io'"},
        {"a file through io.open", "io.open('/etc/passwd')", "global 'io'"},
        {"a file through loadfile", "loadfile('/etc/passwd')", "global 'loadfile'"},
        {"a file through dofile", "dofile('/etc/passwd')", "global 'dofile'"},
        {"a C module through require", "require('socket')", "global 'require'"},
        {"the environment through os.getenv", "os.getenv('HOME')", "field 'getenv'"},
        {"precompiled code through load", "local f, e = load(string.dump(function() end)) error(e)",
         "attempt to load a binary chunk"},
        {"precompiled code through load with mode b",
         "local f, e = load(string.dump(function() end), 'x', 'b') error(e)",
         "attempt to load a binary chunk"},
        {"1 GiB through string.rep", "local s = string.rep('x', 1 << 30)", "out of memory"},
        {"a table without end", "local t = {} for i = 1, 1e9 do t[i] = i end", "out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const ScriptRun run = RunScript(c.script);
        EXPECT_EQ(run.outcome.kind, Kind::Failed);
        EXPECT_THAT(run.outcome.message, HasSubstr(c.message));
    }
    // What stays works: text code through load, with or without an environment.
    const ScriptRun allowed = RunScript("assert(load('return 1 + 1')() == 2) "
                                        "assert(load('return x', 'c', 't', {x = 5})() == 5) exit(9)");
    // Status 9 is reached only when both asserts held, since a failed assert ends the script with
    // status 1.
    EXPECT_EQ(allowed.outcome.exitStatus, 9) << allowed.outcome.message;
}

TEST(ScriptEngine, StopEndsARunawayOrWaitingScript) {
    // Apart from the first, these scripts use pcall, which would swallow an ordinary error and let
    // the loop go on. They are stopped in plain code, in a coroutine, while expect waits and
    // around a sleep.
    const char* const scripts[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "local c = coroutine.wrap(function() while 1 do pcall(coroutine.yield) end end) while 1 do c() end",
        "while true do pcall(expect, 'never', 100000) end",
        "pcall(sleep, 100000) while true do end",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        RecordingLine line;
        ScriptEngine engine(line);
        std::thread stopper([&] {
            // The pause gives the script time to get into its loop or its wait before the stop
            // comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            engine.Stop();
        });
        const ScriptOutcome outcome = engine.Run(script, "runaway.lua");
        stopper.join();
        EXPECT_EQ(outcome.kind, Kind::Stopped);
        EXPECT_EQ(outcome.exitStatus, 1);
        EXPECT_THAT(outcome.message, HasSubstr("runaway.lua:1: stopped"));
    }
}

TEST(ScriptEngine, TheInstructionLimitEndsARunawayScript) {
    ScriptLimits limits;
    limits.instructions = 1'000'000;
    // Each protected call is tiny, so the limit is met only if instructions add up over the whole
    // run. Unlike Stop, running out counts as Failed.
    const ScriptRun run = RunScript("\nwhile true do pcall(function() end) end", {}, limits);
    EXPECT_EQ(run.outcome.kind, Kind::Failed);
    EXPECT_THAT(run.outcome.message, HasSubstr("test.lua:2: stopped after 1000000 instructions"));
}

} // namespace
