// The model in the xterm emulation: blocks through the xterm parser, characters (UTF-8, wide
// characters, the DEC special graphics set) onto the grid with a pending wrap at the right edge,
// the C0 controls, escape sequences, control strings, modes (the alternate screen among them) and
// reports. The caret and editing commands are in term_model_xterm_edit.cpp.
#include "terminal/dec_graphics.h"
#include "terminal/term_model.h"
#include "terminal/utf8_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// What the parser finds goes to the model; a listener that replaced the decoder stops the feed.
struct TComTermModel::XtermSink {
    TComTermModel& Model;
    std::uint32_t Generation;

    void Print(char32_t Point) { Model.XtermPrint(Point); }
    const char* PrintRun(const char* Bytes, const char* End) { return Model.XtermPrintRun(Bytes, End); }
    bool Control(unsigned char Byte) {
        Model.XtermControl(Byte);
        return Model.DecoderGeneration == Generation;
    }
    bool Sequence(const TXtermSequence& Sequence) {
        if (!Model.XtermSequence(Sequence) && Model.Listener)
            Model.Listener->UnhandledCode(
                ecUnknown, std::string(Sequence.Data.substr(0, TEscapeCodes::MaxSequenceLength)));
        return Model.DecoderGeneration == Generation;
    }
};

const char* TComTermModel::FeedXterm(TEscapeCodesXterm& Decoder, const char* Bytes, const char* End) {
    XtermSink Sink{*this, DecoderGeneration};
    return Decoder.Parser.Feed(Sink, Bytes, End);
}

// Entering or leaving the xterm emulation starts its state afresh, on the main screen.
void TComTermModel::EmulationChanged() {
    if (Xterm.AltScreen) Screen.SwapGrid(AltScreen);
    Xterm = {};
    if (Screen.HasGrid()) Screen.SetScrollRegion(1, RowCount);
    Changes.MarkAll();
    if (XtermCodes)
        SetXtermPen({});
    else
        SetPen(Pen);
}

// A new grid holds nothing of either screen.
void TComTermModel::XtermGridResized() {
    Xterm.AltScreen = false;
    Xterm.PendingWrap = false;
    if (AltScreen.HasGrid()) AltScreen.Init();
}

void TComTermModel::PutCharacter(char32_t Ch) {
    if (!XtermCodes) {
        if (Ch <= 0xFF) PutChar(static_cast<char>(Ch));
        return;
    }
    // Shown as it is: the character sets translate received bytes only.
    if (Ch < 0x20 || Ch == 0x7F)
        XtermControl(static_cast<unsigned char>(Ch));
    else if (Ch < 0x80 || Ch >= 0xA0)
        XtermShow(Ch);
}

void TComTermModel::SetXtermPen(const TXtermPen& Value) {
    Xterm.Pen = Value;
    const TCellColours Colours_ = PenColours(Value, Colours.Font, Colours.Background);
    PenCell = {};
    PenCell.FrontColor = Colours_.Front;
    PenCell.BackColor = Colours_.Back;
    PenCell.Underline = !Value.Underline ? 0 : Value.DoubleUnderline ? kUnderlineDouble : kUnderlineSingle;
    PenCell.Flags =
        static_cast<std::uint8_t>((Value.Bold ? kCellBold : 0) | (Value.Italic ? kCellItalic : 0) |
                                  (Value.Faint ? kCellFaint : 0) | (Value.Blink ? kCellBlink : 0) |
                                  (Value.Conceal ? kCellConceal : 0) | (Value.Strike ? kCellStrike : 0));
    PenCell.Extra = Xterm.Link;
    // Erasing fills with the pen's background (as xterm's terminfo entry promises, bce): a space
    // in that colour, or the plain empty cell when it is the default.
    XtermBlank = {};
    if (Value.Back.Kind != TXtermColour::ckDefault) {
        TXtermPen Background;
        Background.Back = Value.Back;
        XtermBlank.Ch = U' ';
        XtermBlank.FrontColor = Colours.Font;
        XtermBlank.BackColor = PenColours(Background, Colours.Font, Colours.Background).Back;
    }
}

