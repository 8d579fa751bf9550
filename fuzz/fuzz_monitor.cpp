// The traffic monitor on Qt's offscreen platform: blocks of arbitrary bytes in both directions and
// event rows, mixed with changes of notation, spacing, enclosing, prefixes, order, colours and
// MaxLines (up and down) between them, a display handler that may put line breaks into a row, frames
// passing, and the monitor hidden and shown again. After every step the monitor keeps at most
// MaxLines entries, the last ones added, in its order. Whenever the input asks, and at its end, the
// waiting rows are put into the document, and then:
//   - the document holds one paragraph per buffered block, each showing that block in the current
//     settings with the time it arrived, in its direction's colours;
//   - every notation shows each byte as its own element, checked against a spelling of its own here.
#include "monitor/com_monitor.h"

#include <QApplication>
#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A clock the input sets, so that every row's stamp is known.
class FuzzedMonitor : public TComMonitor {
  public:
    QDateTime now = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999));

  protected:
    QDateTime CurrentDateTime() const override { return now; }
};

// One byte as the notation spells it, without brackets and spacing.
std::string Element(unsigned char byte, TMonitorStyle style) {
    char text[16];
    switch (style) {
    case msAscii:
        if (byte >= 32 && byte <= 127) return std::string(1, static_cast<char>(byte));
        std::snprintf(text, sizeof text, "x%02X", byte);
        return text;
    case msHex:
    case msHexC:
    case msHexVB:
    case msHexPascal: {
        static const char* const prefixes[] = {"", "0x", "h", "$"};
        std::snprintf(text, sizeof text, "%s%02X", prefixes[style - msHex], byte);
        return text;
    }
    case msDecimal:
        std::snprintf(text, sizeof text, "%03u", byte);
        return text;
    case msBinary:
        for (int bit = 7; bit >= 0; --bit)
            text[7 - bit] = (byte >> bit) & 1 ? '1' : '0';
        return std::string(text, 8);
    }
    return {};
}

std::string ExpectedBody(const std::string& data, const TComMonitor& monitor) {
    std::string body;
    for (char c : data) {
        if (monitor.Enclosed()) body += '[';
        body += Element(static_cast<unsigned char>(c), monitor.MonitorStyle());
        if (monitor.Enclosed()) body += ']';
        body.append(static_cast<size_t>(monitor.Spacing()), ' ');
    }
    return body;
}

// What a row shows: line breaks would split it, so they show as spaces.
std::string Shown(std::string row) {
    for (char& c : row)
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') c = ' ';
    return row;
}

// The row as the monitor should show it: its prefixes with the time it arrived, its body, and what
// a handler made of that.
std::string ExpectedRow(TComMonitor& monitor, const TComMonitor::TMonitorEntry& entry) {
    MonitorFormat format;
    format.style = monitor.MonitorStyle();
    format.spacing = monitor.Spacing();
    format.enclosed = monitor.Enclosed();
    format.show = monitor.MonitorShow();
    MonitorStamp stamp;
    const QTime time = entry.Arrived.time();
    stamp.hours = time.hour();
    stamp.minutes = time.minute();
    stamp.seconds = time.second();
    stamp.milliseconds = time.msec();
    if (format.show.Contains(miDate))
        stamp.date = QLocale::system().toString(entry.Arrived.date(), QLocale::ShortFormat).toStdString();
    std::string row = MonitorRow(entry.Data, entry.Direction, format, stamp);
    if (entry.Direction == MonitorDirection::Event) return row;
    const std::string body = ExpectedBody(entry.Data, monitor);
    Check(row.size() >= body.size() && row.compare(row.size() - body.size(), body.size(), body) == 0);
    if (TMonitorEvent handler =
            entry.Direction == MonitorDirection::Sent ? monitor.OnOutput : monitor.OnInput)
        handler(row, entry.Data, nullptr);
    return row;
}

QColor ExpectedBackground(const TComMonitor& monitor, MonitorDirection direction) {
    switch (direction) {
    case MonitorDirection::Sent:
        return monitor.BackColorOutput();
    case MonitorDirection::Received:
        return monitor.BackColorInput();
    case MonitorDirection::Event:
        return monitor.BackColorEvent();
    }
    return {};
}

struct Block {
    std::string data;
    MonitorDirection direction;
};

// The buffer against what was added: cheap, so after every step.
void CheckEntries(const TComMonitor& monitor, const std::deque<Block>& expected) {
    Check(monitor.LineCount() <= monitor.MaxLines());
    Check(monitor.LineCount() == static_cast<int>(expected.size()));
    for (int row = 0; row < monitor.LineCount(); ++row) {
        const Block& block = expected[static_cast<size_t>(row)];
        const TComMonitor::TMonitorEntry& entry = monitor.Entry(row);
        Check(entry.Data == block.data && entry.Direction == block.direction);
        // Newest first when reversed, oldest first otherwise.
        if (row > 0) {
            const uint64_t before = monitor.Entry(row - 1).Serial;
            Check(monitor.Reverse() ? before > entry.Serial : before < entry.Serial);
        }
    }
}

