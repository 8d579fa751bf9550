#pragma once
// TComTermModel, the terminal without a window: received bytes go through the decoder of its
// emulation and the commands are carried out on its screen buffer (caret, modes, attributes, saved
// caret, tab stops, wrap); typed characters and key commands become bytes to send, with local echo.
// It reports through a small callback table (TComTermModelListener): the characters put on the
// screen, the commands it did not act on, the answers to the device's queries as bytes, the typed
// bytes; and it collects what changed as damage (row spans, moved rows, and the caret's cell at the
// last frame) for a painter to take once per frame. The terminal window, the benchmarks, the fuzz
// targets and the tests all drive this one model.
//
// Threading: one thread (the terminal window's GUI thread). Listener calls run on it, in the
// middle of Write: a listener may change the model's settings, its size or its decoder there.

#include "terminal/escape_codes.h"
#include "terminal/escape_codes_xterm.h"
#include "terminal/line_end_map.h"
#include "terminal/saved_lines_erase.h"
#include "terminal/sgr_colours.h"
#include "terminal/term_buffer.h"
#include "terminal/term_cell_extras.h"
#include "terminal/term_damage.h"
#include "terminal/term_history.h"
#include "terminal/term_model_xterm.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// teXterm is this program's own addition: chosen by the command line or the settings file, never
// by the setup dialog's list.
enum TTermEmulation : std::uint8_t { teVT100orANSI, teVT52, teNone, teXterm };
enum TArrowKeys : std::uint8_t { akTerminal, akWindows };
enum TAdvanceCaret : std::uint8_t { acChar, acReturn, acLineFeed, acReverseLineFeed, acTab, acBackspace };
// The keys that the terminal turns into commands. The keys after tkDown send something only in the
// xterm emulation.
enum TTermKey : std::uint8_t {
    tkHome,
    tkLeft,
    tkUp,
    tkRight,
    tkDown,
    tkEnd,
    tkInsert,
    tkDelete,
    tkPageUp,
    tkPageDown,
    tkF1,
    tkF2,
    tkF3,
    tkF4,
    tkF5,
    tkF6,
    tkF7,
    tkF8,
    tkF9,
    tkF10,
    tkF11,
    tkF12,
};

struct TTermPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TTermPoint&) const = default;
};

// The pen that characters are written with. Cells keep resolved colours; a pen that learns colours
// grows here, and only GetCharAttr turns it into a cell.
struct TTermAttributes {
    bool Reverse = false;
    bool Bold = false;
    bool Underline = false;
    bool operator==(const TTermAttributes&) const = default;
};

// The colours cells are made of: the font's, the background's, and the one for bold characters.
struct TTermPalette {
    TColor Font = 0xFFFFFF;
    TColor Background = 0x000000;
    TColor Bold = 10921638; // red, green and blue 166 each
    bool operator==(const TTermPalette&) const = default;
};

// A mouse event over the grid, for the device's mouse reports. Button: 0 left, 1 middle, 2 right,
// -1 none (motion with no button down).
enum TTermMouseAction : std::uint8_t { maPress, maRelease, maMove, maWheelUp, maWheelDown };
struct TTermMouse {
    TTermMouseAction Action = maPress;
    int Button = 0;
    TTermPoint Cell; // from 1
    bool Shift = false;
    bool Alt = false;
    bool Control = false;
};

inline constexpr int kMinColumns = 2, kMaxColumns = 256, kMinRows = 2, kMaxRows = 100;

class TComTermModelListener {
  public:
    virtual ~TComTermModelListener() = default;
    // A character went through PutChar (a control character too), after its effect. Only called
    // while the model's CharacterEvents is on.
    virtual void CharacterPut(char) {}
    // A decoded command the model did not act on, with the sequence's bytes without the ESC.
    virtual void UnhandledCode(TEscapeCode, const std::string&) {}
    // The answer to a query of the device, to be sent to it.
    virtual void Answer(const std::string&) {}
    // Whether typed bytes can go out now.
    virtual bool CanSend() const { return false; }
    // Typed bytes for the device. May throw; then neither echo nor a line feed follows.
    virtual void Send(const std::string&) {}
    // The device asked for another number of columns (mode ?3). A listener that takes it sets the
    // size its own way and returns true; otherwise the model sets it.
    virtual bool ColumnsRequested(int) { return false; }
};

class TComTermModel final : private TComTermBufferOwner {
  public:
    // The grid exists at once unless MakeGrid is false (a terminal read from a form makes it later).
    explicit TComTermModel(int Columns = 80, int Rows = 24, bool MakeGrid = true);
    ~TComTermModel() override;
    TComTermModel(const TComTermModel&) = delete;
    TComTermModel& operator=(const TComTermModel&) = delete;

