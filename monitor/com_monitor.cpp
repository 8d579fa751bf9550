#include "monitor/com_monitor.h"

#include "qtsupport/byte_text.h"
#include "qtsupport/exception_display.h"
#include "qtsupport/fonts.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>
#include <vector>

namespace {

// --- The font

// "Courier" at 11 pixels. Where no real Courier is installed the name is made to stand for an
// installed fixed-pitch face, instead of whatever a font-configuration alias happens to pick.
QFont MonitorFont() {
    static const bool mapped = [] {
        qtsupport::StandInWithFixedPitch(QStringLiteral("Courier"));
        return true;
    }();
    (void)mapped;
    QFont font(QStringLiteral("Courier"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// --- Row text

// A row is one paragraph of the document whatever a handler put into it: a line break in the text
// would split the row in two and put every later row beside the wrong buffer entry.
QString ShownText(const std::string& row) {
    QString text = qtsupport::BytesToQString(row);
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f') c = u' ';
    return text;
}

// Removes every row, and with the last paragraph the formats of the row it was, so that the next row
// does not start with them.
void EmptyDocument(QTextCursor& cursor) {
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
}

// Raises a counter for the lifetime of the guard, also when an exception leaves the scope.
class DepthGuard {
  public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    int& depth_;
};

} // namespace

TComMonitor::TComMonitor(QWidget* parent) : QPlainTextEdit(parent), link_(std::make_unique<TComLink>()) {
    link_->OnRxBuf = [this](platform::TObject* sender, const char* buffer, int32_t count) {
        RxBuf(sender, buffer, count);
    };
    link_->OnTxBuf = [this](platform::TObject* sender, const char* buffer, int32_t count) {
        TxBuf(sender, buffer, count);
    };

    setReadOnly(true);
    // Read-only still lets the user select and copy rows.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves the focus on instead of being typed; Return is refused by read-only.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A row of escapes has no spaces to break at; it still wraps instead of running off the edge.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // An undo history would keep every row ever shown.
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(2);
    setFont(MonitorFont());
    // A frame of a 50 Hz display: often enough to look live, seldom enough to batch a fast line.
    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(20);
    connect(frameTimer_, &QTimer::timeout, this,
            [this] { qtsupport::RunGuarded([this] { RenderPendingRows(kFrameBudgetMs); }); });

    // The document changes only through the monitor; anything else (clear(), setPlainText() from
    // outside) is answered at once, so the rows never drift from the buffer.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (renderDepth_ > 0) return;
        qtsupport::RunGuarded([this] {
            const bool emptied = document()->isEmpty();
            if (emptied && buffer_.empty()) return;
            if (emptied) {
                ClearLines();
            } else {
                SetLines();
            }
        });
    });
}

TComMonitor::~TComMonitor() {
    // The text view outlives this part of the object while it is torn down; nothing of the monitor
    // may answer its signals then.
    disconnect(this, &QPlainTextEdit::textChanged, this, nullptr);
    MoveLink(*this, *link_, port_, nullptr);
    DestroyComponent();
}

// --- Colours

void TComMonitor::SetBackColorOutput(const QColor& color) {
    backColorOutput_ = color;
    Recolor();
}

void TComMonitor::SetBackColorInput(const QColor& color) {
    backColorInput_ = color;
    Recolor();
}

void TComMonitor::SetForeColorOutput(const QColor& color) {
    foreColorOutput_ = color;
    Recolor();
}

void TComMonitor::SetForeColorInput(const QColor& color) {
    foreColorInput_ = color;
    Recolor();
}

QTextBlockFormat TComMonitor::RowBlockFormat(MonitorDirection direction) const {
    QTextBlockFormat format;
    format.setBackground(direction == MonitorDirection::Sent    ? backColorOutput_
                         : direction == MonitorDirection::Event ? backColorEvent_
                                                                : backColorInput_);
    return format;
}

QTextCharFormat TComMonitor::RowCharFormat(MonitorDirection direction) const {
    QTextCharFormat format;
    format.setForeground(direction == MonitorDirection::Sent    ? foreColorOutput_
                         : direction == MonitorDirection::Event ? foreColorEvent_
                                                                : foreColorInput_);
    return format;
}

void TComMonitor::Recolor() {
    RenderPendingRows();
    if (buffer_.empty()) return;
    DepthGuard rendering(renderDepth_);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    QTextBlock block = document()->firstBlock();
    for (const TMonitorEntry& entry : buffer_) {
        cursor.setPosition(block.position());
        cursor.setBlockFormat(RowBlockFormat(entry.Direction));
        cursor.setBlockCharFormat(RowCharFormat(entry.Direction));
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(RowCharFormat(entry.Direction));
        block = block.next();
    }
    cursor.endEditBlock();
}

// --- Rendering settings

void TComMonitor::SetMonitorStyle(TMonitorStyle style) {
    format_.style = style;
    SetLines();
}

void TComMonitor::SetSpacing(int spacing) {
    if (spacing < 0) return;
    format_.spacing = spacing;
    SetLines();
}

void TComMonitor::SetEnclosed(bool enclosed) {
    format_.enclosed = enclosed;
    SetLines();
}

void TComMonitor::SetMonitorShow(TMonitorInfoSet show) {
    format_.show = show;
    SetLines();
}

// --- Capacity and order

void TComMonitor::SetMaxLines(int maxLines) {
    if (maxLines < 1 || maxLines == maxLines_) return;
    maxLines_ = maxLines;
    EmptyUnlessDesigning();
}

void TComMonitor::SetReverse(bool reverse) {
    if (reverse == reverse_) return;
    reverse_ = reverse;
    EmptyUnlessDesigning();
}

void TComMonitor::EmptyUnlessDesigning() {
    if (!IsDesigning()) ClearLines();
}

// --- The port

void TComMonitor::SetComPort(TCustomComPort* port) {
    if (port == port_) return;
    MoveLink(*this, *link_, port_, port);
    EmptyUnlessDesigning();
}

void TComMonitor::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    if (operation == platform::opRemove && port_ && component == port_) SetComPort(nullptr);
}

