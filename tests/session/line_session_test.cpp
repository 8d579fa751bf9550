// Scripts on a port over a real pty whose far end a thread drives: a login, the opening script once
// or at every opening, a stop, a closed port, a file that is not there.
#include "session/line_session.h"
#include "tests/serial/event_fixture.h"
#include "tests/support/pty_pair.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace {

using automation::ScriptOutcome;
using testing::HasSubstr;

// Fixture of a session on a port at the slave side of the pty. The three handlers only append to
// vectors, so a test pumps the UI loop until a vector has grown and then looks at it.
class LineSessionTest : public UiPumpTest {
  protected:
    void SetUp() override {
        UiPumpTest::SetUp();
        port.SetPort(pty.slavePath());
        session = std::make_unique<LineSession>(
            port, LineSessionHandlers{[this](const std::string& text) { logged.push_back(text); },
                                      [this](const std::string& text) { printed.push_back(text); },
                                      [this](const std::string&, const ScriptOutcome& outcome) {
                                          outcomes.push_back(outcome);
                                      }});
    }
    // The session goes first because it works on the port and its handlers capture this fixture.
    // Removing the script file is harmless in a test that wrote none: remove just returns false.
    void TearDown() override {
        session.reset();
        port.Close();
        std::filesystem::remove(scriptPath);
        UiPumpTest::TearDown();
    }

    const std::string& Script(const std::string& source) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is handed out. Each call overwrites the same file.
        std::ofstream(scriptPath) << source;
        return scriptPath;
    }
    // Pumps until the far end has read `count` bytes of what the script sends.
    void PumpUntilFarEndRead(std::size_t count) {
        std::atomic<bool> read{false};
        // The read runs on its own thread so that this one can go on pumping while the far end
        // waits for bytes.
        std::thread farEnd([&] {
            pty.ReadMaster(count);
            read = true;
        });
        // EXPECT rather than ASSERT, so that a time-out still reaches the join; destroying a
        // joinable thread would end the process.
        EXPECT_TRUE(PumpUntil([&] { return read.load(); }));
        farEnd.join();
    }
    // Pumps until `count` scripts have ended.
    void WaitForEnds(std::size_t count) {
        ASSERT_TRUE(PumpUntil([&] { return outcomes.size() >= count; })) << "the script did not end";
    }

    testsupport::PtyPair pty;
    TComPort port;
    std::unique_ptr<LineSession> session;
    std::vector<std::string> logged, printed;
    std::vector<ScriptOutcome> outcomes;
    // The process id in the name keeps test processes running side by side off each other's
    // script.
    const std::string scriptPath =
        (std::filesystem::temp_directory_path() / ("pelmora-session-" + std::to_string(::getpid()) + ".lua"))
            .string();
};

