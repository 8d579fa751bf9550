#pragma once
// The order in which a port's writes went to the line, so that the links hear each written block in
// that order, whichever record is waited for first: a terminal's answer started ahead of a typed key
// is told ahead of it, even when the key's blocking write is waited for first and the answer's record
// only later, by a timer.
//
// A write is told once it is known to be on the line: when its own wait saw it end without error,
// or, without waiting for it, when a later write is waited for and this one's transfer has ended
// well (its own first wait then tells nothing more). A write still running holds back the telling of
// those after it, until it ends. A record waited for again tells its block again.
//
// Threading: any thread. The device starts a write while the order is locked (Start), so the order of
// the tickets is the device's own.

#include "platform/device/serial_device.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// One write, shared by its record and the port's order.
struct TWriteTicket {
    std::shared_ptr<const char[]> Data;
    int32_t Size = 0;
    // The record's transfer, null once the record is released; guarded by Mutex, because a record
    // may go on its own thread while another thread's wait looks at it.
    std::mutex Mutex;
    const platform::Overlapped* Transfer = nullptr;
    // Guarded by the order's lock.
    bool Waited = false; // its own wait saw it end; OK says how
    bool Ok = false;
    bool Told = false;
};

class TWriteOrder {
  public:
    struct TBlock {
        std::shared_ptr<const char[]> Data;
        int32_t Size = 0;
    };

    // Runs start (the device's start of the write) with the order locked, and keeps the ticket
    // when start returns true (the device took the write).
    template <typename Begin> bool Start(const std::shared_ptr<TWriteTicket>& ticket, Begin&& start) {
        std::lock_guard lock(mutex_);
        if (!start()) return false;
        tickets_.push_back(ticket);
        return true;
    }

    // The ticket's own wait saw its transfer end (ok: without error). Returns the blocks now known to
    // be on the line and not yet told, in the line's order.
    std::vector<TBlock> Ended(TWriteTicket& ticket, bool ok);
    // Whether the ticket, ended by a close, is still to be told; marks it told.
    bool TakeUntold(TWriteTicket& ticket);
    // The port closed: what was not told by now is told by its own wait, or never.
    void Clear();

  private:
    std::mutex mutex_;
    std::deque<std::shared_ptr<TWriteTicket>> tickets_;
};