void TComMonitor::RxBuf(platform::TObject*, const char* buffer, int32_t count) {
    AddLineToBuffer(std::string(buffer, count > 0 ? static_cast<size_t>(count) : 0),
                    MonitorDirection::Received);
}

void TComMonitor::TxBuf(platform::TObject*, const char* buffer, int32_t count) {
    AddLineToBuffer(std::string(buffer, count > 0 ? static_cast<size_t>(count) : 0), MonitorDirection::Sent);
}

// --- Rows

QDateTime TComMonitor::CurrentDateTime() const {
    // Universal time: asking for the local time reads the system's zone file each time, once per block
    // on a fast line; a row is turned into local time only when it is formatted.
    return QDateTime::currentDateTimeUtc();
}

QDateTime TComMonitor::LocalTimeOf(const QDateTime& when) const {
    if (when.timeSpec() != Qt::UTC) return when;
    // The zone's offset is asked for once a second at most.
    const qint64 second = when.toSecsSinceEpoch();
    if (second != localOffsetSecond_) {
        localOffsetSecond_ = second;
        localOffset_ = when.toLocalTime().offsetFromUtc();
    }
    return when.toOffsetFromUtc(localOffset_);
}

std::string TComMonitor::GetDisplayValue(const std::string& data, MonitorDirection direction) {
    return RowText(data, direction, CurrentDateTime());
}