    void SetListener(TComTermModelListener* Value) { Listener = Value; }

    // --- The decoder. A replaced decoder is kept until the outermost Write ends, so that a
    // listener may replace it in the middle of one.
    static std::unique_ptr<TEscapeCodes> MakeDecoder(TTermEmulation Emulation);
    TEscapeCodes* Decoder() const { return Codes.get(); }
    void SetDecoder(std::unique_ptr<TEscapeCodes> Value);

    // --- Receiving
    // A received block with AppendLF and Force7Bit applied.
    std::string ConvertReceived(const char* Bytes, std::size_t Count) const;
    // Bytes through the decoder onto the screen; without a decoder each byte goes to PutChar.
    void Write(const char* Bytes, std::size_t Count);
    void PutChar(char Ch);
    // A character of any code without decoding: in the xterm emulation a control character acts,
    // any other is shown; elsewhere PutChar's byte, nothing beyond 255.
    void PutCharacter(char32_t Ch);
    // True when the model acted on the command.
    bool PutEscapeCode(TEscapeCode Code, TEscapeParams* List);
    void AdvanceCaret(TAdvanceCaret Kind);
    // Clamped into the grid.
    void MoveCaret(int X, int Y);
    void ClearScreen();
    void SetAttributes(const TEscapeParams& List);
    void SetMode(const TEscapeParams& List, bool Value);
    void SaveCaretPos() { SavedCaret = Caret; }
    void RestoreCaretPos() { MoveCaret(SavedCaret.X, SavedCaret.Y); }
    void SaveAttr() { SavedPen = Pen; }
    void RestoreAttr() { SetPen(SavedPen); }
    TComTermChar GetCharAttr() const { return PenCell; }
    void PerformTest(char Ch);
    // The answer bytes of Code to the listener, when there is a decoder that has bytes for it.
    void SendCodeNoEcho(TEscapeCode Code, const TEscapeParams* List);

    // --- Keyboard and sending, through the listener's CanSend and Send.
    void SendChar(char Ch);
    // A typed character of any code: in the xterm emulation sent in UTF-8 (and echoed decoded);
    // elsewhere a character up to 255 is SendChar's byte and one beyond it is not sent.
    void SendCharacter(char32_t Ch);
    // Pasted bytes as they go to the device: inside
    // ESC [ 200 ~ and ESC [ 201 ~ while the device asked for bracketed paste.
    std::string WrapPaste(const std::string& Text) const;
    void SendCode(TEscapeCode Code, TEscapeParams* List);
    void PressKey(TTermKey Key);

    // --- Grid size: clamped to 2..256 columns and 2..100 rows. A change makes a new empty grid (if
    // there is a grid, or MakeGrid) and brings the caret into it; returns whether the size changed.
    bool SetColumns(int Value, bool MakeGrid = true);
    bool SetRows(int Value, bool MakeGrid = true);
    int Columns() const override { return ColumnCount; }
    int Rows() const override { return RowCount; }
    // Makes the grid of the present size, emptying the screen.
    void MakeGrid();

