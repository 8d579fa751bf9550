#include "serial/com_write_order.h"

#include <utility>

std::vector<TWriteOrder::TBlock> TWriteOrder::Ended(TWriteTicket& ticket, bool ok) {
    std::vector<TBlock> told;
    std::lock_guard lock(mutex_);
    // Each further wait on a record tells its block again, as its first wait did.
    const bool again = std::exchange(ticket.Waited, true);
    ticket.Ok = ok;
    while (!tickets_.empty()) {
        TWriteTicket& front = *tickets_.front();
        bool sent = false;
        if (front.Waited) {
            sent = front.Ok && !front.Told;
        } else {
            std::lock_guard transferLock(front.Mutex);
            // Released without a wait: nobody asked for it to be told.
            if (front.Transfer) {
                if (front.Transfer->pending.load()) break; // those after it wait for it
                sent = front.Transfer->error.load() == 0;
            }
        }
        if (sent) {
            front.Told = true;
            told.push_back({front.Data, front.Size});
        }
        tickets_.pop_front();
    }
    if (again && ok) {
        ticket.Told = true;
        told.push_back({ticket.Data, ticket.Size});
    }
    return told;
}

bool TWriteOrder::TakeUntold(TWriteTicket& ticket) {
    std::lock_guard lock(mutex_);
    return !std::exchange(ticket.Told, true);
}

void TWriteOrder::Clear() {
    std::lock_guard lock(mutex_);
    tickets_.clear();
}
