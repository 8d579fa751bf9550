/*
 * Replays a byte stream through libvterm and hands back the resulting screen and caret in the
 * project's own types. The constructor prepares the one VTerm that the other methods share, Feed
 * advances it, and the readers leave it as it is, so feeding can go on after a snapshot. The
 * destructor frees it together with its screen and state.
 */
#include "tests/terminal/reference/vterm_reference.h"

#include "terminal/sgr_colours.h"

#include <vterm.h>

namespace {

// The default flags come first because a default colour also carries an ordinary value, which
// would hide the caller's default. Red fills the lowest byte: red 1, green 2, blue 3 gives
// 0x030201.
TColor Resolve(const VTermColor& Colour, TColor Default) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&Colour) || VTERM_COLOR_IS_DEFAULT_BG(&Colour)) return Default;
    if (VTERM_COLOR_IS_INDEXED(&Colour)) return XtermPaletteColour(Colour.indexed.idx);
    return static_cast<TColor>(Colour.rgb.red) | static_cast<TColor>(Colour.rgb.green) << 8 |
           static_cast<TColor>(Colour.rgb.blue) << 16;
}

} // namespace

TVtermReference::TVtermReference(int Columns, int Rows)
    : Term(vterm_new(Rows, Columns)), ColumnCount(Columns), RowCount(Rows) {
    vterm_set_utf8(Term, 1);
    VTermScreen* Screen = vterm_obtain_screen(Term);
    vterm_screen_enable_altscreen(Screen, 1);
    // The screen layer needs this reset before its first use.
    vterm_screen_reset(Screen, 1);
}

TVtermReference::~TVtermReference() {
    vterm_free(Term);
}

// In one write: libvterm's UTF-8 decoder does not carry a character across two writes.
void TVtermReference::Feed(std::string_view Bytes) {
    vterm_input_write(Term, Bytes.data(), Bytes.size());
}

TScreenSnapshot TVtermReference::Snapshot(TColor DefaultFront, TColor DefaultBack) const {
    TScreenSnapshot Shot{ColumnCount, RowCount, {}};
    VTermScreen* Screen = vterm_obtain_screen(Term);
    for (int Row = 0; Row < RowCount; ++Row)
        for (int Column = 0; Column < ColumnCount; ++Column) {
            VTermScreenCell Cell{};
            vterm_screen_get_cell(Screen, VTermPos{Row, Column}, &Cell);
            TSnapshotCell Out;
            // Only the first code point is kept, so combining marks do not take part in a
            // comparison.
            Out.Ch = Cell.chars[0] == static_cast<uint32_t>(-1) ? kWideCharacterTail
                     : Cell.chars[0] == 0                       ? U' '
                                                                : Cell.chars[0];
            Out.Front = Resolve(Cell.fg, DefaultFront);
            Out.Back = Resolve(Cell.bg, DefaultBack);
            if (Cell.attrs.reverse) std::swap(Out.Front, Out.Back);
            Out.Underline = Cell.attrs.underline != 0;
            Shot.Cells.push_back(Out);
        }
    return Shot;
}

int TVtermReference::CaretX() const {
    VTermPos Pos;
    vterm_state_get_cursorpos(vterm_obtain_state(Term), &Pos);
    return Pos.col + 1;
}

int TVtermReference::CaretY() const {
    VTermPos Pos;
    vterm_state_get_cursorpos(vterm_obtain_state(Term), &Pos);
    return Pos.row + 1;
}