void TComTermModel::XtermPrint(char32_t Point) {
    if (Point < 0x7F && Xterm.Charsets[Xterm.Shift] != xcAscii) {
        if (Xterm.Charsets[Xterm.Shift] == xcDecGraphics)
            Point = DecSpecialGraphic(Point);
        else if (Xterm.Charsets[Xterm.Shift] == xcLatin1)
            Point += 0x80; // the 96 characters of the Latin-1 supplement
        else if (Point == U'#')
            Point = U'\u00a3'; // the British set
    }
    XtermShow(Point);
}

void TComTermModel::XtermShow(char32_t Point) {
    if (!Screen.HasGrid()) return;
    const int Width = CharacterCells(Point);
    if (Width <= 0) {
        XtermCombine(Point);
        return;
    }
    // The common case: a narrow character inside the row, over a narrow one.
    if (Width == 1 && !Xterm.PendingWrap && Caret.X < ColumnCount && !Xterm.Insert && !CharacterEvents) {
        TComTermChar& Cell = Screen.CharAt(Caret.X, Caret.Y);
        if (!(Cell.Flags & (kCellWide | kCellWideTail))) {
            Cell = PenCell;
            Cell.Ch = Point;
            Changes.MarkCell(Caret.X, Caret.Y);
            Xterm.LastPrinted = Point;
            ++Caret.X;
            return;
        }
    }
    XtermPrintWide(Point, Width);
}

// Everything else: a pending wrap, the last column, insert mode, a wide character or one that
// overwrites half of one.
void TComTermModel::XtermPrintWide(char32_t Point, int Width) {
    if (Xterm.PendingWrap || (Width == 2 && Caret.X == ColumnCount && WrapLines)) {
        Xterm.PendingWrap = false;
        if (WrapLines) {
            Screen.SetWrapped(Caret.Y);
            Caret.X = 1;
            XtermLineFeed();
        }
    }
    if (Width == 2 && Caret.X == ColumnCount) Width = 1; // no room for the right half: one cell
    if (Xterm.Insert) XtermInsertCells(Width);
    const int X = Caret.X;
    const int Y = Caret.Y;
    TComTermChar* Row = Screen.RowCells(Y, std::min(ColumnCount, X + 2));
    // A wide character that loses one half loses both.
    if ((Row[X - 1].Flags & kCellWideTail) && X > 1 && (Row[X - 2].Flags & kCellWide))
        Row[X - 2] = XtermBlank;
    const int Last = X + Width - 1;
    if ((Row[Last - 1].Flags & kCellWide) && Last < ColumnCount) Row[Last] = XtermBlank;
    Row[X - 1] = PenCell;
    Row[X - 1].Ch = Point;
    if (Width == 2) {
        Row[X - 1].Flags |= kCellWide;
        Row[X] = PenCell;
        Row[X].Ch = 0;
        Row[X].Flags |= kCellWideTail;
    }
    Changes.MarkSpan(Y, std::max(1, X - 1), std::min(ColumnCount, Last + 1));
    Xterm.LastPrinted = Point;
    if (Last >= ColumnCount) {
        Caret.X = ColumnCount;
        Xterm.PendingWrap = WrapLines;
    } else {
        Caret.X = Last + 1;
    }
    if (CharacterEvents && Listener) Listener->CharacterPut(Point < 256 ? static_cast<char>(Point) : '?');
}

namespace {

// The next character of a run at Bytes: printable ASCII or a whole UTF-8 sequence of a shown
// character; its length in bytes, 0 for anything else.
int NextCharacter(const char* Bytes, const char* End, char32_t& Point) {
    const auto Byte = static_cast<unsigned char>(*Bytes);
    if (Byte - 0x20u < 0x5Fu) {
        Point = Byte;
        return 1;
    }
    if (Byte < 0xC2) return 0;
    const int Length = TUtf8Decoder::DecodeWhole(Bytes, End, Point);
    return Point >= 0xA0 ? Length : 0; // decoded C1 controls are not shown
}

} // namespace

