// Operation records, overlapped reads and writes with their waits, and the blocking forms.
#include "serial/com_async.h"

#include "serial/com_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

void InitAsync(PAsync& async) {
    async = new TAsync;
}

void DoneAsync(PAsync& async) {
    delete async;
    async = nullptr;
}

namespace {

TAsync& RecordOf(PAsync async) {
    if (!async) throw EComPort(ComErrorCode::NoAsyncRecord);
    return *async;
}

int32_t FailureCode(const TAsync& record) {
    return record.Kind == okWrite ? ComErrorCode::WriteFailed : ComErrorCode::ReadFailed;
}

// A start of one of the blocking forms, waited for on a private record that goes in every case.
template <typename Start> int32_t StartAndWait(TCustomComPort& port, Start&& start) {
    PAsync async = nullptr;
    InitAsync(async);
    try {
        start(async);
        const int32_t result = port.WaitForAsync(async);
        DoneAsync(async);
        return result;
    } catch (...) {
        // A start that failed left nothing running on the record, and a wait that raised has ended.
        DoneAsync(async);
        throw;
    }
}

} // namespace

int32_t TCustomComPort::WriteAsync(const void* buffer, int32_t count, PAsync& async) {
    TAsync& record = RecordOf(async);
    record.Kind = okWrite;
    record.ReleaseTicket();
    record.Ticket.reset();
    record.Data.reset();
    record.Size = 0;
    // A negative count or a missing buffer would make the device read memory it was not given.
    if (count < 0 || (count > 0 && !buffer)) throw EComPort(ComErrorCode::WriteFailed, EINVAL);
    if (count > 0) {
        record.Data = std::make_shared_for_overwrite<char[]>(static_cast<size_t>(count));
        std::memcpy(record.Data.get(), buffer, static_cast<size_t>(count));
        record.Size = count;
        record.Ticket = std::make_shared<TWriteTicket>();
        record.Ticket->Data = record.Data;
        record.Ticket->Size = count;
        record.Ticket->Transfer = &record.Overlapped;
    }
    // The device sends from the record's copy, not from the caller's buffer: a caller may then let its
    // buffer (a temporary text, say) go as soon as the start returns.
    uint32_t written = 0;
    record.Session = OpenSession();
    const void* source = record.Data ? record.Data.get() : buffer;
    int result = 0;
    const auto start = [&] {
        result = Device().WriteFile(source, static_cast<uint32_t>(count), &written, record.Overlapped);
        return result == 0 || result == platform::kIoPending;
    };
    if (record.Ticket)
        writeOrder_.Start(record.Ticket, start);
    else
        start();
    if (result != 0 && result != platform::kIoPending) throw EComPort(ComErrorCode::WriteFailed, result);
    SendSignalToLink(leTx, true);
    return static_cast<int32_t>(written);
}

int32_t TCustomComPort::WriteStrAsync(const std::string& text, PAsync& async) {
    if (text.empty()) return 0;
    return WriteAsync(text.data(), static_cast<int32_t>(text.size()), async);
}

int32_t TCustomComPort::ReadAsync(void* buffer, int32_t count, PAsync& async) {
    TAsync& record = RecordOf(async);
    record.Kind = okRead;
    if (count < 0 || (count > 0 && !buffer)) throw EComPort(ComErrorCode::ReadFailed, EINVAL);
    uint32_t read = 0;
    record.Session = OpenSession();
    const int result = Device().ReadFile(buffer, static_cast<uint32_t>(count), &read, record.Overlapped);
    if (result != 0 && result != platform::kIoPending) throw EComPort(ComErrorCode::ReadFailed, result);
    return static_cast<int32_t>(read);
}

int32_t TCustomComPort::ReadStrAsync(std::string& text, int32_t count, PAsync& async) {
    if (count <= 0) {
        text.clear();
        return 0;
    }
    text.assign(static_cast<size_t>(count), '\0');
    return ReadAsync(text.data(), count, async);
}

int32_t TCustomComPort::WaitForAsync(PAsync& async) {
    TAsync& record = RecordOf(async);
    uint32_t transferred = 0;
    if (!record.Event.Wait(platform::kInfinite)) throw EComPort(FailureCode(record), EINVAL);
    if (record.Session != OpenSession()) return EndedByClose(record);
    const int error = Device().GetOverlappedResult(record.Overlapped, transferred, false);
    // The blocks as they were given to the writes, whatever count the device reports, in the order
    // they went to the line: a write started earlier and not yet waited for comes first.
    if (record.Kind == okWrite && record.Ticket)
        for (const TWriteOrder::TBlock& block : writeOrder_.Ended(*record.Ticket, error == 0))
            TxNotifyLink(block.Data.get(), block.Size);
    if (error) throw EComPort(FailureCode(record), error);
    if (record.Kind == okRead && QueuedInputCount() == 0) SendSignalToLink(leRx, false);
    return static_cast<int32_t>(transferred);
}

// The port was closed since the start, whose abort ended the transfer (or it had ended before): the
// device is gone, so the record's own result is all there is. Whoever closed the port meant it: no
// error. A write that got through is still told to the links.
int32_t TCustomComPort::EndedByClose(TAsync& record) {
    const int32_t transferred = static_cast<int32_t>(record.Overlapped.transferred.load());
    if (record.Kind == okWrite && record.Ticket && record.Overlapped.error.load() == 0 &&
        writeOrder_.TakeUntold(*record.Ticket))
        TxNotifyLink(record.Data.get(), record.Size);
    return transferred;
}

bool TCustomComPort::IsAsyncCompleted(PAsync async) {
    TAsync& record = RecordOf(async);
    uint32_t transferred = 0;
    const int result = Device().GetOverlappedResult(record.Overlapped, transferred, false);
    if (result == 0) return true;
    if (result == platform::kIoPending || result == platform::kIoIncomplete) return false;
    throw EComPort(ComErrorCode::AsyncStatusFailed, result);
}

int32_t TCustomComPort::Write(const void* buffer, int32_t count) {
    return StartAndWait(*this, [&](PAsync& async) { WriteAsync(buffer, count, async); });
}

int32_t TCustomComPort::WriteStr(const std::string& text) {
    // An empty text starts nothing, and so has nothing to wait for.
    if (text.empty()) return 0;
    return StartAndWait(*this, [&](PAsync& async) { WriteStrAsync(text, async); });
}

int32_t TCustomComPort::Read(void* buffer, int32_t count) {
    return StartAndWait(*this, [&](PAsync& async) { ReadAsync(buffer, count, async); });
}

int32_t TCustomComPort::ReadStr(std::string& text, int32_t count) {
    if (count <= 0) {
        text.clear();
        return 0;
    }
    const int32_t got = StartAndWait(*this, [&](PAsync& async) { ReadStrAsync(text, count, async); });
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return got;
}
