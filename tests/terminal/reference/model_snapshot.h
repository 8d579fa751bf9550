/*
 * Turns the model's cells, row by row, into plain characters and resolved colours that can be
 * compared cell by cell.
 */
#pragma once
// The terminal model's screen as a snapshot, to compare with the reference's.

#include "terminal/term_model.h"
#include "tests/terminal/reference/screen_snapshot.h"

inline TScreenSnapshot SnapshotOf(const TComTermModel& Model) {
    TScreenSnapshot Shot{Model.Columns(), Model.Rows(), {}};
    const TTermPalette Palette = Model.Palette();
    for (int Y = 1; Y <= Model.Rows(); ++Y)
        for (int X = 1; X <= Model.Columns(); ++X) {
            const TComTermChar Cell = Model.Buffer().GetChar(X, Y);
            TSnapshotCell Out;
            // A cell equal to a default one takes its colours from the palette instead of its own
            // fields.
            if (Cell == TComTermChar{}) {
                Out.Front = Palette.Font;
                Out.Back = Palette.Background;
            } else {
                // The tail flag is tested first, so it wins over whatever Ch holds.
                Out.Ch = (Cell.Flags & kCellWideTail) ? kWideCharacterTail : Cell.Ch == 0 ? U' ' : Cell.Ch;
                Out.Front = Cell.FrontColor;
                Out.Back = Cell.BackColor;
                Out.Underline = Cell.Underline;
            }
            Shot.Cells.push_back(Out);
        }
    return Shot;
}
