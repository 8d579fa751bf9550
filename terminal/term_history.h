#pragma once
// The rows that scrolled off the top of the screen, up to a limit: a ring of rows, each with its
// cells (colours and flags included) up to its last character, so blank rows cost no cells.
//
// Threading: belongs to one terminal model and is used only on that model's thread.

#include "terminal/term_buffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TTermHistory {
  public:
    // 0 keeps nothing. Lowering the limit drops the oldest rows.
    void SetLimit(int Value);
    int Limit() const { return LimitRows; }
    int Size() const { return static_cast<int>(Lines.size()); }
    // A row leaves the screen; past the limit the oldest kept row makes room for it. Wrapped: its
    // text went on in the next row; Arrival: when its first character came (0 for not known).
    void Push(const TComTermChar* Cells, int Count, bool Wrapped = false, std::int64_t Arrival = 0);
    // Back 1 is the newest row, Size() the oldest.
    const std::vector<TComTermChar>& Line(int Back) const { return Lines[Index(Back)]; }
    bool Wrapped(int Back) const { return WrappedLines[Index(Back)] != 0; }
    std::int64_t Arrival(int Back) const { return Arrivals[Index(Back)]; }
    void Clear();

  private:
    // Back is 1..Size(): one subtraction wraps it, no division (a search walks every row).
    std::size_t Index(int Back) const {
        const std::size_t At = Oldest + Lines.size() - static_cast<std::size_t>(Back);
        return At >= Lines.size() ? At - Lines.size() : At;
    }

    // Once full, Oldest is where the next row goes; the rows' vectors are reused, so a full
    // history takes in rows without allocating.
    std::vector<std::vector<TComTermChar>> Lines;
    std::vector<std::uint8_t> WrappedLines; // per entry of Lines
    std::vector<std::int64_t> Arrivals;     // the same
    std::size_t Oldest = 0;
    int LimitRows = 0;
};