// The document against the buffer, once the waiting rows are in.
void CheckDocument(FuzzedMonitor& monitor) {
    monitor.RenderPendingRows();
    QTextDocument& document = *monitor.document();
    Check(document.blockCount() == std::max(1, monitor.LineCount()));
    if (monitor.LineCount() == 0) Check(document.isEmpty());
    QTextBlock paragraph = document.firstBlock();
    for (int row = 0; row < monitor.LineCount(); ++row, paragraph = paragraph.next()) {
        const TComMonitor::TMonitorEntry& entry = monitor.Entry(row);
        Check(paragraph.text().toLatin1().toStdString() == Shown(ExpectedRow(monitor, entry)));
        Check(paragraph.blockFormat().background().color() == ExpectedBackground(monitor, entry.Direction));
    }
}

FuzzedMonitor& Monitor() {
    static FuzzedMonitor* monitor = [] {
        auto* made = new FuzzedMonitor;
        made->resize(320, 200);
        return made;
    }();
    return *monitor;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the process ends with the fuzzer, after Qt's own globals are gone.
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    FuzzedMonitor& monitor = Monitor();
    // Every input starts from the same monitor: defaults, empty, shown, no handlers.
    monitor.OnInput = nullptr;
    monitor.OnOutput = nullptr;
    monitor.SetMonitorStyle(msHex);
    monitor.SetSpacing(0);
    monitor.SetEnclosed(true);
    monitor.SetMonitorShow({miDirection});
    monitor.SetReverse(true);
    monitor.SetMaxLines(1024);
    monitor.ClearLines();
    monitor.show();
    std::deque<Block> expected;

    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 12)) {
        case 0:
        case 1: {
            Block block{input.ConsumeRandomLengthString(48),
                        static_cast<MonitorDirection>(input.ConsumeIntegralInRange(0, 2))};
            if (block.direction == MonitorDirection::Event)
                monitor.AddEventToBuffer(block.data);
            else
                monitor.AddLineToBuffer(block.data, block.direction);
            if (monitor.Reverse()) {
                expected.push_front(block);
                if (static_cast<int>(expected.size()) > monitor.MaxLines()) expected.pop_back();
            } else {
                expected.push_back(block);
                if (static_cast<int>(expected.size()) > monitor.MaxLines()) expected.pop_front();
            }
            break;
        }
        case 2:
            monitor.SetMonitorStyle(static_cast<TMonitorStyle>(input.ConsumeIntegralInRange(0, 6)));
            break;
        case 3: {
            const int spacing = input.ConsumeIntegralInRange(-2, 6);
            const int before = monitor.Spacing();
            monitor.SetSpacing(spacing);
            Check(monitor.Spacing() == (spacing < 0 ? before : spacing));
            break;
        }
        case 4:
            monitor.SetEnclosed(input.ConsumeBool());
            break;
        case 5:
            monitor.SetMonitorShow(TMonitorInfoSet::FromBits(input.ConsumeIntegral<uint8_t>()));
            break;
        case 6: {
            // Up or down, or to a value that is ignored: a change empties the monitor.
            const int maxLines = input.ConsumeIntegralInRange(-1, 12);
            const int before = monitor.MaxLines();
            monitor.SetMaxLines(maxLines);
            if (maxLines >= 1 && maxLines != before) expected.clear();
            Check(monitor.MaxLines() == (maxLines >= 1 ? maxLines : before));
            break;
        }
        case 7: {
            const bool reverse = input.ConsumeBool();
            if (reverse != monitor.Reverse()) expected.clear();
            monitor.SetReverse(reverse);
            break;
        }
        case 8: {
            // A handler that replaces the row, line breaks and all, for one direction.
            const std::string replacement = input.ConsumeRandomLengthString(24);
            TMonitorEvent handler = [replacement](std::string& row, const std::string& data,
                                                  TCustomComPort*) { row = replacement + row + data; };
            (input.ConsumeBool() ? monitor.OnInput : monitor.OnOutput) = handler;
            monitor.SetLines();
            break;
        }
        case 9:
            // Later blocks arrive at another time; the rows there are keep theirs.
            monitor.now =
                monitor.now.addMSecs(input.ConsumeIntegralInRange<int64_t>(-90'000'000, 90'000'000));
            monitor.SetBackColorInput(QColor(QRgb(input.ConsumeIntegral<uint32_t>() & 0xFFFFFF)));
            monitor.SetBackColorOutput(QColor(QRgb(input.ConsumeIntegral<uint32_t>() & 0xFFFFFF)));
            break;
        case 10:
            // A frame passes: the waiting rows go in, laid out and painted.
            QCoreApplication::processEvents();
            break;
        case 11:
            // Hidden, the monitor only keeps its entries; shown again, it formats them.
            monitor.setVisible(!monitor.isVisible());
            break;
        case 12:
            CheckDocument(monitor);
            break;
        }
        CheckEntries(monitor, expected);
    }
    CheckDocument(monitor);
    return 0;
}