// A run of text along the caret's row, stored without a call per character and marked as one
// span. What needs a character's own care (another character set, insert mode, a pending wrap,
// the last column, character events) goes one character at a time. Stops at the first byte that
// does not begin a whole shown character.
const char* TComTermModel::XtermPrintRun(const char* Bytes, const char* End) {
    char32_t Point = 0;
    while (Bytes != End) {
        const int X = Caret.X;
        if (!Screen.HasGrid() || Xterm.PendingWrap || X == ColumnCount || Xterm.Insert || CharacterEvents ||
            Xterm.Charsets[Xterm.Shift] != xcAscii) {
            const int Length = NextCharacter(Bytes, End, Point);
            if (Length == 0) break;
            Bytes += Length;
            XtermPrint(Point);
            continue;
        }
        TComTermChar* Row = Screen.RowCells(Caret.Y, X);
        // A wide character cut at the run's start loses its other half.
        const TComTermChar Before = X > 1 ? Row[X - 2] : TComTermChar{};
        int Column = X;
        char32_t Stored = 0;
        // The pen's cell as two words, the character being the low half of the first: an ASCII
        // character is then two stores.
        static_assert(sizeof(TComTermChar) == 16 && offsetof(TComTermChar, Ch) == 0 && sizeof(char32_t) == 4);
        std::uint64_t Words[2];
        std::memcpy(Words, &PenCell, sizeof Words);
        const std::uint64_t Low = Words[0] & ~std::uint64_t{0xFFFFFFFF};
        while (Bytes != End && Column <= ColumnCount) {
            // A stretch of ASCII, as far as the row goes.
            const char* Limit = Bytes + std::min<std::ptrdiff_t>(End - Bytes, ColumnCount - Column + 1);
            char* Cell = reinterpret_cast<char*>(Row + (Column - 1));
            const char* Stretch = Bytes;
            while (Bytes != Limit && static_cast<unsigned char>(*Bytes) - 0x20u < 0x5Fu) {
                const std::uint64_t First8 = Low | static_cast<unsigned char>(*Bytes++);
                std::memcpy(Cell, &First8, 8);
                std::memcpy(Cell + 8, &Words[1], 8);
                Cell += sizeof(TComTermChar);
            }
            if (Bytes != Stretch) {
                Column += static_cast<int>(Bytes - Stretch);
                Stored = static_cast<unsigned char>(Bytes[-1]);
                continue;
            }
            // One character beyond ASCII, stored the same way; a wide one with its right half.
            const int Length = NextCharacter(Bytes, End, Point);
            if (Length == 0) break;
            const int Width = CharacterCells(Point);
            if (Width <= 0 || Column + Width - 1 > ColumnCount) break;
            const std::uint64_t First8 = Low | Point;
            std::memcpy(Cell, &First8, 8);
            if (Width == 1) {
                std::memcpy(Cell + 8, &Words[1], 8);
            } else {
                static_assert(offsetof(TComTermChar, Flags) == 13);
                const std::uint64_t Head = Words[1] | std::uint64_t{kCellWide} << 40;
                const std::uint64_t Tail = Words[1] | std::uint64_t{kCellWideTail} << 40;
                std::memcpy(Cell + 8, &Head, 8);
                std::memcpy(Cell + 16, &Low, 8);
                std::memcpy(Cell + 24, &Tail, 8);
            }
            Column += Width;
            Bytes += Length;
            Stored = Point;
        }
        if (Column == X) break; // nothing fits: the parser takes the character its own way
        Screen.RowCells(Caret.Y, std::min(ColumnCount, Column)); // the row is in use up to here
        if (Before.Flags & kCellWide) Row[X - 2] = XtermBlank;
        const int Last = Column - 1;
        if (Last < ColumnCount && (Row[Last].Flags & kCellWideTail)) Row[Last] = XtermBlank;
        Changes.MarkSpan(Caret.Y, std::max(1, X - 1), std::min(ColumnCount, Last + 1));
        Xterm.LastPrinted = Stored;
        if (Last == ColumnCount) {
            Caret.X = ColumnCount;
            Xterm.PendingWrap = WrapLines;
        } else {
            Caret.X = Last + 1;
        }
    }
    return Bytes;
}

void TComTermModel::XtermControl(unsigned char Byte) {
    if (Screen.HasGrid()) {
        switch (Byte) {
        case 0x08: // BS
            XtermMoveCaret(Caret.X - 1, Caret.Y);
            break;
        case 0x09: // HT
            XtermTab(1);
            break;
        case 0x0A: // LF, VT and FF
        case 0x0B:
        case 0x0C:
            XtermLineFeed();
            break;
        case 0x0D: // CR
            Caret.X = 1;
            Xterm.PendingWrap = false;
            break;
        case 0x0E: // SO: G1 into use
            Xterm.Shift = 1;
            break;
        case 0x0F: // SI: G0 into use
            Xterm.Shift = 0;
            break;
        default:
            break; // the bell and the rest make no mark
        }
    }
    if (CharacterEvents && Listener) Listener->CharacterPut(static_cast<char>(Byte));
}

