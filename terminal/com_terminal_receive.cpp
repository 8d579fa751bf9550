// The receiving side: received blocks through the model onto the screen, the commands performed as
// if received, and the answers to the device, sent without waiting.
#include "terminal/com_terminal_private.h"

#include <QTimerEvent>
#include <algorithm>

namespace {
// How often answers still on their way are looked at.
constexpr int kAnswerPollMilliseconds = 50;
} // namespace

void TCustomComTerminal::RxBuf(platform::TObject*, const char* Buffer, std::int32_t Count) {
    if (!Buffer || Count <= 0) return;
    if (ReceiveFilter) {
        std::string Block(Buffer, static_cast<std::size_t>(Count));
        ReceiveFilter(Block);
        if (!Block.empty()) StringReceived(Model.ConvertReceived(Block.data(), Block.size()));
        return;
    }
    StringReceived(Model.ConvertReceived(Buffer, static_cast<std::size_t>(Count)));
}

void TCustomComTerminal::StringReceived(std::string Str) {
    DoStrRecieved(Str);
    WriteStr(Str);
}

void TCustomComTerminal::WriteStr(const std::string& Str) {
    Write(Str.data(), static_cast<std::int32_t>(Str.size()));
}

void TCustomComTerminal::Write(const char* Buffer, std::int32_t Count) {
    if (!Buffer || Count <= 0) return;
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    ScrollHistory(-HistoryOffset_); // new data is shown where it lands
    if (Gutter) Model.SetArrivalTime(ArrivalNow());
    Model.Write(Buffer, static_cast<std::size_t>(Count));
}

void TCustomComTerminal::WriteEscCode(TEscapeCode Code, TEscapeParams& List) {
    if (!EscapeCodes()) return;
    UpdateBatch Batch(*this);
    CaretHidden NoCaret(*this);
    Model.PutEscapeCode(Code, &List);
}

void TCustomComTerminal::PutChar(char Ch) {
    UpdateBatch Batch(*this);
    Model.PutChar(Ch);
}

bool TCustomComTerminal::PutEscapeCode(TEscapeCode Code, TEscapeParams* List) {
    UpdateBatch Batch(*this);
    return Model.PutEscapeCode(Code, List);
}

void TCustomComTerminal::AdvanceCaret(TAdvanceCaret Kind) {
    UpdateBatch Batch(*this);
    Model.AdvanceCaret(Kind);
}

void TCustomComTerminal::MoveCaret(int X, int Y) {
    UpdateBatch Batch(*this);
    Model.MoveCaret(X, Y);
}

void TCustomComTerminal::RestoreCaretPos() {
    UpdateBatch Batch(*this);
    Model.RestoreCaretPos();
}

void TCustomComTerminal::ClearScreen() {
    UpdateBatch Batch(*this);
    Model.ClearScreen();
}

void TCustomComTerminal::SetAttributes(const TEscapeParams& List) {
    Model.SetAttributes(List);
}

void TCustomComTerminal::SetMode(const TEscapeParams& List, bool Value) {
    UpdateBatch Batch(*this);
    Model.SetMode(List, Value);
}

void TCustomComTerminal::PerformTest(char Ch) {
    UpdateBatch Batch(*this);
    Model.PerformTest(Ch);
}

void TCustomComTerminal::SendCodeNoEcho(TEscapeCode Code, TEscapeParams* List) {
    Model.SendCodeNoEcho(Code, List);
}

// --- Answers

void TCustomComTerminal::Answer(const std::string& Bytes) {
    if (Bytes.empty() || !Connected()) return;
    ReapAnswers();
    if (PendingAnswers.size() >= kMaxPendingAnswers) {
        ++DroppedAnswerCount;
        return;
    }
    PAsync Async = nullptr;
    InitAsync(Async);
    try {
        Port->WriteStrAsync(Bytes, Async);
    } catch (const EComPort&) {
        // The receive path goes on: an answer the line refuses is one the device does not get.
        DoneAsync(Async);
        ++DroppedAnswerCount;
        return;
    }
    PendingAnswers.push_back(Async);
    if (!AnswerTimer.isActive()) AnswerTimer.start(kAnswerPollMilliseconds, this);
}

void TCustomComTerminal::ReapAnswers() {
    const auto Finished = [this](PAsync& Async) {
        bool Ended = true;
        if (Port && Port->Connected()) {
            try {
                Ended = Port->IsAsyncCompleted(Async);
                // Tells the links of the written block, as a blocking write would have.
                if (Ended) Port->WaitForAsync(Async);
            } catch (const EComPort&) {
                ++DroppedAnswerCount; // timed out or failed on the line
            }
        }
        // Without an open port the close has ended the write already.
        if (Ended) DoneAsync(Async);
        return Ended;
    };
    std::erase_if(PendingAnswers, Finished);
    if (PendingAnswers.empty()) AnswerTimer.stop();
}

void TCustomComTerminal::AbandonAnswers() {
    if (PendingAnswers.empty()) return;
    if (Port && Port->Connected()) {
        try {
            // No other write of this GUI thread is running now, so only ours are ended.
            Port->AbortAllAsync();
        } catch (const EComPort&) {
        }
        for (PAsync& Async : PendingAnswers) {
            try {
                Port->WaitForAsync(Async);
            } catch (const EComPort&) {
                ++DroppedAnswerCount;
            }
        }
    }
    for (PAsync& Async : PendingAnswers)
        DoneAsync(Async);
    PendingAnswers.clear();
    AnswerTimer.stop();
}
