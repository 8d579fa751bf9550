// Each protocol's sender against its receiver in memory, on a clock the test moves: clean lines,
// lines that damage, drop and repeat bytes (a correct file or a clear failure, never a wrong file),
// ZMODEM resuming a cut file, and receivers fed garbage ending in bounded time.
#include "tests/transfer/memory_sink.h"
#include "transfer/send_files.h"
#include "transfer/xmodem_receiver.h"
#include "transfer/xmodem_sender.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_sender.h"

#include <gtest/gtest.h>
#include <random>

using namespace transfer;

namespace {

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform and a
// failing run can be repeated.
std::string Random(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Xmodem and Xmodem1K differ only at the sender; MakeReceiver builds the same receiver for both.
enum class Protocol { Xmodem, Xmodem1K, Ymodem, Zmodem };

struct Faults {
    double rate = 0; // per byte, split evenly between corrupt, drop and repeat
    uint32_t seed = 1;
    size_t cutAfter = SIZE_MAX; // sender-to-receiver bytes after which the line goes dead
};

// Open makes new file objects on each call, so one list can feed several senders, as the resume
// test does, and still serve as the expected content afterwards.
struct Files {
    std::vector<std::pair<std::string, std::string>> list;
    std::vector<std::unique_ptr<SendFile>> Open() const {
        std::vector<std::unique_ptr<SendFile>> files;
        for (const auto& [name, content] : list)
            files.push_back(std::make_unique<MemorySendFile>(name, content));
        return files;
    }
};

// The outcomes have no value until Exchange fills them in. carried is counted before damage and
// leaves out what is thrown away after the cut.
struct Result {
    Outcome sender;
    Outcome receiver;
    size_t carried = 0; // bytes the sender put on the line
};

// Runs both ends on one moved clock until both have ended (or the step guard ran out).
Result Exchange(Session& sender, Session& receiver, const Faults& faults = {}) {
    // One generator serves both directions, so the seed together with the order of traffic decides
    // every fault.
    std::mt19937 random(faults.seed);
    std::uniform_real_distribution<double> chance(0, 1);
    auto damage = [&](std::string bytes) {
        if (faults.rate == 0) return bytes;
        std::string out;
        for (char c : bytes) {
            // A single roll settles the byte's fate. At a rate of 0.0005, a roll below about
            // 0.000167 corrupts it, below 0.000333 drops it (the empty branch), below 0.0005
            // doubles it, and anything higher lets it through.
            const double roll = chance(random);
            if (roll < faults.rate / 3) {
                // The mask lies between 1 and 255 and is never 0, so a corrupted byte always
                // differs from the original.
                out.push_back(static_cast<char>(c ^ (1 + random() % 255)));
            } else if (roll < faults.rate * 2 / 3) {
            } else if (roll < faults.rate) {
                out += std::string(2, c);
            } else {
                out.push_back(c);
            }
        }
        return out;
    };
    Instant now{};
    receiver.Start(now);
    sender.Start(now);
    Result result;
    // If the step guard ends the loop, an end that is still going reports Running, which the tests
    // treat as a failure.
    for (int step = 0; step < 2'000'000 && (sender.Running() || receiver.Running()); ++step) {
        // A streaming sender is asked for more only when its last piece has been taken, so the
        // receiver's answers can reach it between pieces.
        if (sender.Running() && !sender.HasOutput() && sender.Streaming()) sender.Pump(now);
        // Both outputs are taken before either is delivered, so an answer to this step's bytes
        // travels in the next step at the earliest.
        std::string forth = sender.TakeOutput();
        std::string back = receiver.TakeOutput();
        // Judged before the cut empties forth: a sender still talking into the dead line counts as
        // activity and holds the clock still.
        const bool quiet = forth.empty() && back.empty();
        // The total is compared before this piece is added, so the piece that crosses the limit
        // still arrives whole. Only this direction goes dead; answers keep flowing back.
        if (result.carried >= faults.cutAfter) forth.clear();
        result.carried += forth.size();
        if (!forth.empty()) receiver.Receive(damage(forth), now);
        if (!back.empty()) sender.Receive(damage(back), now);
        // Time moves only when neither end had anything to say. A busy line therefore takes no
        // time at all, while a wait of ten seconds passes in 100 quiet steps.
        if (quiet) {
            now += std::chrono::milliseconds(100);
            sender.Tick(now);
            receiver.Tick(now);
        }
    }
    result.sender = sender.State();
    result.receiver = receiver.State();
    return result;
}

// For XmodemSender the first flag means a batch with names (YMODEM) and the second means large
// blocks.
std::unique_ptr<Session> MakeSender(Protocol protocol, const Files& files) {
    switch (protocol) {
    case Protocol::Xmodem:
        return std::make_unique<XmodemSender>(false, false, files.Open());
    case Protocol::Xmodem1K:
        return std::make_unique<XmodemSender>(false, true, files.Open());
    case Protocol::Ymodem:
        return std::make_unique<XmodemSender>(true, true, files.Open());
    case Protocol::Zmodem:
        return std::make_unique<ZmodemSender>(files.Open());
    }
    return nullptr;
}

std::unique_ptr<Session> MakeReceiver(Protocol protocol, ReceiveSink& sink) {
    switch (protocol) {
    case Protocol::Xmodem:
    case Protocol::Xmodem1K:
        // XMODEM sends no name, so the receiver is given one. It must match the name in FilesFor,
        // because ExpectCorrect looks the file up by it.
        return std::make_unique<XmodemReceiver>(false, sink, "only");
    case Protocol::Ymodem:
        return std::make_unique<XmodemReceiver>(true, sink, "");
    case Protocol::Zmodem:
        return std::make_unique<ZmodemReceiver>(sink);
    }
    return nullptr;
}

// True for the protocols that carry names and lengths; the other two move a single nameless file
// and pad its end.
bool Batch(Protocol protocol) {
    return protocol == Protocol::Ymodem || protocol == Protocol::Zmodem;
}

// The empty file in the middle makes a batch pass from one file to the next without any data. The
// last file is never empty, even for size 0 (0 / 3 + 1 = 1), and its different seed would reveal
// contents stored under the wrong name.
Files FilesFor(Protocol protocol, size_t size, uint32_t seed) {
    if (!Batch(protocol)) return Files{{{"only", Random(size, seed)}}};
    return Files{{{"a", Random(size, seed)}, {"empty", ""}, {"b", Random(size / 3 + 1, seed + 1)}}};
}

// What a receiver committed equals what was sent (XMODEM: but for the padding of its last block).
void ExpectCorrect(Protocol protocol, const Files& files, const MemorySink& sink, const std::string& title) {
    for (const auto& [name, content] : files.list) {
        auto found = sink.committed.find(name);
        if (found == sink.committed.end()) {
            ADD_FAILURE() << title << ": " << name << " missing";
            continue;
        }
        std::string got = found->second;
        if (!Batch(protocol) && got.size() >= content.size()) {
            // Everything past the sent length must be the padding byte 0x1A. If 129 bytes arrive
            // as 256, the 127 bytes from offset 129 on are checked and then cut off. A file that
            // came out too short skips this branch and fails the comparison below.
            EXPECT_EQ(got.find_first_not_of('\x1a', content.size()), std::string::npos) << title;
            got.resize(content.size());
        }
        // Compared inside EXPECT_TRUE so that a mismatch does not print kilobytes of binary data.
        EXPECT_TRUE(got == content) << title << ": " << name << " differs";
    }
}

const char* Title(Protocol protocol) {
    switch (protocol) {
    case Protocol::Xmodem:
        return "XMODEM";
    case Protocol::Xmodem1K:
        return "XMODEM-1K";
    case Protocol::Ymodem:
        return "YMODEM";
    case Protocol::Zmodem:
        return "ZMODEM";
    }
    return "";
}

constexpr Protocol kProtocols[] = {Protocol::Xmodem, Protocol::Xmodem1K, Protocol::Ymodem, Protocol::Zmodem};

TEST(Protocols, CleanLineCarriesEveryFileExactly) {
    for (Protocol protocol : kProtocols) {
        // The sizes straddle one small and one large block. 70000 bytes make 547 blocks of 128, so
        // XMODEM's one-byte block number wraps around twice.
        for (size_t size :
             {size_t{0}, size_t{1}, size_t{127}, size_t{129}, size_t{1023}, size_t{1025}, size_t{70000}}) {
            const std::string title = std::string(Title(protocol)) + " size " + std::to_string(size);
            const Files files = FilesFor(protocol, size, static_cast<uint32_t>(size));
            MemorySink sink;
            auto sender = MakeSender(protocol, files);
            auto receiver = MakeReceiver(protocol, sink);
            const Result result = Exchange(*sender, *receiver);
            EXPECT_EQ(result.sender, Outcome::Succeeded) << title << ": " << sender->Message();
            EXPECT_EQ(result.receiver, Outcome::Succeeded) << title << ": " << receiver->Message();
            ExpectCorrect(protocol, files, sink, title);
        }
    }
}

TEST(Protocols, DamagedLineGivesTheRightFileOrAClearFailureNeverAWrongFile) {
    for (Protocol protocol : kProtocols) {
        int succeeded = 0;
        constexpr int kRuns = 12;
        for (uint32_t seed = 1; seed <= kRuns; ++seed) {
            const std::string title = std::string(Title(protocol)) + " seed " + std::to_string(seed);
            const Files files = FilesFor(protocol, 20000, seed);
            MemorySink sink;
            auto sender = MakeSender(protocol, files);
            auto receiver = MakeReceiver(protocol, sink);
            // At this rate a file of 20000 bytes is hit about ten times, so runs have to rely on
            // retries. The seed picks both the contents and the damage, so the title of a failure
            // is enough to repeat it.
            const Result result = Exchange(*sender, *receiver, Faults{0.0005, seed});
            // The receiver alone decides whether the run counts: if the last acknowledgement is
            // lost, the sender may fail although every file arrived.
            if (result.receiver == Outcome::Succeeded) {
                ++succeeded;
                ExpectCorrect(protocol, files, sink, title);
            } else {
                EXPECT_FALSE(receiver->Message().empty()) << title;
                // Whatever was committed before the failure is whole.
                for (const auto& [name, content] : sink.committed) {
                    for (const auto& [sentName, sent] : files.list) {
                        // Files from plain XMODEM are left out here, because their padding would
                        // make an exact comparison fail.
                        if (sentName == name && Batch(protocol)) {
                            EXPECT_TRUE(content == sent) << title << name;
                        }
                    }
                }
            }
            // Either end may fail, but neither may hang: Running would mean the step guard ran
            // out.
            EXPECT_NE(result.sender, Outcome::Running) << title;
            EXPECT_NE(result.receiver, Outcome::Running) << title;
        }
        // Retries must mend most of such damage.
        EXPECT_GE(succeeded, kRuns / 2) << Title(protocol);
    }
}

TEST(Protocols, ZmodemResumesACutFileAfterCheckingItsStart) {
    const Files files{{{"big", Random(200000, 9)}}};
    MemorySink sink;
    {
        auto sender = MakeSender(Protocol::Zmodem, files);
        auto receiver = MakeReceiver(Protocol::Zmodem, sink);
        Faults cut;
        // The line dies a little past the middle of the 200000 bytes, which leaves a large kept
        // part and plenty still to send.
        cut.cutAfter = 120000;
        const Result result = Exchange(*sender, *receiver, cut);
        EXPECT_EQ(result.receiver, Outcome::Failed);
        ASSERT_EQ(sink.partials.count("big"), 1u);
        EXPECT_GT(sink.partials["big"].size(), 50000u);
        EXPECT_TRUE(sink.committed.empty());
    }
    // A resumed run has only some 80000 bytes left to carry, so staying below 120000 proves that
    // the kept part was not sent again. A fresh start has no upper bound but must carry more than
    // the whole file.
    struct Case {
        const char* title;
        bool spoil; // the kept part no longer matches the sender's file
        size_t mostCarried;
    } cases[] = {{"matching part resumes", false, 120000}, {"changed part starts afresh", true, SIZE_MAX}};
    // Copied out because each case needs its own sink: MemorySink takes a partial file out of its
    // map when the transfer begins.
    const std::string kept = sink.partials["big"];
    for (const Case& c : cases) {
        MemorySink again;
        again.partials["big"] = kept;
        // Flipping one bit leaves the length as it was, so the change can be found only by
        // checking the content.
        if (c.spoil) again.partials["big"][10] ^= 1;
        auto sender = MakeSender(Protocol::Zmodem, files);
        auto receiver = MakeReceiver(Protocol::Zmodem, again);
        const Result result = Exchange(*sender, *receiver);
        EXPECT_EQ(result.receiver, Outcome::Succeeded) << c.title << ": " << receiver->Message();
        ExpectCorrect(Protocol::Zmodem, files, again, c.title);
        EXPECT_LT(result.carried, c.mostCarried) << c.title;
        if (c.spoil) {
            EXPECT_GT(result.carried, 200000u) << c.title;
        }
    }
}

TEST(Protocols, ReceiverRefusingAFileSkipsItInZmodem) {
    // The refused file stands between two accepted ones, so the batch must carry on after the skip
    // to deliver "last".
    const Files files{{{"keep", "kept"}, {"refused", "no"}, {"last", "also kept"}}};
    MemorySink sink;
    sink.refuse = "refused";
    auto sender = MakeSender(Protocol::Zmodem, files);
    auto receiver = MakeReceiver(Protocol::Zmodem, sink);
    const Result result = Exchange(*sender, *receiver);
    EXPECT_EQ(result.sender, Outcome::Succeeded);
    EXPECT_EQ(sink.committed.size(), 2u);
    EXPECT_EQ(sink.committed["last"], "also kept");
}

TEST(Protocols, GarbageEndsEveryReceiverInBoundedTimeWithoutAFile) {
    for (Protocol protocol : kProtocols) {
        MemorySink sink;
        auto receiver = MakeReceiver(protocol, sink);
        Instant now{};
        receiver->Start(now);
        std::mt19937 random(3);
        int steps = 0;
        for (; receiver->Running() && steps < 100000; ++steps) {
            // Each step brings 1 to 64 bytes of different noise, seeded by the step number so that
            // the run repeats exactly. With 200 ms a step, the limit of 100000 steps allows 20000
            // seconds of simulated time.
            std::string noise = Random(1 + random() % 64, static_cast<uint32_t>(steps));
            receiver->Receive(noise, now);
            (void)receiver->TakeOutput();
            now += std::chrono::milliseconds(200);
            receiver->Tick(now);
        }
        EXPECT_FALSE(receiver->Running()) << Title(protocol);
        // XMODEM names no length: EOT twice is an empty file. The others need checked headers.
        for (const auto& [name, content] : sink.committed) {
            EXPECT_FALSE(Batch(protocol)) << Title(protocol) << " committed " << name;
            EXPECT_EQ(content, "") << Title(protocol);
        }
    }
}

TEST(Protocols, CancelSendsFiveCansAndTheOtherEndStops) {
    for (Protocol protocol : kProtocols) {
        // Large enough that no file can be complete after the few exchanges below, so the cancel
        // falls in the middle of a transfer.
        const Files files = FilesFor(protocol, 400000, 4);
        MemorySink sink;
        auto sender = MakeSender(protocol, files);
        auto receiver = MakeReceiver(protocol, sink);
        Instant now{};
        receiver->Start(now);
        sender->Start(now);
        // Driven by hand because Exchange would run to the end. The clock stands still and Tick is
        // not called, so no time-out can be what stops the sender.
        for (int step = 0; step < 8; ++step) {
            if (sender->Streaming()) sender->Pump(now);
            receiver->Receive(sender->TakeOutput(), now);
            sender->Receive(receiver->TakeOutput(), now);
        }
        receiver->Cancel();
        // The loop's last act was to empty the receiver's output, so this holds only what Cancel
        // produced.
        const std::string abort = receiver->TakeOutput();
        EXPECT_EQ(abort.substr(0, 5), std::string(5, '\x18')) << Title(protocol);
        sender->Receive(abort, now);
        // The end that cancels reports Cancelled; the end that is told reports Failed.
        EXPECT_EQ(sender->State(), Outcome::Failed) << Title(protocol);
        EXPECT_EQ(receiver->State(), Outcome::Cancelled) << Title(protocol);
        EXPECT_TRUE(sink.committed.empty()) << Title(protocol);
    }
}

} // namespace