    // --- State
    const TComTermBuffer& Buffer() const { return Screen; }
    TTermPoint CaretPos() const { return Caret; }
    TTermPoint SavedCaretPos() const { return SavedCaret; }
    TTermAttributes CurrentAttributes() const { return Pen; }
    TTermPalette Palette() const { return Colours; }
    void SetPalette(const TTermPalette& Value);
    // The xterm emulation is in use.
    bool XtermMode() const { return XtermCodes != nullptr; }
    // Whether the device wants the caret shown (DECTCEM; always in the other emulations).
    bool CaretVisible() const { return !XtermCodes || Xterm.CaretVisible; }
    // The caret's shape asked for by DECSCUSR: 0 for the user's own, 1 to 6 as the sequence's
    // number (odd blinking, even steady; block, underline, bar).
    int CaretStyle() const { return XtermCodes ? Xterm.CaretStyle : 0; }
    // DECSCNM: the default colours swapped over the whole screen.
    bool ReverseScreen() const { return XtermCodes && Xterm.ReverseScreen; }
    // Combining marks and hyperlink targets of cells (TComTermChar::Extra).
    const TTermCellExtras& CellExtras() const { return Extras; }
    // Whether the device asked for mouse reports (the xterm emulation's modes 9, 1000, 1002,
    // 1003).
    bool MouseReporting() const { return XtermCodes && Xterm.MouseTracking != xmNone; }
    // The report of a mouse event, to the listener's Send, when the device asked for that kind;
    // returns whether the event belongs to the device (while reporting, every event but a
    // motion the device did not ask for).
    bool ReportMouse(const TTermMouse& Event);
    // Rows that scrolled off the top of the whole screen (not off a smaller scroll region, nor off
    // the alternate screen), up to its limit; none by default.
    const TTermHistory& History() const { return Scrollback; }
    void SetHistoryLimit(int Rows) {
        Scrollback.SetLimit(Rows);
        Screen.SetReportLeavingRows(Rows > 0);
    }
    void ClearHistory() { Scrollback.Clear(); }
    // The kept rows and the screen as one run of numbered lines, so that a place in the text keeps
    // its number while the text scrolls: screen row Y is line LinesOffTop() + Y, the newest kept
    // row line LinesOffTop(). Counts the rows that left the top of the whole main screen.
    long long LinesOffTop() const { return LinesOff; }
    long long FirstLine() const { return LinesOff + 1 - Scrollback.Size(); }
    long long LastLine() const { return LinesOff + RowCount; }
    // Line FirstLine()..LastLine(): a kept row's cells up to its last character, a screen row's all.
    std::span<const TComTermChar> LineCells(long long Line) const;
    // When line Line's first character arrived, in milliseconds since the epoch; 0 for not known.
    std::int64_t LineArrival(long long Line) const {
        return Line > LinesOff ? Screen.Arrival(static_cast<int>(Line - LinesOff))
                               : Scrollback.Arrival(static_cast<int>(LinesOff + 1 - Line));
    }
    // The time the bytes written next arrived; rows that get their first character from them keep
    // it. 0, the default, stamps nothing.
    void SetArrivalTime(std::int64_t Milliseconds) { ArrivalTime = Milliseconds; }
    // Whether line Line's text went on in the next line.
    bool LineWrapped(long long Line) const {
        return Line > LinesOff ? Screen.Wrapped(static_cast<int>(Line - LinesOff))
                               : Scrollback.Wrapped(static_cast<int>(LinesOff + 1 - Line));
    }
    // The terminal as after power-on: screen emptied, caret home, pen, modes and tab stops as at
    // start; the history stays.
    void Reset();

    // --- Settings
    bool AppCursorKeys = false;
    bool WrapLines = false;
    bool AppendLF = false;
    bool Force7Bit = false;
    bool LocalEcho = false;
    bool SendLF = false;
    TArrowKeys ArrowKeys = akTerminal;
    // Line ends translated in received blocks (ConvertReceived, first) and typed characters.
    TLineEndMap LineEnds;
    // Tell the listener of every character put on the screen. Off, runs of text are stored a row
    // at a time.
    bool CharacterEvents = false;

    // --- Damage since the last frame
    const TTermDamage& Damage() const { return Changes; }
    // Where the caret stood when the last frame was taken.
    TTermPoint FrameCaret() const { return CaretAtFrame; }
    bool FramePending() const { return Changes.Any() || Caret != CaretAtFrame; }
    // The painter has taken the damage.
    void FrameTaken() {
        Changes.Clear();
        CaretAtFrame = Caret;
    }
    // Everything counts as changed (the painter lost its picture).
    void DamageAll() { Changes.MarkAll(); }

  private:
    // TComTermBufferOwner
    void InvalidatePortion(const TTermRect& Cells) override { Changes.MarkRect(Cells); }
    void ScrollCells(const TTermRect& Cells, int RowsMoved) override {
        Changes.Scroll(Cells, RowsMoved);
        if (RowsMoved < 0 && Cells.Top == 1 && Cells.Bottom == RowCount && !Xterm.AltScreen)
            LinesOff -= RowsMoved;
    }
    void TopRowLeaving() override {
        if (Xterm.AltScreen) return;
        const int Length = Screen.GetLineLength(1);
        // A row that came and went within one block has the block's time.
        const std::int64_t Arrival = Screen.Arrival(1) != 0 || Length == 0 ? Screen.Arrival(1) : ArrivalTime;
        Scrollback.Push(Screen.RowData(1), Length, Screen.Wrapped(1), Arrival);
    }