TEST_F(LineSessionTest, ALoginScriptAnswersEachPromptOfTheFarEnd) {
    // The script speaks first: what the far end wrote before the port opened is purged by the opening.
    session->SetOpeningScript(Script(R"(
        send('\r')
        expect('login:', 5000) send('root\r')
        expect('Password:', 5000) send('secret\r')
        local which, before = expect({'# ', 'incorrect'}, 5000)
        log('logged in after', #before, 'bytes')
        exit(which == 1 and 7 or 8))"),
                              false);
    std::string heard;
    // The reads of 1, 5 and 7 bytes match "\r", "root\r" and "secret\r", so each prompt is written
    // only after the answer before it has come. Only this thread touches heard until the join.
    std::thread farEnd([&] {
        heard += pty.ReadMaster(1);
        pty.WriteMaster("\r\nboard 1.0\r\nlogin: ");
        heard += pty.ReadMaster(5);
        pty.WriteMaster("\r\nPassword: ");
        heard += pty.ReadMaster(7);
        pty.WriteMaster("\r\nWelcome\r\n# ");
    });
    port.Open();
    WaitForEnds(1);
    farEnd.join();
    // A time-out in WaitForEnds returns from that helper only, so the size is checked here before
    // outcomes[0] is read.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(heard, "\rroot\rsecret\r");
    // '# ' is the first pattern, so which is 1 and the script exits with 7; a match of 'incorrect'
    // would give 8.
    EXPECT_EQ(outcomes[0].exitStatus, 7) << outcomes[0].message;
    // The 12 bytes are what lay between "Password:" and "# ": one space, "\r\n" (2), "Welcome" (7)
    // and "\r\n" (2).
    EXPECT_THAT(logged, testing::ElementsAre("logged in after 12 bytes"));
}

TEST_F(LineSessionTest, TheOpeningScriptRunsOnceOrAtEveryOpening) {
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "at every opening" : "once");
        outcomes.clear();
        session->SetOpeningScript(Script("send('hello')"), again);
        for (int opening = 0; opening < 2; ++opening) {
            port.Open();
            // With again false the second opening must start nothing, so there is no end to wait
            // for; the checks after the loop show that no bytes and no second outcome came.
            if (opening == 0 || again) {
                WaitForEnds(opening + 1);
                EXPECT_EQ(pty.ReadMaster(5), "hello");
            }
            port.Close();
        }
        EXPECT_TRUE(pty.DrainMaster().empty());
        EXPECT_EQ(outcomes.size(), again ? 2u : 1u);
        // The next pass gets a session of its own. Its log and print handlers stay empty because
        // this script uses neither.
        session = std::make_unique<LineSession>(
            port, LineSessionHandlers{{}, {}, [this](auto&, auto& outcome) { outcomes.push_back(outcome); }});
    }
}

TEST_F(LineSessionTest, StopScriptEndsAScriptBusyWithTheLine) {
    port.Open();
    session->RunScript(Script("while true do send('x') modem() end"));
    // The script never ends by itself; 100 bytes at the far end show that it is in its loop before
    // it is stopped.
    PumpUntilFarEndRead(100);
    session->StopScript();
    WaitForEnds(1);
    EXPECT_EQ(outcomes[0].kind, ScriptOutcome::Kind::Stopped);
    EXPECT_FALSE(session->ScriptRunning());
    // A session destroyed while its script waits on the line does not hang either.
    session->RunScript(Script("while true do send('y') end"));
    PumpUntilFarEndRead(10);
    // Nobody reads the far end any more while the script keeps sending. The reset in TearDown then
    // finds an empty pointer and does nothing.
    session.reset();
}

TEST_F(LineSessionTest, ScriptFailuresNameTheFileAndLine) {
    struct Case {
        const char* title;
        bool open;
        const char* script; // null: no such file
        const char* message;
    };
    const Case cases[] = {
        {"a send on a closed port", false, "\nsend('x')", ".lua:2: the port is not open"},
        {"a bad setting", true, "settings{parity='maybe'}",
         ".lua:1: parity is one of none odd even mark space, not maybe"},
        {"a script file that is not there", true, nullptr, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        outcomes.clear();
        if (c.open) port.Open();
        session->RunScript(c.script ? Script(c.script) : "/nonexistent/pelmora.lua");
        WaitForEnds(1);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].kind, ScriptOutcome::Kind::Failed);
        EXPECT_EQ(outcomes[0].exitStatus, 1);
        // Only a part of the message is compared, since the script's path differs from one process
        // to the next.
        EXPECT_THAT(outcomes[0].message, HasSubstr(c.message));
        port.Close();
    }
}

TEST_F(LineSessionTest, SettingsFromAScriptReachThePort) {
    port.Open();
    session->RunScript(Script("settings{baud=115200, databits=7, parity='even', stopbits='2'}"));
    WaitForEnds(1);
    EXPECT_EQ(outcomes[0].kind, ScriptOutcome::Kind::Finished) << outcomes[0].message;
    // The values are read back from the port itself, so a script that finished without applying
    // its settings would fail here.
    EXPECT_EQ(port.BaudRate(), br115200);
    EXPECT_EQ(port.DataBits(), dbSeven);
    EXPECT_EQ(port.Parity().Bits(), prEven);
    EXPECT_EQ(port.StopBits(), sbTwoStopBits);
}

} // namespace
