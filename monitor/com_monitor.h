#pragma once
// TComMonitor, the traffic monitor: a read-only text view that shows every block a port receives or
// writes as one row, in a chosen notation, behind optional prefixes (direction, port name, date,
// time), in one pair of colours for received rows and another for sent rows. It listens through a
// link of its own, so the port knows nothing of it.
//
// The buffer keeps the raw bytes, the direction and the arrival time of each block; the document holds
// one block (paragraph) per buffer entry, at the same index, carrying the row's text and its colours.
// Rows are put into the document late: a hidden monitor only keeps its last MaxLines entries and
// formats them when it is shown (or a row is asked for), and a shown one puts the rows that arrived
// in one go once per frame, so a fast line costs one document change and one repaint per frame, and
// rows that scroll out before a frame are never formatted. A row is stamped with its arrival time.
// A block longer than kRowBytes is shown whole, as several rows in reading order, each after the first
// marked as its continuation; so every byte is shown, and no row is too long to lay out in a frame.
// The colours live in the document's formats, so rows and colours stay together however the view
// is scrolled or wrapped. A row wider than the view wraps onto further lines in the same colours.
//
// Threading: UI thread only, link callbacks included (the port delivers them there unless its
// synchronisation method is smNone; a write reports its block on the writing thread).

#include "monitor/monitor_format.h"
#include "platform/runtime/component.h"
#include "serial/com_port.h"

#include <QColor>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

// OnInput's and OnOutput's handler: it may replace DisplayValue, the row as rendered so far. There
// is no sender.
using TMonitorEvent =
    std::function<void(std::string& DisplayValue, const std::string& Data, TCustomComPort* ComPort)>;

class TComMonitor : public QPlainTextEdit, public platform::TComponent {
    Q_OBJECT
  public:
    // One buffered block: its bytes and which way it went.
    struct TMonitorEntry {
        std::string Data;
        MonitorDirection Direction = MonitorDirection::Received;
        QDateTime Arrived;
        // Which entry this is, counted from the monitor's creation.
        uint64_t Serial = 0;
        // The row continues the block of the row before it (in reading order).
        bool Continued = false;
    };

    // A row holds this many bytes of its block at most; the rest continue on further rows. Laying a
    // row out costs in proportion to its length, and the newest row is laid out with every frame: a
    // 64 KiB block in ASCII notation, some 200,000 characters, would take tens of milliseconds a frame.
    static constexpr size_t kRowBytes = 2048;

    explicit TComMonitor(QWidget* parent = nullptr);
    ~TComMonitor() override;
    std::string ClassName() const override { return "TComMonitor"; }

    // --- Colours: a change repaints the rows.
    QColor BackColorOutput() const { return backColorOutput_; }
    void SetBackColorOutput(const QColor& color);
    QColor BackColorInput() const { return backColorInput_; }
    void SetBackColorInput(const QColor& color);
    QColor ForeColorOutput() const { return foreColorOutput_; }
    void SetForeColorOutput(const QColor& color);
    QColor ForeColorInput() const { return foreColorInput_; }
    void SetForeColorInput(const QColor& color);
    // Event rows have colours of their own, apart from both directions.
    QColor BackColorEvent() const { return backColorEvent_; }
    QColor ForeColorEvent() const { return foreColorEvent_; }

    // --- Rendering: each setter re-renders every row with the current time, even for an equal value.
    TMonitorStyle MonitorStyle() const { return format_.style; }
    void SetMonitorStyle(TMonitorStyle style);
    int Spacing() const { return format_.spacing; }
    // A negative value is ignored.
    void SetSpacing(int spacing);
    bool Enclosed() const { return format_.enclosed; }
    void SetEnclosed(bool enclosed);
    TMonitorInfoSet MonitorShow() const { return format_.show; }
    void SetMonitorShow(TMonitorInfoSet show);

    // --- Capacity and order: a different value empties the monitor (except while designing).
    int MaxLines() const { return maxLines_; }
    // The monitor keeps at least one row: a value below 1 is ignored, like a negative Spacing.
    void SetMaxLines(int maxLines);
    // True: newest row first; false: oldest first.
    bool Reverse() const { return reverse_; }
    void SetReverse(bool reverse);

    // --- The port: another port moves the link and empties the monitor (except while designing).
    TCustomComPort* ComPort() const { return port_; }
    void SetComPort(TCustomComPort* port);

    TMonitorEvent OnInput;
    TMonitorEvent OnOutput;
    // The rows changed (added, trimmed, re-rendered or emptied).
    platform::TNotifyEvent OnChange;