std::string TComMonitor::RowText(const std::string& data, MonitorDirection direction,
                                 const QDateTime& arrived, bool continued) {
    const QDateTime when = LocalTimeOf(arrived);
    const QTime time = when.time();
    MonitorStamp stamp;
    stamp.hours = time.hour();
    stamp.minutes = time.minute();
    stamp.seconds = time.second();
    stamp.milliseconds = time.msec();
    if (format_.show.Contains(miDate))
        stamp.date = qtsupport::QStringToBytes(QLocale::system().toString(when.date(), QLocale::ShortFormat));
    if (port_ && format_.show.Contains(miCommPort)) stamp.portName = port_->Port();
    if (direction == MonitorDirection::Event) return MonitorRow(data, direction, format_, stamp);
    std::string text = MonitorRow(data, direction, format_, stamp, continued);
    // A copy, so that a handler may replace itself while it runs.
    if (TMonitorEvent handler = direction == MonitorDirection::Sent ? OnOutput : OnInput)
        handler(text, data, port_);
    return text;
}

std::string TComMonitor::LineText(int index) const {
    // The document is where the rows are shown; putting the waiting ones in changes nothing a caller
    // could see but the time it takes.
    const_cast<TComMonitor*>(this)->RenderPendingRows();
    if (index < 0 || index >= LineCount()) return {};
    return qtsupport::QStringToBytes(document()->findBlockByNumber(index).text());
}

void TComMonitor::AddEventToBuffer(const std::string& text) {
    AddLineToBuffer(text, MonitorDirection::Event);
}

void TComMonitor::AddLineToBuffer(const std::string& data, MonitorDirection direction) {
    if (direction == MonitorDirection::Event || data.size() <= kRowBytes)
        return AddRow(data, direction, false);
    // Newest first puts each row on top of the last one, so the block's rows go in from its end and
    // still read from the top down.
    const size_t rows = (data.size() + kRowBytes - 1) / kRowBytes;
    for (size_t i = 0; i < rows; ++i) {
        const size_t row = reverse_ ? rows - 1 - i : i;
        AddRow(data.substr(row * kRowBytes, kRowBytes), direction, row > 0);
    }
}

void TComMonitor::AddRow(std::string data, MonitorDirection direction, bool continued) {
    TMonitorEntry entry{std::move(data), direction, CurrentDateTime(), ++entrySerial_, continued};
    if (reverse_)
        buffer_.push_front(std::move(entry));
    else
        buffer_.push_back(std::move(entry));
    ++pendingRows_;
    ++bufferGeneration_;
    while (LineCount() > maxLines_) {
        // The oldest entry goes: its row leaves the document with the next frame, or, if it was
        // still waiting, it is never formatted at all.
        if (LineCount() > pendingRows_)
            ++staleRows_;
        else
            --pendingRows_;
        if (reverse_)
            buffer_.pop_back();
        else
            buffer_.pop_front();
    }
    if (isVisible() && !frameTimer_->isActive()) frameTimer_->start();
    DoChange();
}

void TComMonitor::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    qtsupport::RunGuarded([this] { RenderPendingRows(); });
}

void TComMonitor::RenderPendingRows(int budgetMs) {
    frameTimer_->stop();
    // A handler that asks for rows while they are being put in gets the document as it is.
    if ((pendingRows_ == 0 && staleRows_ == 0) || renderingPending_) return;
    QElapsedTimer spent;
    spent.start();
    renderingPending_ = true;
    DepthGuard rendering(renderDepth_);
    QScrollBar& scroll = *verticalScrollBar();
    const bool followEnd = !reverse_ && scroll.value() == scroll.maximum();
    QTextCursor cursor(document());
    // One edit: the layout hears of one change for the whole frame.
    cursor.beginEditBlock();
    try {
        // At least one row a frame, so that a frame always gets on.
        do
            PutOldestPendingRow();
        while ((pendingRows_ > 0 || staleRows_ > 0) && (budgetMs < 0 || spent.elapsed() < budgetMs));
    } catch (...) {
        cursor.endEditBlock();
        renderingPending_ = false;
        throw;
    }
    cursor.endEditBlock();
    renderingPending_ = false;
    if (followEnd) scroll.setValue(scroll.maximum());
    // What the frame had no time for comes with the next one: rows come late, never the keys.
    if ((pendingRows_ > 0 || staleRows_ > 0) && isVisible()) frameTimer_->start();
}

