/*
 * Keeps scrolled-off rows in a ring that grows by appending until it reaches the limit, after
 * which each new row overwrites the one at Oldest.
 */
#include "terminal/term_history.h"

#include <algorithm>

void TTermHistory::SetLimit(int Value) {
    LimitRows = std::max(0, Value);
    // Oldest row first, so that the ring starts over at the front.
    std::rotate(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(Oldest), Lines.end());
    std::rotate(WrappedLines.begin(), WrappedLines.begin() + static_cast<std::ptrdiff_t>(Oldest),
                WrappedLines.end());
    // Push appends while there is room, which keeps the rows in order only if the oldest sits at
    // index 0.
    Oldest = 0;
    const auto Keep = static_cast<std::size_t>(LimitRows);
    if (Lines.size() > Keep) {
        Lines.erase(Lines.begin(), Lines.end() - static_cast<std::ptrdiff_t>(Keep));
        WrappedLines.erase(WrappedLines.begin(), WrappedLines.end() - static_cast<std::ptrdiff_t>(Keep));
        Arrivals.erase(Arrivals.begin(), Arrivals.end() - static_cast<std::ptrdiff_t>(Keep));
    }
    Lines.shrink_to_fit();
    WrappedLines.shrink_to_fit();
    Arrivals.shrink_to_fit();
}

void TTermHistory::Push(const TComTermChar* Cells, int Count, bool Wrapped, std::int64_t Arrival) {
    // Without this, an empty ring would be indexed below and its size used as a divisor.
    if (LimitRows == 0) return;
    if (Lines.size() < static_cast<std::size_t>(LimitRows)) {
        Lines.emplace_back(Cells, Cells + Count);
        WrappedLines.push_back(Wrapped ? 1 : 0);
        Arrivals.push_back(Arrival);
        return;
    }
    Lines[Oldest].assign(Cells, Cells + Count);
    WrappedLines[Oldest] = Wrapped ? 1 : 0;
    Arrivals[Oldest] = Arrival;
    // With a limit of 3, the fourth row replaces index 0 and Oldest becomes 1; after index 2 it
    // returns to 0.
    Oldest = (Oldest + 1) % Lines.size();
}

void TTermHistory::Clear() {
    // Swapping with an empty vector releases the memory, which clear() need not do; the limit
    // stays in force.
    std::vector<std::vector<TComTermChar>>().swap(Lines);
    std::vector<std::uint8_t>().swap(WrappedLines);
    std::vector<std::int64_t>().swap(Arrivals);
    Oldest = 0;
}
