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
// The terminal's state and its commands live in the Qt-free model (terminal/term_model.h); the
// widget feeds it, forwards its events, sends its answers and keys through the port, and paints.
//
// Painting: the model collects changes as cell spans per row, rows moved and the caret's cell at the
// last frame; the widget hands them to Qt when the outermost operation ends (or at the next frame
// while a device floods the terminal), so a burst of line feeds moves the pixels once, repaints only
// what changed, and the caret is looked at once per frame, not per byte.
//
// Answers to the device's queries are written without waiting: a far end that never reads must not
// stall the GUI thread. An answer the line cannot take is dropped and counted (DroppedAnswers).

#include "platform/runtime/component.h"
#include "qtsupport/fonts.h"
#include "serial/com_async.h"
#include "serial/com_port.h"
#include "terminal/com_terminal_glyphs.h"
#include "terminal/escape_codes.h"
#include "terminal/term_buffer.h"
#include "terminal/term_model.h"
#include "terminal/term_search.h"
#include "terminal/term_selection.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QRawFont>
#include <QRegion>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QMenu;
class QPainter;
class QScrollBar;
class QTimer;
class TTermFindBar;

enum TTermCaret : std::uint8_t { tcBlock, tcUnderline, tcNone };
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
// Before the popup menu shows, at MousePos (viewport pixels); a handler that sets Handled shows none.
using TContextPopupEvent = std::function<void(platform::TObject* Sender, QPoint MousePos, bool& Handled)>;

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
                           private TComTermModelListener {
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
    void SaveCaretPos() { Model.SaveCaretPos(); }
    void RestoreCaretPos();
    void SaveAttr() { Model.SaveAttr(); }
    void RestoreAttr() { Model.RestoreAttr(); }
    TComTermChar GetCharAttr() const { return Model.GetCharAttr(); }
    void PerformTest(char Ch);
    void CreateEscapeCodes();

    // --- Keyboard and sending
    void SendChar(char Ch);
    void SendCode(TEscapeCode Code, TEscapeParams* List);
    void SendCodeNoEcho(TEscapeCode Code, TEscapeParams* List);
    virtual void KeyDown(int& Key, Qt::KeyboardModifiers Shift);
    virtual void KeyPress(char& Key);
    // Answers that were dropped because the line did not take them (not sent, or failed).
    std::uint64_t DroppedAnswers() const { return DroppedAnswerCount; }

    // --- Display
    bool CalculateMetrics();
    // Window cells, from 1, inclusive; only valid while a paint is running.
    void PaintTerminal(const TTermRect& Cells);
    // During a paint draws the cell; otherwise asks for that cell's repaint.
    void DrawChar(int Column, int Row, const TComTermChar& Cell);
    // Marks the window pixels of these buffer cells for repainting.
    void InvalidatePortion(const TTermRect& Cells);
    void CreateTerminalCaret();
    void InitCaret();
    void HideCaret();
    void ShowCaret();
    void UpdateScrollRange();
    void UpdateScrollPos();
    void ModifyScrollBar(TScrollBarKind Bar, TScrollCode Code, int Position);
    // Whether changes wait to be handed to Qt (at the next frame).
    bool UpdatesPending() const { return Model.FramePending() || CaretChanged; }
    // The size the widget takes to show the whole grid (with its border).
    QSize GridSize() const;

    // --- Settings dialog, font chooser and the text stream
    void ShowSetupDialog();
    void SelectFont();
    void SaveToStream(std::ostream& Stream) const;
    void LoadFromStream(std::istream& Stream);

    // --- Properties
    const TComTermModel& TerminalModel() const { return Model; }
    int Columns() const { return Model.Columns(); }
    void SetColumns(int Value);
    int Rows() const { return Model.Rows(); }
    void SetRows(int Value);
    TTermPoint CaretPos() const { return Model.CaretPos(); }
    // Rows that scrolled off the top are kept, up to this many (0, the default, keeps none), and
    // shown above the screen while the view is scrolled back into them.
    int History() const { return Model.History().Limit(); }
    void SetHistory(int Rows);
    // How many rows the view stands back from the live screen; 0 shows the screen itself.
    int HistoryOffset() const { return HistoryOffset_; }
    // Back into the history for Rows > 0, forward for Rows < 0; clamped to what is kept.
    void ScrollHistory(int Rows);
    // Forgets the kept rows; the screen stays.
    void ClearHistory();
    // The terminal as after power-on (the device's own reset); the history stays.
    void ResetTerminal();
    TTermPoint SavedCaretPos() const { return Model.SavedCaretPos(); }
    TTermPoint TopLeft() const { return TopLeftCell; }
    TTermAttributes CurrentAttributes() const { return Model.CurrentAttributes(); }
    TTermEmulation Emulation() const { return Emulation_; }
    void SetEmulation(TTermEmulation Value);
    TEscapeCodes* EscapeCodes() const { return Model.Decoder(); }
    const TComTermBuffer& Buffer() const { return Model.Buffer(); }
    bool AppCursorKeys() const { return Model.AppCursorKeys; }
    bool WrapLines() const { return Model.WrapLines; }
    void SetWrapLines(bool Value) { Model.WrapLines = Value; }
    bool AppendLF() const { return Model.AppendLF; }
    void SetAppendLF(bool Value) { Model.AppendLF = Value; }
    bool Force7Bit() const { return Model.Force7Bit; }
    void SetForce7Bit(bool Value) { Model.Force7Bit = Value; }
    bool LocalEcho() const { return Model.LocalEcho; }
    void SetLocalEcho(bool Value) { Model.LocalEcho = Value; }
    bool SendLF() const { return Model.SendLF; }
    void SetSendLF(bool Value) { Model.SendLF = Value; }
    TArrowKeys ArrowKeys() const { return Model.ArrowKeys; }
    void SetArrowKeys(TArrowKeys Value) { Model.ArrowKeys = Value; }
    bool WantTab() const { return WantTab_; }
    void SetWantTab(bool Value) { WantTab_ = Value; }
    bool TabStop() const;
    void SetTabStop(bool Value);
    TColor AltColor() const { return Model.Palette().Bold; }
    void SetAltColor(TColor Value);
    TColor Color() const { return Model.Palette().Background; }
    void SetColor(TColor Value);
    // The character font; its colour is FontColor.
    QFont Font() const { return font(); }
    void SetFont(const QFont& Value) { setFont(Value); }
    TColor FontColor() const { return Model.Palette().Font; }
    void SetFontColor(TColor Value);
    TTermCaret Caret() const { return CaretShape; }
    void SetCaret(TTermCaret Value);
    int CaretHeight() const { return CaretHeight_; }
    bool CaretCreated() const { return CaretCreated_; }
    // The caret's rectangle in viewport pixels (empty without a caret).
    QRect CaretRect() const;
    // Whether the caret is drawn right now (it blinks).
    bool CaretShown() const;
    // How long the caret blinks after the last key, click or received data before it stays shown, as
    // desktops do (10 s); 0 blinks for ever. A program waiting on an idle line then sleeps.
    int CaretBlinkTimeout() const { return CaretBlinkTimeout_; }
    bool CaretBlinking() const { return BlinkTimer.isActive(); }
    // Whether blinking text (SGR 5) is being blinked: only while some is on show and focused.
    bool TextBlinking() const { return TextBlinkTimer.isActive(); }
    void SetCaretBlinkTimeout(int Milliseconds) { CaretBlinkTimeout_ = Milliseconds; }
    TBorderStyle BorderStyle() const { return BorderStyle_; }
    void SetBorderStyle(TBorderStyle Value);
    TScrollStyle ScrollBars() const { return ScrollBars_; }
    void SetScrollBars(TScrollStyle Value);
    bool SmoothScroll() const { return SmoothScroll_; }
    void SetSmoothScroll(bool Value);
    int CharWidth() const { return CellWidth; }
    int CharHeight() const { return CellHeight; }
    // --- Selection and copy (com_terminal_selection.cpp). The left button selects (drag: characters,
    // double click: a word, triple click: a line, Shift+click extends), into the history and on past
    // an edge while dragged; the selection goes to the X PRIMARY selection when made, and
    // Ctrl+Shift+C or Ctrl+Insert copy it to the clipboard. Nothing of it goes to the line.
    const TTermSelection& Selection() const { return Selection_; }
    bool HasSelection() const { return !Selection_.Empty(); }
    // The characters shown: Unicode in the xterm emulation, Latin-1 otherwise.
    QString SelectedText() const;
    void CopySelection();
    void SelectAll();
    void ClearSelection();
    // The model's line shown in window row Row (from 1).
    long long LineOfWindowRow(int Row) const;

    // --- Find (com_terminal_find.cpp): Ctrl+Shift+S opens a find bar over the terminal that
    // searches the history and the screen; every match on show is highlighted, and the view
    // scrolls to the current one.
    static constexpr auto kFindKey = Qt::CTRL | Qt::SHIFT | Qt::Key_S;
    void ShowFindBar();
    bool FindBarShown() const;
    // Ignoring case unless asked; searching from the current match, or upwards from the bottom.
    void SetFindPattern(const QString& Text, bool CaseSensitive = false);
    // The next match above (Upwards) or below the current one, round the ends; false when none.
    bool FindAgain(bool Upwards);
    TTermMatch CurrentMatch() const { return Match; }
    // Brings line Line of the model into the window.
    void ShowLine(long long Line);

    // --- Time stamps on screen (com_terminal_timestamps.cpp): a gutter left of the grid shows each
    // row's arrival time (HH:MM:SS.mmm, local), kept with the row into the history. The grid and
    // what the device sees stay as they are. Off by default.
    bool ScreenTimestamps() const { return Gutter != nullptr; }
    void SetScreenTimestamps(bool Value);
    // Line ends mapped in what is received and typed (not in answers or sent files).
    TLineEndMap LineEndMap() const { return Model.LineEnds; }
    void SetLineEndMap(const TLineEndMap& Value) { Model.LineEnds = Value; }

    // The menu the right button (and the menu key) shows; none by default. Not owned.
    QMenu* PopupMenu() const { return PopupMenu_; }
    void SetPopupMenu(QMenu* Value) { PopupMenu_ = Value; }

    // --- Events
    TChScreenEvent OnChar;
    TEscapeEvent OnGetEscapeCodes;
    TStrRecvEvent OnStrRecieved;
    // Sees each received block first and may take bytes out of it (a file transfer takes them all
    // while it runs); the terminal shows what is left. Unset, a block goes straight on.
    std::function<void(std::string& Block)> ReceiveFilter;
    TUnhandledEvent OnUnhandledCode;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TContextPopupEvent OnContextPopup;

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
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;
    void scrollContentsBy(int Dx, int Dy) override;
    bool viewportEvent(QEvent* Event) override;
    QSize sizeHint() const override;

  private:
    // TComTermModelListener
    void CharacterPut(char Ch) override { DoChar(Ch); }
    void UnhandledCode(TEscapeCode Code, const std::string& Data) override { DoUnhandledCode(Code, Data); }
    void Answer(const std::string& Bytes) override;
    bool CanSend() const override { return Connected(); }
    void Send(const std::string& Bytes) override;
    bool ColumnsRequested(int Value) override {
        SetColumns(Value);
        return true;
    }

    // Painting changes are batched while one of these lives; the outermost hands them to Qt.
    class UpdateBatch;
    friend class UpdateBatch;
    friend class CaretHidden;
    void InvalidateAll();
    void FlushUpdates();
    void RequestDeferredPaint();
    void ApplyUpdates();
    void ApplyScroll(const TTermDamage& Damage);
    void ApplyCaret();
    // The window cell of buffer cell (X, Y); X 0 when it is not in the window.
    TTermPoint WindowCellOf(int X, int Y) const;
    void UpdateWindowCell(TTermPoint Cell);
    // Recomputes how many window columns and rows show grid cells; after every change of the
    // viewport's size, the cell size, the grid size or TopLeft.
    void RefreshViewExtent();
    QRect WindowCellRect(int Column, int Row) const;
    void PaintDesignSample(QPainter& Painter);
    void PaintRun(QPainter& Painter, int Column, int Row, const TComTermChar* Cells, int Count);
    // A run's glyphs: from the glyph table, or through CellGlyphs for what the table cannot draw.
    void PaintGlyphs(QPainter& Painter, const QRect& Box, const TComTermChar* Cells, int Count, int CellsEach,
                     const QColor& Front);
    // How a cell's attributes show (com_terminal_attributes.cpp); notes blinking text on show.
    struct TCellLook {
        QColor Front;
        QColor Back;
        bool Glyphs; // false: concealed, or blinking text in its off phase
    };
    TCellLook LookOf(const TComTermChar& Cell);
    void PaintLines(QPainter& Painter, const QRect& Box, const TComTermChar& Cell, const QColor& Front);
    void KeepTextBlinking();
    void BlinkText();
    // Mouse reports (com_terminal_mouse.cpp): true when the event went to the device.
    bool MouseToDevice(const QMouseEvent& Event, TTermMouseAction Action);
    bool WheelToDevice(const QWheelEvent& Event);
    // The grid cell under a viewport point, clamped into the grid.
    TTermPoint GridCellAt(QPoint Position) const;
    // A Ctrl+click on a hyperlink opens its target; the hovered link's target shows as a tool tip.
    bool OpenLinkAt(QPoint Position);
    bool ShowLinkTip(QPoint Position, QPoint GlobalPosition);
    // DECSCUSR's caret in the caret's size and blinking.
    void FollowCaretStyle();
    void ApplyFrameStyle();
    void ApplyScrollBarPolicy();
    void FontChanged();
    void DestroyCaret();
    void RestartBlink();
    // A key or a click: a caret that stopped blinking blinks again, from its shown phase.
    void WakeCaret();
    void GridChanged();
    void UsePalette(TColor Font, TColor Background, TColor Bold);
    void WriteToPort(const std::string& Str);
    void HandleKey(QKeyEvent* Event);
    // Shift+PageUp and Shift+PageDown while there is a history: true when the key moved the view.
    bool HistoryKey(const QKeyEvent& Event);
    // The cell shown at buffer cell (X, Y) of the view: a kept row's while scrolled back.
    TComTermChar ShownChar(int X, int Y) const;
    // Answers whose writes have ended are finished (the links are told) and freed.
    void ReapAnswers();
    // Ends the answers still in progress before the port goes: the device must not write from
    // records that are freed.
    void AbandonAnswers();

    TCustomComPort* Port = nullptr;
    std::unique_ptr<TComLink> Link;
    TComTermModel Model{80, 24, false};
    TTermEmulation Emulation_ = teVT100orANSI;
    TTermPoint TopLeftCell{1, 1};
    bool WantTab_ = false;
    TTermCaret CaretShape = tcBlock;
    int CaretHeight_ = 0;
    bool CaretCreated_ = false;
    int CaretHideCount = 0;
    bool CaretBlinkOn = true;
    bool CaretChanged = false; // shown, hidden or blinked since the last frame
    QBasicTimer BlinkTimer;
    QElapsedTimer BlinkClock; // since the caret last restarted blinking
    int CaretBlinkTimeout_ = 10000;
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
    std::vector<quint32> GlyphOf;                      // characters 0..255
    std::unordered_map<char32_t, quint32> WideGlyphOf; // the xterm emulation's others, as met
    quint32 GlyphIndex(char32_t Ch);
    TCellGlyphs CellGlyphs;
    int Baseline = 12;
    bool BlinkSeen = false;  // a painted cell blinks
    bool TextBlinkOn = true; // blinking text is shown in this phase
    QBasicTimer TextBlinkTimer;
    int AppliedCaretStyle = 0; // the DECSCUSR style the caret was made for
    TTermPoint LastMouseCell;  // where the last reported motion was

    // The selection's side of the mouse and the picture.
    void SelectionPress(const QMouseEvent& Event);
    void SelectionDrag(QPoint Position);
    void SelectionRelease();
    bool SelectionKey(const QKeyEvent& Event);
    TTermTextPoint TextPointAt(QPoint Position, bool Boundary) const;
    void SelectionChanged(const TTermSelection& Old);
    void FollowSelection();
    void PaintSelection(QPainter& Painter, const QRegion& Region);
    void AutoScroll();
    bool FindKey(const QKeyEvent& Event);
    void FindFrom(TTermTextPoint From, bool Upwards);
    void PaintMatches(QPainter& Painter, const QRegion& Region);
    TTermSelection Selection_;
    TTermSearch Search;
    TTermMatch Match;
    TTermFindBar* FindBar = nullptr;
    class TimeGutter;
    TimeGutter* Gutter = nullptr;
    void UpdateOverlays();
    // Milliseconds since the epoch.
    static std::int64_t ArrivalNow();
    bool Selecting = false;
    int ClickCount = 0;
    QPoint LastClick;
    QElapsedTimer ClickClock;
    QPoint DragPosition;
    QTimer* AutoScrollTimer = nullptr;

    QMenu* PopupMenu_ = nullptr;
    int ViewColumns = 0;
    int ViewRows = 0;
    int HistoryOffset_ = 0;
    int WheelAngle = 0; // eighths of a degree not yet turned into rows
    int BatchDepth = 0;
    // What a paint asked for in the middle of an operation (a handler's event processing) would show
    // half of it: it is painted once the operation is over, the old pixels standing meanwhile.
    QRegion DeferredPaint;
    QPainter* ActivePainter = nullptr;

    // Answers in progress, oldest first; at most this many wait for the line at once.
    static constexpr std::size_t kMaxPendingAnswers = 32;
    std::vector<PAsync> PendingAnswers;
    QBasicTimer AnswerTimer;
    std::uint64_t DroppedAnswerCount = 0;
};

// The terminal with every property public; the program's main window holds one.
class TComTerminal : public TCustomComTerminal {
    Q_OBJECT
  public:
    using TCustomComTerminal::TCustomComTerminal;
    std::string ClassName() const override { return "TComTerminal"; }
};
