#pragma once
// libvterm as the reference terminal for the xterm emulation: an xterm-like VTerm in UTF-8 with its
// screen layer and alternate screen, fed a stream, and its screen as a snapshot whose colours are
// resolved through our palette and the given defaults, so the two terminals compare cell by cell.

#include "tests/terminal/reference/screen_snapshot.h"

#include <string_view>

struct VTerm;

class TVtermReference {
  public:
    TVtermReference(int Columns, int Rows);
    ~TVtermReference();
    TVtermReference(const TVtermReference&) = delete;
    TVtermReference& operator=(const TVtermReference&) = delete;

    void Feed(std::string_view Bytes);
    TScreenSnapshot Snapshot(TColor DefaultFront, TColor DefaultBack) const;
    // The caret, from 1.
    int CaretX() const;
    int CaretY() const;

  private:
    VTerm* Term;
    int ColumnCount;
    int RowCount;
};
