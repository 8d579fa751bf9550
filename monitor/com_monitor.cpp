#include "monitor/com_monitor.h"

#include "qtsupport/byte_text.h"
#include "qtsupport/exception_display.h"
#include "qtsupport/fonts.h"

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
    return QDateTime::currentDateTime();
}

std::string TComMonitor::GetDisplayValue(const std::string& data, MonitorDirection direction) {
    const QDateTime now = CurrentDateTime();
    const QTime time = now.time();
    MonitorStamp stamp;
    stamp.hours = time.hour();
    stamp.minutes = time.minute();
    stamp.seconds = time.second();
    stamp.milliseconds = time.msec();
    if (format_.show.Contains(miDate))
        stamp.date = qtsupport::QStringToBytes(QLocale::system().toString(now.date(), QLocale::ShortFormat));
    if (port_ && format_.show.Contains(miCommPort)) stamp.portName = port_->Port();
    std::string text = MonitorRow(data, direction, format_, stamp);
    if (direction == MonitorDirection::Event) return text;
    // A copy, so that a handler may replace itself while it runs.
    if (TMonitorEvent handler = direction == MonitorDirection::Sent ? OnOutput : OnInput)
        handler(text, data, port_);
    return text;
}

std::string TComMonitor::LineText(int index) const {
    if (index < 0 || index >= LineCount()) return {};
    return qtsupport::QStringToBytes(document()->findBlockByNumber(index).text());
}

void TComMonitor::AddEventToBuffer(const std::string& text) {
    AddLineToBuffer(text, MonitorDirection::Event);
}

void TComMonitor::AddLineToBuffer(const std::string& data, MonitorDirection direction) {
    // The handler runs before anything changes: whatever it does to the monitor (even adding rows
    // of its own or emptying it) finds the buffer and the rows in step, and so does this row.
    const QString row = ShownText(GetDisplayValue(data, direction));
    {
        DepthGuard rendering(renderDepth_);
        QScrollBar& scroll = *verticalScrollBar();
        const bool followEnd = !reverse_ && scroll.value() == scroll.maximum();
        if (reverse_) {
            while (LineCount() >= maxLines_)
                RemoveRow(LineCount() - 1);
            InsertRow(0, row, {data, direction});
        } else {
            while (LineCount() >= maxLines_)
                RemoveRow(0);
            InsertRow(LineCount(), row, {data, direction});
            if (followEnd) scroll.setValue(scroll.maximum());
        }
    }
    DoChange();
}

void TComMonitor::InsertRow(int index, const QString& text, TMonitorEntry entry) {
    QTextDocument& doc = *document();
    QTextCursor cursor(&doc);
    const QTextBlockFormat blockFormat = RowBlockFormat(entry.Direction);
    const QTextCharFormat charFormat = RowCharFormat(entry.Direction);
    // One edit: the layout hears of one change and lays the row out when it is painted, and no
    // cursor lays out a paragraph to find its place in the middle of the change.
    cursor.beginEditBlock();
    if (buffer_.empty()) {
        // The document's one empty paragraph becomes the row.
        cursor.setBlockFormat(blockFormat);
        cursor.setBlockCharFormat(charFormat);
        cursor.insertText(text, charFormat);
    } else if (index >= LineCount()) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock(blockFormat, charFormat);
        cursor.insertText(text, charFormat);
    } else {
        // A new paragraph in front of row `index`; the rows behind keep their own formats, which
        // are set again because a split hands its paragraph format to both halves.
        const int position = doc.findBlockByNumber(index).position();
        const TMonitorEntry& displaced = buffer_[static_cast<size_t>(index)];
        cursor.setPosition(position);
        cursor.insertBlock(RowBlockFormat(displaced.Direction), RowCharFormat(displaced.Direction));
        cursor.setPosition(position);
        cursor.setBlockFormat(blockFormat);
        cursor.setBlockCharFormat(charFormat);
        cursor.insertText(text, charFormat);
    }
    cursor.endEditBlock();
    buffer_.insert(buffer_.begin() + index, std::move(entry));
    ++bufferGeneration_;
}

void TComMonitor::RemoveRow(int index) {
    QTextDocument& doc = *document();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    if (LineCount() == 1) {
        EmptyDocument(cursor);
    } else {
        // Only this paragraph goes: the cursor removes its text and one paragraph separator, so
        // the rest of the document is neither touched nor laid out again.
        const QTextBlock block = doc.findBlockByNumber(index);
        if (index == 0) {
            cursor.setPosition(0);
            cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
        } else {
            cursor.setPosition(block.position() - 1);
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
    buffer_.erase(buffer_.begin() + index);
    ++bufferGeneration_;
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
            rows.push_back(ShownText(GetDisplayValue(entry.Data, entry.Direction)));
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
