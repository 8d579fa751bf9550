#pragma once
// TCustomComTerminal, the terminal window: takes the blocks its port receives, interprets them
// through the decoder of its emulation onto its screen buffer, answers the device's queries, paints
// the screen with a caret, and sends typed keys to the port. TComTerminal is the class the program
// uses.
//
// Threading: everything runs on the GUI thread. The port delivers its link callbacks there; the
// terminal takes no locks.
//
// Life: like a component read from a form, a terminal has no decoder and no grid until Loaded();
// its creator calls Loaded() once the properties are set. Text written before that is dropped.
//
// Painting: changes are collected as dirty cell spans per window row and a pending vertical scroll,
// and handed to Qt when the outermost operation ends (or at the next frame while a device floods the
// terminal), so a burst of line feeds moves the pixels once and repaints only what changed.

#include "platform/component.h"
#include "qtsupport/fonts.h"
#include "serial/com_port.h"
#include "terminal/escape_codes.h"
#include "terminal/term_buffer.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QRawFont>
#include <algorithm>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QScrollBar;

enum TTermEmulation : std::uint8_t { teVT100orANSI, teVT52, teNone };
enum TTermCaret : std::uint8_t { tcBlock, tcUnderline, tcNone };
enum TArrowKeys : std::uint8_t { akTerminal, akWindows };
enum TAdvanceCaret : std::uint8_t { acChar, acReturn, acLineFeed, acReverseLineFeed, acTab, acBackspace };
enum TBorderStyle : std::uint8_t { bsNone, bsSingle };
enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
// The scroll notifications' codes, as the scroll bars report them.
enum TScrollCode : std::uint8_t {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};
enum TScrollBarKind : std::uint8_t { sbHorizontal, sbVertical };

// The toolkit's colours: 0x00BBGGRR.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

inline QColor ToQColor(TColor Value) {
    return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                  static_cast<int>((Value >> 16) & 0xFF));
}

struct TTermPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TTermPoint&) const = default;
};

struct TTermAttributes {
    bool Reverse = false;
    bool Bold = false;
    bool Underline = false;
    bool operator==(const TTermAttributes&) const = default;
};

class TCustomComTerminal;

using TChScreenEvent = std::function<void(platform::TObject* Sender, char Ch)>;
using TStrRecvEvent = std::function<void(platform::TObject* Sender, std::string& Str)>;
using TUnhandledEvent =
    std::function<void(platform::TObject* Sender, TEscapeCode Code, const std::string& Data)>;
// A handler that creates a decoder hands it over through EscapeCodes; the terminal owns it then.
using TEscapeEvent =
    std::function<void(platform::TObject* Sender, std::unique_ptr<TEscapeCodes>& EscapeCodes)>;
