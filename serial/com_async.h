#pragma once
// The operation record of an overlapped read or write, and how records are made and released.
//
// Threading: a record is used by one thread at a time. Several records may be in progress on one port
// at once; each is waited for on its own, and never from two threads at the same time.

#include "platform/device/serial_device.h"
#include "platform/runtime/waitable_event.h"
#include "serial/com_write_order.h"

#include <cstdint>
#include <memory>
#include <mutex>

enum TOperationKind : uint8_t { okWrite, okRead };

struct TAsync {
    TAsync() { Overlapped.event = &Event; }
    TAsync(const TAsync&) = delete;
    TAsync& operator=(const TAsync&) = delete;
    ~TAsync() { ReleaseTicket(); }

    // The port's order of writes no longer looks at this record's transfer.
    void ReleaseTicket() {
        if (!Ticket) return;
        std::lock_guard lock(Ticket->Mutex);
        Ticket->Transfer = nullptr;
    }

    platform::Overlapped Overlapped;
    TOperationKind Kind = okWrite;
    // A private copy of the bytes of a write: the device sends from it, and the links are told of it,
    // so the caller's buffer may change or go once the write has started; none for a read.
    std::shared_ptr<char[]> Data;
    int32_t Size = 0;
    // The write's place in the port's order of writes (see TWriteOrder); none for a read.
    std::shared_ptr<TWriteTicket> Ticket;
    // The port's open session the transfer was started in (see TCustomComPort::OpenSession).
    uint32_t Session = 0;
    // Signals completion. It starts signalled: waiting on a record on which nothing was started returns
    // at once with 0 bytes.
    platform::WaitableEvent Event{true, true};
};

using PAsync = TAsync*;

// Creates an idle record.
void InitAsync(PAsync& async);
// Releases the record and its data copy and sets the pointer to null; a null pointer is left alone.
// Releasing a record still in progress is the caller's error.
void DoneAsync(PAsync& async);
