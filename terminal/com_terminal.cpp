// Construction, attachment to a port, the emulation's decoder, the grid size and the plain settings.
#include "terminal/com_terminal_private.h"

#include <QApplication>
#include <QScrollBar>
#include <algorithm>

TCustomComTerminal::TCustomComTerminal(QWidget* Parent, platform::TComponent* Owner)
    : QAbstractScrollArea(Parent), platform::TComponent(Owner), Link(std::make_unique<TComLink>()) {
    Model.SetListener(this);
    // DoChar is a hook a subclass may override: every character is told.
    Model.CharacterEvents = true;
    Link->OnRxBuf = [this](platform::TObject* Sender, const char* Buffer, std::int32_t Count) {
        RxBuf(Sender, Buffer, Count);
    };
    // Every pixel of the viewport is painted by us, which is what lets QWidget::scroll move pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    // Motion reaches the device's mouse reports (mode 1003) also with no button down.
    viewport()->setMouseTracking(true);
    SetTabStop(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    ApplyFrameStyle();
    ApplyScrollBarPolicy();
    horizontalScrollBar()->setTracking(SmoothScroll_);
    verticalScrollBar()->setTracking(SmoothScroll_);
    const TTermFont& Initial = ComTerminalFont();
    UsePalette(Initial.Color, clBlack, 10921638);
    setFont(Initial.Font);
    FontChanged();
    resize(400, 250);
}

TCustomComTerminal::~TCustomComTerminal() {
    BlinkTimer.stop();
    // Detach while every member is alive: the port may still call the link.
    try {
        AbandonAnswers();
        SetComPort(nullptr);
    } catch (...) {
        // A port that refuses the unregistration has forgotten the link anyway.
    }
    DestroyComponent();
}

// --- Attachment

void TCustomComTerminal::SetComPort(TCustomComPort* Value) {
    if (Value == Port) return;
    AbandonAnswers();
    MoveLink(*this, *Link, Port, Value);
}

bool TCustomComTerminal::Connected() const {
    return Port != nullptr && Port->Connected();
}

void TCustomComTerminal::SetConnected(bool Value) {
    if (Port) Port->SetConnected(Value);
}

void TCustomComTerminal::Notification(platform::TComponent* Component, platform::TOperation Operation) {
    platform::TComponent::Notification(Component, Operation);
    // The port forgets its links as it goes; only our side is left to clear.
    if (Operation == platform::opRemove && Component == Port) {
        // A port closes before it goes, which ends every write of its device; were it still open,
        // ours would be ended here.
        AbandonAnswers();
        Port = nullptr;
    }
}

void TCustomComTerminal::Loaded() {
    platform::TComponent::Loaded();
    CreateEscapeCodes();
    if (!IsDesigning()) {
        Model.MakeGrid();
        MoveCaret(CaretPos().X, CaretPos().Y);
        InvalidateAll();
    }
}

// --- Emulation

void TCustomComTerminal::CreateEscapeCodes() {
    if (IsDesigning()) return;
    if (Emulation_ != teNone) {
        Model.SetDecoder(TComTermModel::MakeDecoder(Emulation_));
        return;
    }
    std::unique_ptr<TEscapeCodes> Supplied;
    Model.SetDecoder(nullptr);
    DoGetEscapeCodes(Supplied);
    Model.SetDecoder(std::move(Supplied));
}

void TCustomComTerminal::SetEmulation(TTermEmulation Value) {
    if (Value == Emulation_) return;
    Emulation_ = Value;
    if (IsLoading()) return;
    Model.SetDecoder(nullptr);
    CreateEscapeCodes();
}

// --- Hooks

void TCustomComTerminal::DoChar(char Ch) {
    if (OnChar) OnChar(this, Ch);
}

void TCustomComTerminal::DoGetEscapeCodes(std::unique_ptr<TEscapeCodes>& EscapeCodes) {
    if (OnGetEscapeCodes) OnGetEscapeCodes(this, EscapeCodes);
}

void TCustomComTerminal::DoStrRecieved(std::string& Str) {
    if (OnStrRecieved) OnStrRecieved(this, Str);
}

void TCustomComTerminal::DoUnhandledCode(TEscapeCode Code, const std::string& Data) {
    if (OnUnhandledCode) OnUnhandledCode(this, Code, Data);
}

// --- Grid size

void TCustomComTerminal::SetColumns(int Value) {
    UpdateBatch Batch(*this);
    if (Model.SetColumns(Value, !IsLoading() && !IsDesigning())) GridChanged();
}

void TCustomComTerminal::SetRows(int Value) {
    UpdateBatch Batch(*this);
    if (Model.SetRows(Value, !IsLoading() && !IsDesigning())) GridChanged();
}

// The model has made the new grid and brought the caret into it; the window follows.
void TCustomComTerminal::GridChanged() {
    RefreshViewExtent();
    updateGeometry();
    UpdateScrollRange();
    InvalidateAll();
}

// --- Plain settings

bool TCustomComTerminal::TabStop() const {
    return (focusPolicy() & Qt::TabFocus) != 0;
}

void TCustomComTerminal::SetTabStop(bool Value) {
    // Click focus is granted by mousePressEvent itself, only with a tab stop.
    setFocusPolicy(Value ? Qt::TabFocus : Qt::NoFocus);
}

void TCustomComTerminal::UsePalette(TColor Font, TColor Background, TColor Bold) {
    Model.SetPalette({Font, Background, Bold});
}

void TCustomComTerminal::SetAltColor(TColor Value) {
    // Cells keep the colour they were written in; only new bold text changes.
    UsePalette(FontColor(), Color(), Value);
}

void TCustomComTerminal::SetColor(TColor Value) {
    if (Value == Color()) return;
    UsePalette(FontColor(), Value, AltColor());
    InvalidateAll();
    FlushUpdates();
}

void TCustomComTerminal::SetFontColor(TColor Value) {
    if (Value == FontColor()) return;
    UsePalette(Value, Color(), AltColor());
    InvalidateAll();
    FlushUpdates();
}

void TCustomComTerminal::SetBorderStyle(TBorderStyle Value) {
    if (Value == BorderStyle_) return;
    BorderStyle_ = Value;
    ApplyFrameStyle();
    updateGeometry();
    UpdateScrollRange();
}

void TCustomComTerminal::SetScrollBars(TScrollStyle Value) {
    if (Value == ScrollBars_) return;
    ScrollBars_ = Value;
    ApplyScrollBarPolicy();
    // A bar that may not show must not leave the view scrolled.
    if (Value == ssNone || Value == ssVertical) horizontalScrollBar()->setRange(0, 0);
    if (Value == ssNone || Value == ssHorizontal) verticalScrollBar()->setRange(0, 0);
    UpdateScrollRange();
}

void TCustomComTerminal::SetSmoothScroll(bool Value) {
    SmoothScroll_ = Value;
    horizontalScrollBar()->setTracking(Value);
    verticalScrollBar()->setTracking(Value);
}

void TCustomComTerminal::ApplyFrameStyle() {
    if (BorderStyle_ == bsSingle) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

void TCustomComTerminal::ApplyScrollBarPolicy() {
    const bool Horizontal = ScrollBars_ == ssHorizontal || ScrollBars_ == ssBoth;
    const bool Vertical = ScrollBars_ == ssVertical || ScrollBars_ == ssBoth;
    setHorizontalScrollBarPolicy(Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