bool TComTermModel::XtermSequence(const TXtermSequence& Sequence) {
    switch (Sequence.Kind) {
    case TXtermSequence::skEscape:
        return !Sequence.Malformed && XtermEscape(Sequence);
    case TXtermSequence::skCsi:
        return !Sequence.Malformed && Screen.HasGrid() && XtermCsi(Sequence);
    case TXtermSequence::skString:
        if (Sequence.Final != ']' || Sequence.Params.Count != 1) return false;
        if (Sequence.Params.Get(0, 99) == 8) return XtermHyperlink(Sequence.Text);
        // Window and icon titles are taken and dropped; nothing ever reports them back.
        return Sequence.Params.Get(0, 99) <= 2;
    case TXtermSequence::skAbandoned:
        return true; // cancelled on purpose, or cut by the next sequence: nothing to carry out
    }
    return false;
}

bool TComTermModel::XtermEscape(const TXtermSequence& Sequence) {
    if (Sequence.IntermediateCount == 1) {
        const char Intermediate = Sequence.Intermediates[0];
        if (Intermediate == '(' || Intermediate == ')') { // SCS: designate G0 or G1
            TXtermCharset& Set = Xterm.Charsets[Intermediate == '(' ? 0 : 1];
            switch (Sequence.Final) {
            case '0':
                Set = xcDecGraphics;
                return true;
            case 'A': // as in xterm, British only in national mode
                Set = Xterm.NationalSets ? xcBritish : xcLatin1;
                return true;
            case 'B':
            case '1': // the DEC alternate ROM sets show as ASCII, as in xterm
            case '2':
                Set = xcAscii;
                return true;
            default:
                return false;
            }
        }
        if (Intermediate == '-' && Sequence.Final == 'A') { // SCS: the Latin-1 supplement into G1
            Xterm.Charsets[1] = xcLatin1;
            return true;
        }
        if (Intermediate == '#' && Sequence.Final == '8') { // DECALN
            PerformTest('E');
            return true;
        }
        return false;
    }
    if (Sequence.IntermediateCount != 0 || !Screen.HasGrid()) return false;
    switch (Sequence.Final) {
    case '7': // DECSC
        XtermSaveCaret(Xterm.SavedHere());
        return true;
    case '8': // DECRC
        XtermRestoreCaret(Xterm.SavedHere());
        return true;
    case 'D': // IND
        XtermLineFeed();
        return true;
    case 'E': // NEL
        XtermMoveCaret(1, Caret.Y);
        XtermLineFeed();
        return true;
    case 'M': // RI
        XtermReverseLineFeed();
        return true;
    case 'H': // HTS
        Screen.SetTab(Caret.X, true);
        return true;
    case 'c': // RIS
        XtermReset();
        return true;
    case '=': // DECKPAM, DECKPNM: the keypad sends what it types in both
    case '>':
        return true;
    default:
        return false;
    }
}

bool TComTermModel::XtermCsi(const TXtermSequence& Sequence) {
    return XtermCaretCsi(Sequence) || XtermEditCsi(Sequence) || XtermModeCsi(Sequence) ||
           XtermReportCsi(Sequence);
}

bool TComTermModel::XtermModeCsi(const TXtermSequence& Sequence) {
    const TControlParams& Params = Sequence.Params;
    if (Sequence.Is('m')) { // SGR
        TXtermPen Next = Xterm.Pen;
        ApplySgr(Next, Params);
        SetXtermPen(Next);
        return true;
    }
    if (Sequence.Final == 'p' && Sequence.IntermediateCount == 1 && Sequence.Intermediates[0] == '!' &&
        Sequence.Private == 0 && !Sequence.Malformed) { // DECSTR, which reset and tput init send
        XtermSoftReset();
        return true;
    }
    const bool Private = Sequence.Private == '?';
    if ((Sequence.Final != 'h' && Sequence.Final != 'l') || Sequence.IntermediateCount != 0 ||
        (Sequence.Private != 0 && !Private) || Sequence.Malformed)
        return false;
    // SM, RM, DECSET, DECRST: every mode of the list is set; the list counts as handled only when
    // each of its modes is known.
    bool Known = Params.Count > 0;
    for (int Index = 0; Index < Params.Count; ++Index)
        Known = XtermSetMode(Params.Get(Index, 0), Private, Sequence.Final == 'h') && Known;
    return Known;
}

