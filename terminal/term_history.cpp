#include "terminal/term_history.h"

#include <algorithm>

void TTermHistory::SetLimit(int Value) {
    LimitRows = std::max(0, Value);
    // Oldest row first, so that the ring starts over at the front.
    std::rotate(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(Oldest), Lines.end());
    Oldest = 0;
    const auto Keep = static_cast<std::size_t>(LimitRows);
    if (Lines.size() > Keep) Lines.erase(Lines.begin(), Lines.end() - static_cast<std::ptrdiff_t>(Keep));
    Lines.shrink_to_fit();
}

void TTermHistory::Push(const TComTermChar* Cells, int Count) {
    if (LimitRows == 0) return;
    if (Lines.size() < static_cast<std::size_t>(LimitRows)) {
        Lines.emplace_back(Cells, Cells + Count);
        return;
    }
    Lines[Oldest].assign(Cells, Cells + Count);
    Oldest = (Oldest + 1) % Lines.size();
}

void TTermHistory::Clear() {
    std::vector<std::vector<TComTermChar>>().swap(Lines);
    Oldest = 0;
}
