#pragma once
// A window-less terminal for the benchmark and the fuzz target: decoded characters and commands act
// on a screen buffer the way the terminal control acts on them (caret moves, wraps and scrolls,
// erasing, tab stops, attributes, modes, saved caret, answers to queries), without a port, painting
// or a caret on screen. Answers are counted, not sent.
//
// Threading: one thread.

#include "terminal/escape_codes.h"
#include "terminal/term_buffer.h"

#include <cstddef>
#include <string>

class TScreenInterpreter final : public TComTermBufferOwner {
  public:
    static constexpr TColor FontColor = 0xFFFFFF;
    static constexpr TColor BackgroundColor = 0x000000;
    static constexpr TColor AltColor = 10921638; // bold characters

    // The decoder is not owned; the grid is made at once.
    TScreenInterpreter(TEscapeCodes& Decoder, int Columns = 80, int Rows = 24);

    // Received bytes, as the terminal writes them: through the decoder onto the screen.
    void Write(const char* Bytes, std::size_t Count);

    const TComTermBuffer& Buffer() const { return ScreenBuffer; }
    int CaretX() const { return CaretColumn; }
    int CaretY() const { return CaretRow; }

    bool WrapLines = false;
    bool AppCursorKeys = false;
    std::size_t AnswerBytes = 0;    // bytes the terminal would have sent to the device
    std::size_t UnhandledCodes = 0; // commands the terminal does not act on
    std::size_t Repaints = 0;       // requests to repaint cells or the whole window
    std::size_t Scrolls = 0;        // requests to move the picture

    // TComTermBufferOwner
    int Columns() const override { return ColumnCount; }
    int Rows() const override { return RowCount; }
    int CharWidth() const override { return 8; }
    int CharHeight() const override { return 16; }
    int ClientWidth() const override { return ColumnCount * 8; }
    int ClientHeight() const override { return RowCount * 16; }
    bool DoubleBuffered() const override { return false; }
    void InvalidateAll() override { ++Repaints; }
    void InvalidatePortion(const TTermRect&) override { ++Repaints; }
    void ScrollClientArea(const TTermRect&, int) override { ++Scrolls; }

  private:
    enum class Advance { Char, Return, LineFeed, ReverseLineFeed, Tab, Backspace };

    template <typename Codes> void WriteThrough(Codes& Codec, const char* Bytes, std::size_t Count);
    void PutChar(char Ch);
    // A character from the space up, where the caret is; the common case inline.
    void PutPrintable(char Ch) {
        ScreenBuffer.SetChar(
            CaretColumn, CaretRow,
            {Ch, AttributeCell.FrontColor, AttributeCell.BackColor, AttributeCell.Underline});
        if (CaretColumn < ColumnCount)
            ++CaretColumn;
        else
            AdvanceCaret(Advance::Char);
    }
    void AdvanceCaret(Advance Kind);
    void MoveCaret(int X, int Y);
    bool PutEscapeCode(TEscapeCode Code, TEscapeParams& List);
    void SetAttributes(const TEscapeParams& List);
    void SetMode(const TEscapeParams& List, bool Value);
    void SetColumns(int Value);
    void SendAnswer(TEscapeCode Code, const TEscapeParams* List);
    void PerformTest(char Ch);
    TComTermChar GetCharAttr() const;

    struct Attributes {
        bool Reverse = false;
        bool Bold = false;
        bool Underline = false;
    };

    TEscapeCodes& Decoder;
    int ColumnCount;
    int RowCount;
    TComTermBuffer ScreenBuffer{*this};
    int CaretColumn = 1;
    int CaretRow = 1;
    int SavedColumn = 0;
    int SavedRow = 0;
    Attributes Current;
    Attributes Saved;
    TComTermChar AttributeCell; // GetCharAttr of Current, kept so that a character costs no lookup
};