void TComMonitor::PutOldestPendingRow() {
    const int shown = LineCount() - pendingRows_ + staleRows_;
    if (staleRows_ > 0) {
        RemoveDocumentRows(!reverse_, staleRows_, shown);
        staleRows_ = 0;
        return;
    }
    // A copy: the handler may add rows, drop this one or empty the monitor while it formats.
    const TMonitorEntry entry = buffer_[static_cast<size_t>(OldestPendingIndex())];
    QString text;
    try {
        text = ShownText(RowText(entry.Data, entry.Direction, entry.Arrived, entry.Continued));
    } catch (...) {
        // A row whose handler fails is left out, as if its block had never come.
        if (pendingRows_ > 0 && buffer_[static_cast<size_t>(OldestPendingIndex())].Serial == entry.Serial) {
            buffer_.erase(buffer_.begin() + OldestPendingIndex());
            --pendingRows_;
            ++bufferGeneration_;
        }
        throw;
    }
    // Rows are only ever added as the newest and dropped as the oldest: unless the handler dropped
    // it, the entry is still the oldest waiting one.
    if (pendingRows_ == 0 || buffer_[static_cast<size_t>(OldestPendingIndex())].Serial != entry.Serial)
        return;
    if (staleRows_ > 0) {
        RemoveDocumentRows(!reverse_, staleRows_, LineCount() - pendingRows_ + staleRows_);
        staleRows_ = 0;
    }
    const int rows = LineCount() - pendingRows_;
    if (reverse_) {
        // On top of the rows already in, so that the newest ends up first.
        const MonitorDirection displaced =
            rows > 0 ? buffer_[static_cast<size_t>(pendingRows_)].Direction : entry.Direction;
        InsertDocumentRow(0, rows, text, entry.Direction, displaced);
    } else {
        InsertDocumentRow(rows, rows, text, entry.Direction, entry.Direction);
    }
    --pendingRows_;
}

int TComMonitor::OldestPendingIndex() const {
    return reverse_ ? pendingRows_ - 1 : LineCount() - pendingRows_;
}

void TComMonitor::InsertDocumentRow(int row, int rows, const QString& text, MonitorDirection direction,
                                    MonitorDirection displaced) {
    QTextDocument& doc = *document();
    QTextCursor cursor(&doc);
    const QTextBlockFormat blockFormat = RowBlockFormat(direction);
    const QTextCharFormat charFormat = RowCharFormat(direction);
    // No cursor lays out a paragraph to find its place in the middle of the change.
    cursor.beginEditBlock();
    if (rows == 0) {
        // The document's one empty paragraph becomes the row.
        cursor.setBlockFormat(blockFormat);
        cursor.setBlockCharFormat(charFormat);
        cursor.insertText(text, charFormat);
    } else if (row >= rows) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock(blockFormat, charFormat);
        cursor.insertText(text, charFormat);
    } else {
        // A new paragraph in front of `row`; the rows behind keep their own formats, which are set
        // again because a split hands its paragraph format to both halves.
        const int position = doc.findBlockByNumber(row).position();
        cursor.setPosition(position);
        cursor.insertBlock(RowBlockFormat(displaced), RowCharFormat(displaced));
        cursor.setPosition(position);
        cursor.setBlockFormat(blockFormat);
        cursor.setBlockCharFormat(charFormat);
        cursor.insertText(text, charFormat);
    }
    cursor.endEditBlock();
}