    class WriteScope;
    template <typename DecoderType>
    const char* Feed(DecoderType& Decoder, const char* Bytes, const char* End);
    // The bytes to the decoder in use, also when a listener replaces it on the way.
    void Decode(const char* Bytes, const char* End);
    template <typename DecoderType>
    const char* PutRun(DecoderType& Decoder, const char* Bytes, const char* End);
    template <typename DecoderType>
    const char* PutTold(DecoderType& Decoder, const char* Bytes, const char* End);
    void PutPrintable(char Ch);
    // Wider than int, so that any count stops at the edge.
    void MoveCaretBy(long long Columns, long long Rows);
    bool PutCursorCode(TEscapeCode Code, const TEscapeParams* List);
    bool PutEraseCode(TEscapeCode Code);
    bool PutReportCode(TEscapeCode Code, TEscapeParams* List);
    void SetPen(const TTermAttributes& Value);
    void GridResized();

    // --- The xterm emulation: term_model_xterm.cpp (feeding, characters, controls, escape
    // sequences, modes, reports) and term_model_xterm_edit.cpp (caret, erasing, inserting and
    // deleting, scrolling).
    struct XtermSink;
    const char* FeedXterm(TEscapeCodesXterm& Decoder, const char* Bytes, const char* End);
    void EmulationChanged();
    void XtermGridResized();
    void XtermPrint(char32_t Point); // through the character set in use
    void XtermShow(char32_t Point);  // as it is
    void XtermPrintWide(char32_t Point, int Width);
    // A character of no width (a combining mark, a Hangul vowel or final) joins the one before
    // the caret: term_model_xterm_marks.cpp.
    void XtermCombine(char32_t Point);
    bool XtermHyperlink(std::string_view Text);
    const char* XtermPrintRun(const char* Bytes, const char* End);
    void XtermControl(unsigned char Byte);
    bool XtermSequence(const TXtermSequence& Sequence);
    bool XtermEscape(const TXtermSequence& Sequence);
    bool XtermCsi(const TXtermSequence& Sequence);
    bool XtermCaretCsi(const TXtermSequence& Sequence);
    bool XtermEditCsi(const TXtermSequence& Sequence);
    bool XtermModeCsi(const TXtermSequence& Sequence);
    bool XtermReportCsi(const TXtermSequence& Sequence);
    bool XtermSetMode(int Mode, bool Private, bool Value);
    void XtermAltScreen(bool Value, bool Clear, bool SaveCaret);
    void XtermReset();
    void XtermSoftReset();
    void SetXtermPen(const TXtermPen& Value);
    void XtermSaveCaret(TXtermSavedCaret& Into) const;
    void XtermRestoreCaret(const TXtermSavedCaret& From);
    // Caret moves: clamped, and a pending wrap is forgotten.
    void XtermMoveCaret(int X, int Y);
    void XtermMoveCaretBy(int Columns, int Rows);
    void XtermCursorPosition(int Row, int Column);
    void XtermLineFeed();
    void XtermReverseLineFeed();
    void XtermTab(int Count);
    // The region's rows move up (Count > 0) or down by Count; blank rows come in.
    void XtermScroll(int Top, int Bottom, int Count);
    // Blank cells in the pen's background (BCE), from X1 to X2 of row Y.
    void XtermErase(int Y, int X1, int X2);
    void XtermBlankIfTail(int Y, int X);
    void XtermBlankIfHead(int Y, int X);
    void XtermInsertCells(int Count);
    void XtermDeleteCells(int Count);
    int RegionTop() const { return Screen.ScrollRegionTop(); }
    int RegionBottom() const { return Screen.ScrollRegionBottom(); }

    TComTermBuffer Screen{*this};
    TTermDamage Changes;
    std::unique_ptr<TEscapeCodes> Codes;
    std::vector<std::unique_ptr<TEscapeCodes>> RetiredCodes;
    std::uint32_t DecoderGeneration = 0;
    int WriteDepth = 0;
    TComTermModelListener* Listener = nullptr;
    int ColumnCount;
    int RowCount;
    TTermPoint Caret{1, 1};
    TTermPoint SavedCaret{0, 0};
    TTermPoint CaretAtFrame{1, 1};
    TTermAttributes Pen;
    TTermAttributes SavedPen;
    TTermPalette Colours;
    TComTermChar PenCell;                    // GetCharAttr of Pen, kept so that a character costs no lookup
    TEscapeCodesXterm* XtermCodes = nullptr; // Codes, when it is the xterm emulation's
    TXtermState Xterm;
    TComTermBuffer AltScreen{*this}; // the grid not shown, while the alternate screen is
    TComTermChar XtermBlank;         // an erased cell: empty, or a space in the pen's background
    TTermHistory Scrollback;
    TSavedLinesErase SavedLinesErase;
    TTermCellExtras Extras;
    long long LinesOff = 0;
    std::int64_t ArrivalTime = 0;
    void StampArrivals();
};
