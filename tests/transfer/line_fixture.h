#pragma once
// A transfer over a real line through the whole engine: Pelmora's port on one end of a relayed pty
// line, an lrzsz program (or another session) on the other, each with a folder of its own. The test
// thread is the UI thread and pumps until the transfer is done.

#include "serial/com_port.h"
#include "tests/serial/event_fixture.h"
#include "tests/support/line_relay.h"
#include "tests/support/peer_process.h"
#include "tests/support/temporary_folder.h"
#include "transfer/port_transfer.h"
#include "transfer/session.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Random bytes, the same for a given seed.
inline std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

inline std::string EveryByteValue(size_t repeats) {
    std::string bytes;
    for (size_t r = 0; r < repeats; ++r)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<char>(value));
    return bytes;
}

struct TestFile {
    std::string name;
    std::string content;
};

class TransferLineTest : public UiPumpTest {
  protected:
    explicit TransferLineTest(testsupport::LineFaults faults = {}) : relay(faults) {}

    void SetUp() override {
        UiPumpTest::SetUp();
        link.OnRxBuf = [this](platform::TObject*, const char* bytes, int32_t count) {
            heard.append(bytes, static_cast<size_t>(count));
            if (transfer) transfer->Received(bytes, static_cast<size_t>(count));
        };
        port.RegisterLink(&link);
        OpenPort(relay.First().slavePath());
    }
    void TearDown() override {
        transfer.reset();
        port.Close();
        port.UnRegisterLink(&link);
        UiPumpTest::TearDown();
    }

    void OpenPort(const std::string& name) {
        port.Close();
        port.SetPort(name);
        port.SetBaudRate(br115200);
        port.Open();
    }

    // Starts lrzsz's `program` with args at the theirs end, in the theirs folder.
    std::unique_ptr<testsupport::PeerProcess> Peer(std::vector<std::string> argv) {
        return std::make_unique<testsupport::PeerProcess>(argv, relay.Second().slavePath(),
                                                          theirs.Path().string());
    }

    // Runs a session to its end (or cancels it after the guard); returns how it ended.
    transfer::Outcome Run(std::unique_ptr<transfer::Session> session,
                          std::chrono::seconds guard = std::chrono::seconds(60)) {
        transfer = std::make_unique<transfer::PortTransfer>(port, std::move(session));
        transfer->Start();
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (!transfer->Done()) {
            platform::CheckSynchronize();
            transfer->Poll();
            if (std::chrono::steady_clock::now() > deadline) {
                transfer->Cancel();
                ADD_FAILURE() << "the transfer did not end within the guard; heard last: "
                              << testing::PrintToString(
                                     heard.substr(heard.size() - std::min<size_t>(heard.size(), 64)))
                              << " relayed " << relay.FromFirst() << " and " << relay.FromSecond()
                              << " bytes";
                break;
            }
            if (!transfer->Busy()) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return transfer->State().State();
    }

    void WriteFiles(const TemporaryFolder& folder, const std::vector<TestFile>& files) {
        for (const TestFile& file : files)
            WriteWholeFile(folder.File(file.name), file.content);
    }

    // Every file arrived in `folder` with its content; XMODEM pads: then only the sent length counts
    // and the rest must be padding.
    void ExpectFiles(const TemporaryFolder& folder, const std::vector<TestFile>& files, bool padded = false) {
        for (const TestFile& file : files) {
            const std::string path = folder.File(file.name);
            ASSERT_TRUE(std::filesystem::exists(path)) << file.name << " did not arrive";
            std::string got = ReadWholeFile(path);
            if (padded && got.size() >= file.content.size()) {
                EXPECT_EQ(got.find_first_not_of('\x1a', file.content.size()), std::string::npos) << file.name;
                got.resize(file.content.size());
            }
            EXPECT_EQ(got.size(), file.content.size()) << file.name;
            EXPECT_TRUE(got == file.content) << file.name << " differs";
        }
    }

    testsupport::LineRelay relay;
    TemporaryFolder ours;   // Pelmora's side
    TemporaryFolder theirs; // lrzsz's side
    TComLink link;          // outlives the port
    TComPort port;
    std::unique_ptr<transfer::PortTransfer> transfer;
    std::string heard; // everything the port received, for a failure's message
};