void TComMonitor::RemoveDocumentRows(bool atStart, int count, int rows) {
    QTextDocument& doc = *document();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    if (count >= rows) {
        EmptyDocument(cursor);
    } else if (atStart) {
        // Only these paragraphs go: their text and their separators, so the rest of the document is
        // neither touched nor laid out again.
        cursor.setPosition(0);
        cursor.setPosition(doc.findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        // Taking out the separator before the first row that goes hands that row's formats to the
        // last row kept, so they are put back.
        const QTextBlock keptLast = doc.findBlockByNumber(rows - count - 1);
        const QTextBlockFormat keptBlockFormat = keptLast.blockFormat();
        const QTextCharFormat keptCharFormat = keptLast.charFormat();
        const QTextBlock first = doc.findBlockByNumber(rows - count);
        cursor.setPosition(first.position() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(keptBlockFormat);
        cursor.setBlockCharFormat(keptCharFormat);
    }
    cursor.endEditBlock();
}

void TComMonitor::SetLines() {
    // The view returns to the first row.
    moveCursor(QTextCursor::Start);
    ensureCursorVisible();
    horizontalScrollBar()->setValue(0);
    if (buffer_.empty()) {
        if (!document()->isEmpty()) ClearLines();
        return;
    }
    // Every row is rendered before any is replaced: a handler that raises leaves the old rows, and
    // one that changes the buffer meanwhile has the rendering start over from the buffer as it is.
    std::vector<QString> rows;
    uint64_t generation = 0;
    do {
        generation = bufferGeneration_;
        DepthGuard rendering(renderDepth_);
        rows.clear();
        rows.reserve(buffer_.size());
        const std::deque<TMonitorEntry> entries = buffer_;
        for (const TMonitorEntry& entry : entries)
            rows.push_back(
                ShownText(RowText(entry.Data, entry.Direction, CurrentDateTime(), entry.Continued)));
    } while (generation != bufferGeneration_);
    {
        DepthGuard rendering(renderDepth_);
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        for (size_t index = 0; index < rows.size(); ++index) {
            const MonitorDirection direction = buffer_[index].Direction;
            if (index == 0) {
                cursor.setBlockFormat(RowBlockFormat(direction));
                cursor.setBlockCharFormat(RowCharFormat(direction));
            } else {
                cursor.insertBlock(RowBlockFormat(direction), RowCharFormat(direction));
            }
            cursor.insertText(rows[index], RowCharFormat(direction));
        }
        cursor.endEditBlock();
        pendingRows_ = 0;
        staleRows_ = 0;
        moveCursor(QTextCursor::Start);
        verticalScrollBar()->setValue(0);
    }
    DoChange();
}

void TComMonitor::ClearLines() {
    {
        DepthGuard rendering(renderDepth_);
        QTextCursor cursor(document());
        EmptyDocument(cursor);
        buffer_.clear();
        pendingRows_ = 0;
        staleRows_ = 0;
        ++bufferGeneration_;
    }
    DoChange();
}

void TComMonitor::Loaded() {
    platform::TComponent::Loaded();
    ClearLines();
    if (IsDesigning()) {
        AddLineToBuffer("Input Message", MonitorDirection::Received);
        AddLineToBuffer("Output Message", MonitorDirection::Sent);
    }
}

void TComMonitor::DoChange() {
    if (platform::TNotifyEvent handler = OnChange) handler(this);
}

// --- Notations

std::string TComMonitor::StrToPrint(const std::string& data, int spacing) const {
    return ::StrToPrint(data, spacing, format_.enclosed);
}

std::string TComMonitor::StrToHex(const std::string& data, int spacing, const std::string& prefix) const {
    return ::StrToHex(data, spacing, prefix, format_.enclosed);
}

std::string TComMonitor::BufToHex(const char* buffer, int32_t count, int spacing,
                                  const std::string& prefix) const {
    // The caller vouches for count bytes at buffer.
    const size_t size = buffer && count > 0 ? static_cast<size_t>(count) : 0;
    return ::BufToHex(std::span<const char>(buffer, size), count, spacing, prefix, format_.enclosed);
}

std::string TComMonitor::StrToDecimal(const std::string& data, int spacing) const {
    return ::StrToDecimal(data, spacing, format_.enclosed);
}

std::string TComMonitor::StrToBinary(const std::string& data, int spacing) const {
    return ::StrToBinary(data, spacing, format_.enclosed);
}