bool TComTermModel::XtermSetMode(int Mode, bool Private, bool Value) {
    if (!Private) {
        if (Mode == 4) Xterm.Insert = Value; // IRM
        return Mode == 4;
    }
    switch (Mode) {
    case 1: // DECCKM
        AppCursorKeys = Value;
        return true;
    case 3: // DECCOLM, only where ?40 allows it, as in xterm
        if (Xterm.Allow132) {
            const int Wanted = Value ? 132 : 80;
            if (!Listener || !Listener->ColumnsRequested(Wanted)) SetColumns(Wanted);
            Screen.SetScrollRegion(1, RowCount);
            for (int Y = 1; Y <= RowCount; ++Y)
                XtermErase(Y, 1, ColumnCount);
            XtermCursorPosition(1, 1);
        }
        return true;
    case 6: // DECOM
        Xterm.Origin = Value;
        XtermCursorPosition(1, 1);
        return true;
    case 7: // DECAWM
        WrapLines = Value;
        if (!Value) Xterm.PendingWrap = false;
        return true;
    case 25: // DECTCEM
        Xterm.CaretVisible = Value;
        return true;
    case 40:
        Xterm.Allow132 = Value;
        return true;
    case 42: // DECNRCM
        Xterm.NationalSets = Value;
        return true;
    case 47:
        XtermAltScreen(Value, false, false);
        return true;
    case 1047:
        XtermAltScreen(Value, true, false);
        return true;
    case 1048:
        if (Value)
            XtermSaveCaret(Xterm.SavedHere());
        else
            XtermRestoreCaret(Xterm.SavedHere());
        return true;
    case 1049:
        XtermAltScreen(Value, true, true);
        return true;
    case 2004:
        Xterm.BracketedPaste = Value;
        return true;
    case 5: // DECSCNM
        if (Xterm.ReverseScreen != Value) Changes.MarkAll();
        Xterm.ReverseScreen = Value;
        return true;
    case 9:    // mouse reports: the kinds of event; as in xterm, the last one set wins and any reset
    case 1000: // ends them
    case 1002:
    case 1003:
        Xterm.MouseTracking = !Value         ? xmNone
                              : Mode == 9    ? xmPresses
                              : Mode == 1000 ? xmButtons
                              : Mode == 1002 ? xmDrags
                                             : xmMotion;
        return true;
    case 1006: // and how they are written: a reset ends only its own encoding
    case 1015: {
        const TXtermMouseEncoding Kind = Mode == 1006 ? xeSgr : xeUrxvt;
        if (Value)
            Xterm.MouseEncoding = Kind;
        else if (Xterm.MouseEncoding == Kind)
            Xterm.MouseEncoding = xeDefault;
        return true;
    }
    case 4:    // smooth scrolling
    case 8:    // auto-repeat
    case 12:   // blinking caret
    case 1005: // UTF-8 coordinates: left off, as they read as garbage to programs that expect bytes
        return true;
    default:
        return false;
    }
}

// ?47 switches screens; ?1047 also clears the alternate screen on leaving it. ?1049 saves the
// caret, switches and clears the alternate screen on entering, and restores the caret on leaving,
// as xterm does, even when that screen is already shown: a program that leaves twice finds its
// caret again.
void TComTermModel::XtermAltScreen(bool Value, bool Clear, bool SaveCaret) {
    auto EraseAll = [this] {
        for (int Y = 1; Y <= RowCount; ++Y)
            XtermErase(Y, 1, ColumnCount);
    };
    if (SaveCaret && Value) XtermSaveCaret(Xterm.SavedHere());
    if (Value != Xterm.AltScreen) {
        if (!Value && Clear && !SaveCaret) EraseAll();
        if (Value && AltScreen.CellCount() !=
                         static_cast<std::size_t>(ColumnCount) * static_cast<std::size_t>(RowCount))
            AltScreen.Init();
        Screen.SwapGrid(AltScreen);
        Xterm.AltScreen = Value;
        Changes.MarkAll();
    }
    if (SaveCaret && Value) EraseAll();
    if (SaveCaret && !Value) XtermRestoreCaret(Xterm.SavedHere());
}