// Key codes are Qt's (Qt::Key); a handler may change Key, 0 meaning no key.
using TKeyEvent = std::function<void(platform::TObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
// A handler may change the character; the result is sent whatever it is.
using TKeyPressEvent = std::function<void(platform::TObject* Sender, char& Key)>;

// The font every new terminal starts with: "Fixedsys" in white at 12 pixels (9 points at 96 DPI),
// with "Fixedsys" resolved to an installed fixed-pitch family. Its family is also the fallback when a
// chosen font is not fixed-pitch.
struct TTermFont {
    QFont Font;
    TColor Color = clWhite;
};
const TTermFont& ComTerminalFont();
// The installed family that stands for "Fixedsys", and the test for a really fixed-pitch font.
using qtsupport::FixedPitchFamily;
using qtsupport::IsFixedPitch;

class TCustomComTerminal : public QAbstractScrollArea,
                           public platform::TComponent,
                           public TComTermBufferOwner {
    Q_OBJECT
  public:
    // Parent and Owner both delete their children: give one of them at most.
    explicit TCustomComTerminal(QWidget* Parent = nullptr, platform::TComponent* Owner = nullptr);
    ~TCustomComTerminal() override;
    std::string ClassName() const override { return "TCustomComTerminal"; }

    // --- Attachment
    TCustomComPort* ComPort() const { return Port; }
    void SetComPort(TCustomComPort* Value);
    bool Connected() const;
    void SetConnected(bool Value);

    // Creates the decoder and, outside a form designer, the grid.
    void Loaded() override;

    // --- Receiving and interpreting
    void RxBuf(platform::TObject* Sender, const char* Buffer, std::int32_t Count);
    void StringReceived(std::string Str);
    void Write(const char* Buffer, std::int32_t Count);
    void WriteStr(const std::string& Str);
    void WriteEscCode(TEscapeCode Code, TEscapeParams& List);
    void PutChar(char Ch);
    bool PutEscapeCode(TEscapeCode Code, TEscapeParams* List);
    void AdvanceCaret(TAdvanceCaret Kind);
    void MoveCaret(int X, int Y);
    void ClearScreen();
    void SetAttributes(const TEscapeParams& List);
    void SetMode(const TEscapeParams& List, bool Value);
    void SaveCaretPos() { SavedCaret = Caret_; }
    void RestoreCaretPos() { MoveCaret(SavedCaret.X, SavedCaret.Y); }
    void SaveAttr() { SavedAttributes = Attributes; }
    void RestoreAttr() { Attributes = SavedAttributes; }
    TComTermChar GetCharAttr() const {
        TComTermChar Cell;
        Cell.FrontColor = Attributes.Bold ? AltColor_ : Attributes.Reverse ? Color_ : FontColor_;
        Cell.BackColor = Attributes.Reverse ? FontColor_ : Color_;
        Cell.Underline = Attributes.Underline;
        return Cell;
    }
    void PerformTest(char Ch);
    void CreateEscapeCodes();

    // --- Keyboard and sending
    void SendChar(char Ch);
    void SendCode(TEscapeCode Code, TEscapeParams* List);
    void SendCodeNoEcho(TEscapeCode Code, TEscapeParams* List);
    virtual void KeyDown(int& Key, Qt::KeyboardModifiers Shift);
    virtual void KeyPress(char& Key);

    // --- Display
    bool CalculateMetrics();
    // Window cells, from 1, inclusive; only valid while a paint is running.
    void PaintTerminal(const TTermRect& Cells);
    // During a paint draws the cell; otherwise asks for that cell's repaint.
    void DrawChar(int Column, int Row, const TComTermChar& Cell);
    void InvalidatePortion(const TTermRect& Cells) override;
    void CreateTerminalCaret();
    void InitCaret();
    void HideCaret();
    void ShowCaret();
    void UpdateScrollRange();
    void UpdateScrollPos();
    void ModifyScrollBar(TScrollBarKind Bar, TScrollCode Code, int Position);
    // Whether changes wait to be handed to Qt (at the next frame).
    bool UpdatesPending() const { return HasDirt; }
    // The size the widget takes to show the whole grid (with its border).
    QSize GridSize() const;

    // --- Settings dialog, font chooser and the text stream
    void ShowSetupDialog();
    void SelectFont();
    void SaveToStream(std::ostream& Stream) const;
    void LoadFromStream(std::istream& Stream);

    // --- Properties
    int Columns() const override { return ColumnCount; }
    void SetColumns(int Value);
    int Rows() const override { return RowCount; }
    void SetRows(int Value);
    TTermPoint CaretPos() const { return Caret_; }
    TTermPoint SavedCaretPos() const { return SavedCaret; }
    TTermPoint TopLeft() const { return TopLeftCell; }
    TTermAttributes CurrentAttributes() const { return Attributes; }
    TTermEmulation Emulation() const { return Emulation_; }
    void SetEmulation(TTermEmulation Value);
    TEscapeCodes* EscapeCodes() const { return Decoder.get(); }
    const TComTermBuffer& Buffer() const { return *ScreenBuffer; }
    bool AppCursorKeys() const { return AppCursorKeys_; }
    bool WrapLines() const { return WrapLines_; }
    void SetWrapLines(bool Value) { WrapLines_ = Value; }
    bool AppendLF() const { return AppendLF_; }
    void SetAppendLF(bool Value) { AppendLF_ = Value; }
    bool Force7Bit() const { return Force7Bit_; }
    void SetForce7Bit(bool Value) { Force7Bit_ = Value; }
    bool LocalEcho() const { return LocalEcho_; }
    void SetLocalEcho(bool Value) { LocalEcho_ = Value; }
    bool SendLF() const { return SendLF_; }
    void SetSendLF(bool Value) { SendLF_ = Value; }
    TArrowKeys ArrowKeys() const { return ArrowKeys_; }
    void SetArrowKeys(TArrowKeys Value) { ArrowKeys_ = Value; }
    bool WantTab() const { return WantTab_; }
    void SetWantTab(bool Value) { WantTab_ = Value; }
    bool TabStop() const;
    void SetTabStop(bool Value);
    TColor AltColor() const { return AltColor_; }
    void SetAltColor(TColor Value);
    TColor Color() const { return Color_; }
    void SetColor(TColor Value);
    // The character font; its colour is FontColor.
    QFont Font() const { return font(); }
    void SetFont(const QFont& Value) { setFont(Value); }
    TColor FontColor() const { return FontColor_; }
    void SetFontColor(TColor Value);
    TTermCaret Caret() const { return CaretShape; }
    void SetCaret(TTermCaret Value);
    int CaretHeight() const { return CaretHeight_; }
    bool CaretCreated() const { return CaretCreated_; }
    // The caret's rectangle in viewport pixels (empty without a caret).
    QRect CaretRect() const;
    // Whether the caret is drawn right now (it blinks).
    bool CaretShown() const;
    TBorderStyle BorderStyle() const { return BorderStyle_; }
    void SetBorderStyle(TBorderStyle Value);
    TScrollStyle ScrollBars() const { return ScrollBars_; }
    void SetScrollBars(TScrollStyle Value);
    bool SmoothScroll() const { return SmoothScroll_; }
    void SetSmoothScroll(bool Value);
    int CharWidth() const override { return CellWidth; }
    int CharHeight() const override { return CellHeight; }

    // --- Events
    TChScreenEvent OnChar;
    TEscapeEvent OnGetEscapeCodes;
    TStrRecvEvent OnStrRecieved;
    TUnhandledEvent OnUnhandledCode;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

  protected:
    // The event hooks; each calls its handler when one is assigned.
    virtual void DoChar(char Ch);
    virtual void DoGetEscapeCodes(std::unique_ptr<TEscapeCodes>& EscapeCodes);
    virtual void DoStrRecieved(std::string& Str);
    virtual void DoUnhandledCode(TEscapeCode Code, const std::string& Data);

    void Notification(platform::TComponent* Component, platform::TOperation Operation) override;

    // Qt
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;
    void scrollContentsBy(int Dx, int Dy) override;
    bool viewportEvent(QEvent* Event) override;
    QSize sizeHint() const override;

  private:
    // TComTermBufferOwner
    int ClientWidth() const override;
    int ClientHeight() const override;
    bool DoubleBuffered() const override { return false; }
    void InvalidateAll() override;
    void ScrollClientArea(const TTermRect& Area, int Dy) override;

    // Painting changes are batched while one of these lives; the outermost hands them to Qt.
    class UpdateBatch;
    friend class UpdateBatch;
    void FlushUpdates();
    void ApplyUpdates();
    void MarkWindowCells(int Left, int Top, int Right, int Bottom);
    void MarkCaretCell();
    // MarkWindowCells for one cell, on the path of every received character.
    void MarkWindowCell(int Column, int Row) {
        HasDirt = true;
        if (AllDirty || Column < 1 || Column > ViewColumns || Row < 1 || Row > ViewRows) return;
        if (static_cast<int>(Dirty.size()) < Row) [[unlikely]]
            GrowDirty(Row);
        DirtySpan& Span = Dirty[static_cast<std::size_t>(Row - 1)];
        if (Span.Left > Span.Right) {
            Span = {Column, Column};
        } else {
            Span.Left = std::min(Span.Left, Column);
            Span.Right = std::max(Span.Right, Column);
        }
    }
    // Out of line, so that the per-character path stays small enough to be inlined.
    void GrowDirty(int Rows);
    int VisibleRows() const { return ViewRows; }
    // Recomputes how many window columns and rows show grid cells; after every change of the
    // viewport's size, the cell size, the grid size or TopLeft.
    void RefreshViewExtent();
    // A printable character at the caret, inside a running write.
    void PutPrintable(char Ch);
    template <typename Decoder> const char* Feed(Decoder& Codes, const char* Bytes, const char* End);
    QRect WindowCellRect(int Column, int Row) const;
    void PaintDesignSample(QPainter& Painter);
    void PaintRun(QPainter& Painter, int Column, int Row, const TComTermChar* Cells, int Count);
    void ApplyFrameStyle();
    void ApplyScrollBarPolicy();
    void FontChanged();
    void DestroyCaret();
    void RestartBlink();
    void GridChanged();
    void WriteToPort(const std::string& Str);
    void HandleKey(QKeyEvent* Event);

    TCustomComPort* Port = nullptr;
    std::unique_ptr<TComLink> Link;
    std::unique_ptr<TComTermBuffer> ScreenBuffer;
    std::unique_ptr<TEscapeCodes> Decoder;
    std::uint32_t DecoderChanges = 0; // a write in progress notices a replaced decoder
    TTermEmulation Emulation_ = teVT100orANSI;
    int ColumnCount = 80;
    int RowCount = 24;
    TTermPoint Caret_{1, 1};
    TTermPoint SavedCaret{0, 0};
    TTermPoint TopLeftCell{1, 1};
    TTermAttributes Attributes;
    TTermAttributes SavedAttributes;
    bool AppCursorKeys_ = false;
    bool WrapLines_ = false;
    bool AppendLF_ = false;
    bool Force7Bit_ = false;
    bool LocalEcho_ = false;
    bool SendLF_ = false;
    TArrowKeys ArrowKeys_ = akTerminal;
    bool WantTab_ = false;
    TColor AltColor_ = 10921638;
    TColor Color_ = clBlack;
    TColor FontColor_ = clWhite;
    TTermCaret CaretShape = tcBlock;
    int CaretHeight_ = 0;
    bool CaretCreated_ = false;
    int CaretHideCount = 0;
    bool CaretBlinkOn = true;
    QBasicTimer BlinkTimer;
    QBasicTimer FrameTimer;
    QElapsedTimer FrameClock;
    TTermPoint PaintedCaret{0, 0}; // window cell whose pixels show the caret; X 0 when none
    TBorderStyle BorderStyle_ = bsSingle;
    TScrollStyle ScrollBars_ = ssBoth;
    bool SmoothScroll_ = false;
    bool UpdatingScrollRange = false;
    int CellWidth = 8;
    int CellHeight = 16;
    // The glyph of each of the 256 characters in the terminal's font, drawn at cell positions.
    QRawFont GlyphFont;
    std::vector<quint32> GlyphOf;
    int Baseline = 12;

    // Pending picture changes, in window rows from 1: per row the dirty columns (Left > Right when
    // clean), and the rows the picture still has to move (negative: up).
    struct DirtySpan {
        int Left = 1;
        int Right = 0;
    };
    std::vector<DirtySpan> Dirty;
    int ViewColumns = 0;
    int ViewRows = 0;
    int PendingScrollRows = 0;
    bool AllDirty = false;
    bool HasDirt = false;
    int BatchDepth = 0;
    QPainter* ActivePainter = nullptr;
};

// The terminal with every property public; the program's main window holds one.
class TComTerminal : public TCustomComTerminal {
    Q_OBJECT
  public:
    using TCustomComTerminal::TCustomComTerminal;
    std::string ClassName() const override { return "TComTerminal"; }
};
