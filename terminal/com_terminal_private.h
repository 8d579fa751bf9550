#pragma once
// What the terminal's source files share and nobody else needs.

#include "terminal/com_terminal.h"

// Holds painting changes back while an operation runs; the outermost hands them to Qt on leaving,
// also when an exception leaves the operation.
class TCustomComTerminal::UpdateBatch {
  public:
    explicit UpdateBatch(TCustomComTerminal& TheTerminal) : Terminal(TheTerminal) {
        if (Terminal.BatchDepth++ == 0) Terminal.RefreshViewExtent();
    }
    ~UpdateBatch() {
        if (--Terminal.BatchDepth != 0) return;
        Terminal.RequestDeferredPaint();
        Terminal.FlushUpdates();
    }
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

  private:
    TCustomComTerminal& Terminal;
};

// Keeps the caret out of the way while the screen changes under it; shows it again on leaving, also
// when an exception leaves the operation.
class CaretHidden {
  public:
    explicit CaretHidden(TCustomComTerminal& TheTerminal) : Terminal(TheTerminal) { Terminal.HideCaret(); }
    ~CaretHidden() { Terminal.ShowCaret(); }
    CaretHidden(const CaretHidden&) = delete;
    CaretHidden& operator=(const CaretHidden&) = delete;

  private:
    TCustomComTerminal& Terminal;
};