bool TComTermModel::XtermReportCsi(const TXtermSequence& Sequence) {
    const TControlParams& Params = Sequence.Params;
    if (Sequence.Is('c')) { // DA: a VT220 with ANSI colour, so that programs offer what xterm has
        if (Params.Get(0, 0) != 0) return false;
        if (Listener) Listener->Answer("\x1b[?62;22c");
        return true;
    }
    if (Sequence.Is('n')) { // DSR
        if (Params.Get(0, 0) == 5) {
            SendCodeNoEcho(ecReportDeviceOK, nullptr);
            return true;
        }
        if (Params.Get(0, 0) == 6) {
            const int Row = Xterm.Origin ? Caret.Y - RegionTop() + 1 : Caret.Y;
            const TEscapeParams Answer{std::to_string(Row), std::to_string(Caret.X)};
            SendCodeNoEcho(ecReportCursorPos, &Answer);
            return true;
        }
        return false;
    }
    // Window manipulation (move, resize, raise, report sizes or titles) is taken and dropped: a
    // report of the title would send the device's own text back as if typed.
    if (Sequence.Is('t')) return true;
    // DECSCUSR, the caret's shape; 0 gives the user's own back.
    if (Sequence.Final == 'q' && Sequence.IntermediateCount == 1 && Sequence.Intermediates[0] == ' ' &&
        Sequence.Private == 0 && !Sequence.Malformed) {
        const int Style = Params.Get(0, 0);
        if (Style > 6) return false;
        Xterm.CaretStyle = static_cast<std::uint8_t>(Style);
        return true;
    }
    return false;
}

void TComTermModel::XtermSaveCaret(TXtermSavedCaret& Into) const {
    Into.X = Caret.X;
    Into.Y = Caret.Y;
    Into.Pen = Xterm.Pen;
    Into.Charsets[0] = Xterm.Charsets[0];
    Into.Charsets[1] = Xterm.Charsets[1];
    Into.Shift = Xterm.Shift;
    Into.Origin = Xterm.Origin;
    Into.PendingWrap = Xterm.PendingWrap;
}

void TComTermModel::XtermRestoreCaret(const TXtermSavedCaret& From) {
    XtermMoveCaret(From.X, From.Y);
    SetXtermPen(From.Pen);
    Xterm.Charsets[0] = From.Charsets[0];
    Xterm.Charsets[1] = From.Charsets[1];
    Xterm.Shift = From.Shift;
    Xterm.Origin = From.Origin;
    Xterm.PendingWrap = From.PendingWrap && WrapLines;
}

// RIS: both screens emptied, the main one shown, modes, pen, sets, tabs and region as at start.
void TComTermModel::XtermReset() {
    if (Xterm.AltScreen) Screen.SwapGrid(AltScreen);
    Xterm = {};
    MakeGrid();
    Caret = {1, 1};
    WrapLines = true;
    AppCursorKeys = false;
    SetXtermPen({});
}

// DECSTR: the modes, pen, sets, region and saved caret as at start, as xterm resets them (wrapping
// on); the screen and the caret stay.
void TComTermModel::XtermSoftReset() {
    Xterm.Insert = false;
    Xterm.Origin = false;
    Xterm.CaretVisible = true;
    Xterm.Charsets[0] = Xterm.Charsets[1] = xcAscii;
    Xterm.Shift = 0;
    Xterm.SavedHere() = {};
    WrapLines = true;
    AppCursorKeys = false;
    Screen.SetScrollRegion(1, RowCount);
    SetXtermPen({});
}

void TComTermModel::SendCharacter(char32_t Ch) {
    if (!XtermCodes) {
        if (Ch <= 0xFF) SendChar(static_cast<char>(Ch));
        return;
    }
    if (Ch < 0x80) { // what SendChar does: the byte, its echo, and the line feed after CR
        SendChar(static_cast<char>(Ch));
        return;
    }
    if (!Listener || !Listener->CanSend()) return;
    Listener->Send(EncodeUtf8(Ch));
    if (LocalEcho) PutCharacter(Ch);
}

std::string TComTermModel::WrapPaste(const std::string& Text) const {
    if (!XtermCodes || !Xterm.BracketedPaste) return Text;
    // The text must not end the bracket itself.
    std::string Clean = Text;
    for (std::size_t Pos; (Pos = Clean.find("\x1b[201~")) != std::string::npos;)
        Clean.erase(Pos, 6);
    return "\x1b[200~" + Clean + "\x1b[201~";
}