    // --- The buffer and its rows.
    int LineCount() const { return static_cast<int>(buffer_.size()); }
    const TMonitorEntry& Entry(int index) const { return buffer_.at(static_cast<size_t>(index)); }
    // The shown text of a row (the waiting rows are put in first).
    std::string LineText(int index) const;
    // Puts the rows that wait for the next frame (or for the monitor to be shown) into the document
    // now, and takes out those of entries already dropped; with a budget (milliseconds), only as many
    // as fit in it, the rest with the next frame.
    void RenderPendingRows(int budgetMs = -1);
    // A frame of a shown monitor puts rows in for this long at most, a tenth of the frame: a flood
    // costs the line at most that, and a key waits behind it at most that long.
    static constexpr int kFrameBudgetMs = 2;
    // Adds one block as one row (a long one as several), dropping the oldest rows when MaxLines are
    // shown.
    void AddLineToBuffer(const std::string& data, MonitorDirection direction);
    // Adds a row of its own for something that happened to the line ("ttyUSB0 went away"): the text
    // as it is, behind the same prefixes, in the event colours; OnInput and OnOutput do not see it.
    void AddEventToBuffer(const std::string& text);
    // The row of one block as it would be shown now (the handlers run).
    std::string GetDisplayValue(const std::string& data, MonitorDirection direction);
    // Renders every row again from the buffer and returns the view to the first row.
    void SetLines();
    // Empties the buffer and the rows together.
    void ClearLines();

    // --- The notations with this monitor's Enclosed.
    std::string StrToPrint(const std::string& data, int spacing) const;
    std::string StrToHex(const std::string& data, int spacing, const std::string& prefix) const;
    std::string BufToHex(const char* buffer, int32_t count, int spacing, const std::string& prefix) const;
    std::string StrToDecimal(const std::string& data, int spacing) const;
    std::string StrToBinary(const std::string& data, int spacing) const;

    // Ends loading: empties the monitor; while designing it then shows one sample row of each
    // direction, so that style and colours can be judged.
    void Loaded() override;

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

    // The link's callbacks: one call, one row, whatever the bytes hold.
    void RxBuf(platform::TObject* sender, const char* buffer, int32_t count);
    void TxBuf(platform::TObject* sender, const char* buffer, int32_t count);

    // What a row is stamped with; a seam so that tests can set the clock. A time in UTC is shown as
    // local time.
    virtual QDateTime CurrentDateTime() const;

    void showEvent(QShowEvent* event) override;

  private:
    void EmptyUnlessDesigning();
    QTextBlockFormat RowBlockFormat(MonitorDirection direction) const;
    QTextCharFormat RowCharFormat(MonitorDirection direction) const;
    void Recolor();
    // One paragraph put in at `row` of a document of `rows` rows; `displaced` is the direction of
    // the row it pushes down (unused when it goes at the end).
    void InsertDocumentRow(int row, int rows, const QString& text, MonitorDirection direction,
                           MonitorDirection displaced);
    // `count` paragraphs at the start or at the end of a document of `rows` rows taken out.
    void RemoveDocumentRows(bool atStart, int count, int rows);
    std::string RowText(const std::string& data, MonitorDirection direction, const QDateTime& when,
                        bool continued = false);
    void AddRow(std::string data, MonitorDirection direction, bool continued);
    // Formats the oldest waiting row and puts it in (or takes the stale rows out first).
    void PutOldestPendingRow();
    int OldestPendingIndex() const;
    void DoChange();
    QDateTime LocalTimeOf(const QDateTime& when) const;

    std::deque<TMonitorEntry> buffer_;
    MonitorFormat format_;
    int maxLines_ = 1024;
    bool reverse_ = true;
    QColor backColorOutput_{0x00, 0xFF, 0xFF}; // aqua
    QColor backColorInput_{0xFF, 0xFF, 0xFF};  // white
    QColor foreColorOutput_{0x00, 0x00, 0x80}; // navy
    QColor foreColorInput_{0xFF, 0x00, 0x00};  // red
    QColor backColorEvent_{0xFF, 0xFF, 0xC0};  // pale yellow, apart from both directions
    QColor foreColorEvent_{0x00, 0x00, 0x00};  // black
    TCustomComPort* port_ = nullptr;
    std::unique_ptr<TComLink> link_;
    // Raised while the monitor changes its own rows, so that the change notification stays quiet.
    int renderDepth_ = 0;
    // Counts every change of the buffer, so that a re-render notices a handler that changed it.
    uint64_t bufferGeneration_ = 0;
    // The newest entries whose rows are not in the document yet, and the rows at the old end of the
    // document whose entries are gone already.
    int pendingRows_ = 0;
    int staleRows_ = 0;
    bool renderingPending_ = false;
    uint64_t entrySerial_ = 0;
    mutable qint64 localOffsetSecond_ = -1;
    mutable int localOffset_ = 0;
    // Puts the waiting rows in once per frame while the monitor is shown.
    QTimer* frameTimer_ = nullptr;
};
