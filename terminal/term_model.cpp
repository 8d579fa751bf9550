// The model's receiving side: bytes through the decoder onto the grid, the caret's movement, the
// grid's size and the decoder's replacement.
#include "terminal/term_model.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Counts nested writes, so that decoders replaced by a listener are freed only once no write of
// theirs is running.
class TComTermModel::WriteScope {
  public:
    explicit WriteScope(TComTermModel& TheModel) : Model(TheModel) { ++Model.WriteDepth; }
    ~WriteScope() {
        if (--Model.WriteDepth == 0) Model.RetiredCodes.clear();
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

  private:
    TComTermModel& Model;
};

TComTermModel::TComTermModel(int Columns, int Rows, bool MakeGrid)
    : ColumnCount(std::clamp(Columns, kMinColumns, kMaxColumns)),
      RowCount(std::clamp(Rows, kMinRows, kMaxRows)) {
    SetPen({});
    Changes.Resize(ColumnCount, RowCount);
    if (MakeGrid) Screen.Init();
}

TComTermModel::~TComTermModel() = default;

std::unique_ptr<TEscapeCodes> TComTermModel::MakeDecoder(TTermEmulation Emulation) {
    switch (Emulation) {
    case teVT100orANSI:
        return std::make_unique<TEscapeCodesVT100>();
    case teVT52:
        return std::make_unique<TEscapeCodesVT52>();
    case teXterm:
        return std::make_unique<TEscapeCodesXterm>();
    case teNone:
        break;
    }
    return nullptr;
}

void TComTermModel::SetDecoder(std::unique_ptr<TEscapeCodes> Value) {
    ++DecoderGeneration;
    if (WriteDepth > 0 && Codes) RetiredCodes.push_back(std::move(Codes));
    Codes = std::move(Value);
    const bool WasXterm = XtermCodes != nullptr;
    XtermCodes = dynamic_cast<TEscapeCodesXterm*>(Codes.get());
    if (WasXterm != (XtermCodes != nullptr)) EmulationChanged();
}

std::string TComTermModel::ConvertReceived(const char* Bytes, std::size_t Count) const {
    std::string Str = LineEnds.MapsReceived() ? LineEnds.Received({Bytes, Count}) : std::string(Bytes, Count);
    if (AppendLF) {
        // Every carriage return gets its line feed, also one that already has one.
        std::string Converted;
        Converted.reserve(Str.size() + Str.size() / 8);
        for (char Ch : Str) {
            Converted.push_back(Ch);
            if (Ch == '\r') Converted.push_back('\n');
        }
        Str.swap(Converted);
    }
    if (Force7Bit) {
        // A line set to 8 data bits on a 7-bit device hands us the parity bit as the eighth: drop it.
        for (char& Ch : Str)
            Ch = static_cast<char>(static_cast<unsigned char>(Ch) & 0x7F);
    }
    return Str;
}

void TComTermModel::Write(const char* Bytes, std::size_t Count) {
    if (Bytes == nullptr) return;
    WriteScope Scope(*this);
    const char* End = Bytes + Count;
    // The xterm emulation empties the history in its own ED 3; the others leave the screen to their
    // decoder and empty it here, right after the sequence, so rows that scroll off later stay.
    while (Bytes != End) {
        bool Erase = false;
        const char* Stop = XtermCodes ? End : SavedLinesErase.Next(Bytes, End, Erase);
        Decode(Bytes, Stop);
        if (Erase && !XtermCodes) Scrollback.Clear();
        Bytes = Stop;
    }
    if (ArrivalTime != 0) StampArrivals();
}

// The rows written since the last frame that got their first character now.
void TComTermModel::StampArrivals() {
    if (!Screen.HasGrid()) return;
    const std::vector<TTermSpan>& Spans = Changes.RowSpans();
    for (int Y = 1; Y <= RowCount; ++Y)
        if (Screen.Arrival(Y) == 0 && (Changes.All() || !Spans[static_cast<std::size_t>(Y - 1)].Empty()) &&
            Screen.GetLineLength(Y) > 0)
            Screen.SetArrival(Y, ArrivalTime);
}

void TComTermModel::Decode(const char* Bytes, const char* End) {
    // The built-in decoders are fed through their own type, so their per-character path is inline.
    while (Bytes != End) {
        if (!Codes) {
            PutChar(*Bytes++);
        } else if (XtermCodes) {
            Bytes = FeedXterm(*XtermCodes, Bytes, End);
        } else if (auto* Vt100 = dynamic_cast<TEscapeCodesVT100*>(Codes.get())) {
            Bytes = Feed(*Vt100, Bytes, End);
        } else if (auto* Vt52 = dynamic_cast<TEscapeCodesVT52*>(Codes.get())) {
            Bytes = Feed(*Vt52, Bytes, End);
        } else {
            Bytes = Feed(*Codes, Bytes, End);
        }
    }
}

// Feeds bytes until the end or until a listener replaced the decoder; returns where it stopped.
template <typename DecoderType>
const char* TComTermModel::Feed(DecoderType& Decoder, const char* Bytes, const char* End) {
    const std::uint32_t Generation = DecoderGeneration;
    while (Bytes != End) {
        if constexpr (!std::is_same_v<DecoderType, TEscapeCodes>) {
            // A byte from the space up at an idle decoder is a character whatever the emulation.
            if (Decoder.Idle() && static_cast<unsigned char>(*Bytes) >= 32 && Screen.HasGrid()) {
                Bytes = CharacterEvents ? PutTold(Decoder, Bytes, End) : PutRun(Decoder, Bytes, End);
                if (DecoderGeneration != Generation) return Bytes;
                continue;
            }
        }
        switch (Decoder.ProcessChar(*Bytes++)) {
        case erChar:
            PutChar(Decoder.Character);
            break;
        case erCode:
            if (!PutEscapeCode(Decoder.Code, &Decoder.Params) && Listener) {
                const std::string Data = Decoder.Data;
                Listener->UnhandledCode(Decoder.Code, Data);
            }
            if (DecoderGeneration != Generation) return Bytes;
            Decoder.Params.clear();
            break;
        case erNothing:
            break;
        }
        if (DecoderGeneration != Generation) return Bytes;
    }
    return Bytes;
}

// A run of characters along the caret's row, stored without a call per character and marked as
// one span. The last column is left to PutPrintable, which wraps.
template <typename DecoderType>
const char* TComTermModel::PutRun(DecoderType& Decoder, const char* Bytes, const char* End) {
    const int First = Caret.X;
    if (First >= ColumnCount) {
        Decoder.Character = *Bytes;
        PutPrintable(*Bytes);
        return Bytes + 1;
    }
    const char* Limit = Bytes + std::min<std::ptrdiff_t>(End - Bytes, ColumnCount - First);
    TComTermChar* Cell = Screen.RowCells(Caret.Y, First + static_cast<int>(Limit - Bytes) - 1) + (First - 1);
    // The pen's cell as two words, the character being the low half of the first: each character
    // is then two stores.
    static_assert(sizeof(TComTermChar) == 16 && offsetof(TComTermChar, Ch) == 0 && sizeof(char32_t) == 4);
    std::uint64_t Words[2];
    std::memcpy(Words, &PenCell, sizeof Words);
    const std::uint64_t Low = Words[0] & ~std::uint64_t{0xFFFFFFFF};
    const std::uint64_t High = Words[1];
    const char* Start = Bytes;
    while (Bytes != Limit && static_cast<unsigned char>(*Bytes) >= 32) {
        const std::uint64_t First8 = Low | static_cast<unsigned char>(*Bytes++);
        std::memcpy(reinterpret_cast<char*>(Cell), &First8, 8);
        std::memcpy(reinterpret_cast<char*>(Cell) + 8, &High, 8);
        ++Cell;
    }
    const int Count = static_cast<int>(Bytes - Start);
    Decoder.Character = Bytes[-1];
    Changes.MarkSpan(Caret.Y, First, First + Count - 1);
    Caret.X = First + Count;
    return Bytes;
}

// Characters one by one, each told to the listener right after it is stored and the caret moved.
// The listener may change anything, so every character reads the caret, the row and the pen anew;
// what this saves over PutChar is the dispatch on the character.
template <typename DecoderType>
const char* TComTermModel::PutTold(DecoderType& Decoder, const char* Bytes, const char* End) {
    const std::uint32_t Generation = DecoderGeneration;
    while (Bytes != End && static_cast<unsigned char>(*Bytes) >= 32 && CharacterEvents &&
           DecoderGeneration == Generation && Screen.HasGrid()) {
        const char Ch = *Bytes++;
        Decoder.Character = Ch;
        PutPrintable(Ch);
        if (Listener) Listener->CharacterPut(Ch);
    }
    return Bytes;
}

inline void TComTermModel::PutPrintable(char Ch) {
    TComTermChar& Cell = Screen.CharAt(Caret.X, Caret.Y);
    Cell = PenCell;
    Cell.Ch = static_cast<unsigned char>(Ch);
    Changes.MarkCell(Caret.X, Caret.Y);
    if (Caret.X < ColumnCount)
        ++Caret.X;
    else
        AdvanceCaret(acChar);
}

void TComTermModel::PutChar(char Ch) {
    if (XtermCodes) { // the xterm emulation's own caret and wrap; the byte as Latin-1
        PutCharacter(static_cast<unsigned char>(Ch));
        return;
    }
    switch (static_cast<unsigned char>(Ch)) {
    case 8:
        AdvanceCaret(acBackspace);
        break;
    case 9:
        AdvanceCaret(acTab);
        break;
    case 10:
    case 12:
        AdvanceCaret(acLineFeed);
        break;
    case 13:
        AdvanceCaret(acReturn);
        break;
    default:
        // The bell and the other control characters make no mark; no grid, no text.
        if (static_cast<unsigned char>(Ch) >= 32 && Screen.HasGrid()) PutPrintable(Ch);
        break;
    }
    if (CharacterEvents && Listener) Listener->CharacterPut(Ch);
}

void TComTermModel::AdvanceCaret(TAdvanceCaret Kind) {
    if (!Screen.HasGrid()) return;
    const int X = Caret.X;
    const int Y = Caret.Y;
    switch (Kind) {
    case acChar:
        if (X < ColumnCount) {
            MoveCaret(X + 1, Y);
        } else if (WrapLines) {
            Screen.SetWrapped(Y);
            if (Y == RowCount) {
                Screen.ScrollDown();
                MoveCaret(1, Y);
            } else {
                MoveCaret(1, Y + 1);
            }
        }
        break;
    case acReturn:
        MoveCaret(1, Y);
        break;
    case acLineFeed:
        if (Y == RowCount)
            Screen.ScrollDown();
        else
            MoveCaret(X, Y + 1);
        break;
    case acReverseLineFeed:
        if (Y == 1)
            Screen.ScrollUp();
        else
            MoveCaret(X, Y - 1);
        break;
    case acTab:
        if (const int Stop = Screen.NextTab(X + 1); Stop > 0) MoveCaret(Stop, Y);
        break;
    case acBackspace:
        MoveCaret(X - 1, Y);
        break;
    }
}

void TComTermModel::MoveCaret(int X, int Y) {
    Caret = {std::clamp(X, 1, ColumnCount), std::clamp(Y, 1, RowCount)};
}

void TComTermModel::MoveCaretBy(long long Columns, long long Rows) {
    const long long X = std::clamp<long long>(Caret.X + Columns, 1, ColumnCount);
    const long long Y = std::clamp<long long>(Caret.Y + Rows, 1, RowCount);
    Caret = {static_cast<int>(X), static_cast<int>(Y)};
}

void TComTermModel::ClearScreen() {
    MakeGrid();
    MoveCaret(1, 1);
}

void TComTermModel::Reset() {
    if (XtermCodes) {
        XtermReset();
        Changes.MarkAll();
        return;
    }
    ClearScreen();
    SetPen({});
    SavedPen = {};
    SavedCaret = {0, 0};
    AppCursorKeys = false;
    Changes.MarkAll();
}

std::span<const TComTermChar> TComTermModel::LineCells(long long Line) const {
    if (Line > LinesOff) {
        const int Y = static_cast<int>(Line - LinesOff);
        return {Screen.RowData(Y), static_cast<std::size_t>(ColumnCount)};
    }
    const std::vector<TComTermChar>& Kept = Scrollback.Line(static_cast<int>(LinesOff + 1 - Line));
    return {Kept.data(), Kept.size()};
}

void TComTermModel::MakeGrid() {
    Screen.Init();
    Changes.Resize(ColumnCount, RowCount);
}

bool TComTermModel::SetColumns(int Value, bool MakeGridNow) {
    Value = std::clamp(Value, kMinColumns, kMaxColumns);
    if (Value == ColumnCount) return false;
    ColumnCount = Value;
    if (MakeGridNow || Screen.HasGrid()) Screen.Init();
    GridResized();
    return true;
}

bool TComTermModel::SetRows(int Value, bool MakeGridNow) {
    Value = std::clamp(Value, kMinRows, kMaxRows);
    if (Value == RowCount) return false;
    RowCount = Value;
    if (MakeGridNow || Screen.HasGrid()) Screen.Init();
    GridResized();
    return true;
}

void TComTermModel::GridResized() {
    Changes.Resize(ColumnCount, RowCount);
    XtermGridResized();
    // Whatever happens to the grid, the caret must not point outside it.
    MoveCaret(Caret.X, Caret.Y);
}

void TComTermModel::SetPalette(const TTermPalette& Value) {
    if (Value == Colours) return;
    Colours = Value;
    if (XtermCodes)
        SetXtermPen(Xterm.Pen);
    else
        SetPen(Pen);
}

void TComTermModel::SetPen(const TTermAttributes& Value) {
    Pen = Value;
    PenCell = {};
    PenCell.FrontColor = Pen.Bold ? Colours.Bold : Pen.Reverse ? Colours.Background : Colours.Font;
    PenCell.BackColor = Pen.Reverse ? Colours.Font : Colours.Background;
    PenCell.Underline = Pen.Underline;
}

void TComTermModel::PerformTest(char Ch) {
    if (!Screen.HasGrid()) return;
    const TComTermChar Cell{static_cast<unsigned char>(Ch), Colours.Font, Colours.Background, false};
    for (int Y = 1; Y <= RowCount; ++Y) {
        TComTermChar* Row = Screen.RowCells(Y, ColumnCount);
        std::fill(Row, Row + ColumnCount, Cell);
    }
    Changes.MarkAll();
}
