/*
 * Tests the monitor widget mostly without an open port: blocks enter through its receive callback,
 * the port's transmit notification or AddLineToBuffer. They land in a buffer of entries first and
 * become paragraphs of the text document later, when the waiting rows are put in. The tests
 * therefore look at both sides, reading rows back as text and comparing the document with the
 * buffer entry by entry. A settable clock makes the time stamps predictable. Unless a test sets
 * something else, rows are newest first, in enclosed hexadecimal, with a direction prefix.
 */
#include "monitor/com_monitor.h"
#include "serial/com_port.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The monitor with its link callbacks in reach and a clock the test sets.
class TestMonitor : public TComMonitor {
  public:
    using QPlainTextEdit::blockBoundingGeometry;
    using QPlainTextEdit::contentOffset;
    using TComMonitor::RxBuf;
    using TComMonitor::TComMonitor;
    using TComMonitor::TxBuf;

    // The length is passed along, so NUL bytes inside the block survive. No sender is given, and
    // the monitor need not be linked to a port.
    void Receive(const std::string& bytes) {
        RxBuf(nullptr, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Gives the stamp "09:05:03:007" until a test assigns another moment.
    QDateTime now{QDate(2026, 12, 30), QTime(9, 5, 3, 7)};

  protected:
    // Replaces the real clock for the monitor's date and time prefixes, which lets tests expect
    // exact text.
    QDateTime CurrentDateTime() const override { return now; }
};

// What the document shows for each row, checked against the buffer: one paragraph per entry, at
// the same index, in the entry's colours, once the waiting rows are in. An empty monitor is one
// empty, uncoloured paragraph.
::testing::AssertionResult RowsMatchBuffer(TComMonitor& monitor) {
    // Waiting rows must go in first, or the document would lag behind the buffer and the counts
    // would differ without any error.
    monitor.RenderPendingRows();
    const QTextDocument& doc = *monitor.document();
    const int rows = monitor.LineCount();
    // A QTextDocument has at least one block even when it is empty, so 0 entries go with 1
    // paragraph.
    if (doc.blockCount() != std::max(1, rows))
        return ::testing::AssertionFailure()
               << doc.blockCount() << " paragraphs for " << rows << " buffer entries";
    if (rows == 0) {
        const QTextBlock only = doc.firstBlock();
        if (!only.text().isEmpty() || only.blockFormat().background().style() != Qt::NoBrush)
            return ::testing::AssertionFailure()
                   << "the empty monitor shows \"" << only.text().toStdString() << "\" or a coloured band";
        return ::testing::AssertionSuccess();
    }
    int index = 0;
    // Paragraph and index advance together; the equal counts checked above keep Entry(index) in
    // range.
    for (QTextBlock block = doc.firstBlock(); block.isValid(); block = block.next(), ++index) {
        const MonitorDirection direction = monitor.Entry(index).Direction;
        const bool sent = direction == MonitorDirection::Sent;
        const bool event = direction == MonitorDirection::Event;
        const QColor back = event  ? monitor.BackColorEvent()
                            : sent ? monitor.BackColorOutput()
                                   : monitor.BackColorInput();
        const QColor fore = event  ? monitor.ForeColorEvent()
                            : sent ? monitor.ForeColorOutput()
                                   : monitor.ForeColorInput();
        if (block.blockFormat().background().color() != back)
            return ::testing::AssertionFailure()
                   << "row " << index << " has background "
                   << block.blockFormat().background().color().name().toStdString() << ", expected "
                   << back.name().toStdString();
        // A row may hold several formatted ranges and all must have the row's colour. A row
        // without text has no ranges, so for it the background alone is checked.
        for (const QTextLayout::FormatRange& range : block.textFormats())
            if (range.format.foreground().color() != fore)
                return ::testing::AssertionFailure() << "row " << index << " has text in "
                                                     << range.format.foreground().color().name().toStdString()
                                                     << ", expected " << fore.name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

// Collects the row texts from top to bottom. Fetching them has the waiting rows formatted, so
// display handlers can run in here; several tests look at what a handler recorded only after
// calling this.
std::vector<std::string> Rows(const TComMonitor& monitor) {
    std::vector<std::string> rows;
    // LineCount is asked again on each turn, because a handler may add a row while a text is being
    // fetched. The "ping" test depends on it: the count is 1 when the loop starts and 2 after the
    // first row.
    for (int index = 0; index < monitor.LineCount(); ++index)
        rows.push_back(monitor.LineText(index));
    return rows;
}

// Provides a port that is named but not opened, and a monitor that is not yet linked to it. Tests
// that need the link call SetComPort themselves.
class MonitorTest : public testing::Test {
  protected:
    MonitorTest() { port.SetPort("ttyMON"); }

    // Declared before the monitor, so the monitor is destroyed first and can unregister from a
    // port that still exists.
    TComPort port;
    TestMonitor monitor;
};

} // namespace

TEST_F(MonitorTest, StartsEmptyUnlinkedReadOnlyWithItsDefaults) {
    EXPECT_EQ(monitor.LineCount(), 0);
    EXPECT_TRUE(RowsMatchBuffer(monitor));
    EXPECT_EQ(monitor.ComPort(), nullptr);
    EXPECT_EQ(monitor.MonitorStyle(), msHex);
    EXPECT_EQ(monitor.Spacing(), 0);
    EXPECT_TRUE(monitor.Enclosed());
    EXPECT_EQ(monitor.MaxLines(), 1024);
    EXPECT_TRUE(monitor.Reverse());
    // The direction is the one default prefix, which is why tests that leave this setting alone
    // expect "<- : " or "-> : " in front of the body.
    EXPECT_EQ(monitor.MonitorShow(), TMonitorInfoSet{miDirection});
    EXPECT_EQ(monitor.BackColorOutput(), QColor(0x00, 0xFF, 0xFF));
    EXPECT_EQ(monitor.BackColorInput(), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(monitor.ForeColorOutput(), QColor(0x00, 0x00, 0x80));
    EXPECT_EQ(monitor.ForeColorInput(), QColor(0xFF, 0x00, 0x00));

    EXPECT_TRUE(monitor.isReadOnly());
    EXPECT_TRUE(monitor.tabChangesFocus());
    EXPECT_FALSE(monitor.document()->isUndoRedoEnabled()) << "an undo history would keep every row";
    EXPECT_EQ(monitor.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(monitor.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(monitor.lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

// The font asked for and the face actually found are separate matters: family() repeats the
// request, while QFontInfo tells what the system resolved it to. The columns of the monitor line
// up only if that face is fixed pitch, hence the comparison of a narrow and a wide letter.
TEST_F(MonitorTest, FontIsCourierAtElevenPixelsOnAnInstalledFixedPitchFace) {
    EXPECT_EQ(monitor.font().family(), "Courier");
    EXPECT_EQ(monitor.font().pixelSize(), 11);
    const QFontInfo shown(monitor.font());
    EXPECT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
    EXPECT_TRUE(QFontDatabase::families().contains(shown.family())) << shown.family().toStdString();
    const QFontMetrics metrics(monitor.font());
    EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W'));
}

TEST_F(MonitorTest, EveryBlockOfTheLinkedPortBecomesOneRowOfItsDirection) {
    monitor.SetComPort(&port);
    EXPECT_TRUE(port.HasLink()) << "the monitor takes received blocks";
    monitor.SetMonitorStyle(msAscii);
    monitor.SetMonitorShow({miTime, miDirection});

    monitor.Receive("OK\r\n");
    // Notifies the link as a write would, without needing an open port.
    port.TxNotifyLink("AT\r", 3);
    // The sent block came second and stands first, because the newest row is on top by default.
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"-> 09:05:03:007 : [A][T][x0D]",
                                                       "<- 09:05:03:007 : [O][K][x0D][x0A]"}));
    EXPECT_EQ(monitor.Entry(0).Data, "AT\r");
    EXPECT_EQ(monitor.Entry(0).Direction, MonitorDirection::Sent);
    EXPECT_EQ(monitor.Entry(1).Data, "OK\r\n");
    EXPECT_EQ(monitor.Entry(1).Direction, MonitorDirection::Received);
    EXPECT_TRUE(RowsMatchBuffer(monitor));

    // Unlinking goes before the next notification, so a link left registered would add a row and
    // fail the count below.
    monitor.SetComPort(nullptr);
    EXPECT_FALSE(port.HasLink());
    port.TxNotifyLink("AT\r", 3);
    EXPECT_EQ(monitor.LineCount(), 0) << "unlinking empties the monitor and it hears nothing more";
}

TEST_F(MonitorTest, LineEndsAndNulsInsideABlockStayInItsOneRow) {
    monitor.SetMonitorStyle(msAscii);
    monitor.SetMonitorShow({});
    // The s suffix keeps the NUL and the byte after it; as a plain literal the string would end at
    // the NUL. The ten bytes give the ten bracketed groups expected below.
    monitor.Receive("a\r\nb\nc\rd\0e"s);
    // Being the newer block, the empty one takes row 0 and moves the other to row 1.
    monitor.Receive("");
    ASSERT_EQ(monitor.LineCount(), 2);
    EXPECT_EQ(monitor.LineText(1), "[a][x0D][x0A][b][x0A][c][x0D][d][x00][e]");
    EXPECT_EQ(monitor.LineText(0), "") << "an empty block is an empty row";
    EXPECT_TRUE(RowsMatchBuffer(monitor));
}

// The order is direction, port name, date, time, then " : " before the body. With nothing selected
// the separator disappears as well, as the first case shows.
TEST_F(MonitorTest, PrefixesStandInTheirOrderInFrontOfTheBody) {
    // The port name in the prefix comes from the linked port, so the link is needed before the
    // cases run.
    monitor.SetComPort(&port);
    // The short date follows the system's locale, so the expected text is built at run time
    // instead of being written out.
    const std::string date =
        QLocale::system().toString(QDate(2026, 12, 30), QLocale::ShortFormat).toLatin1().toStdString();
    const struct {
        const char* title;
        TMonitorInfoSet show;
        MonitorDirection direction;
        std::string expected;
    } cases[] = {
        {"None", {}, MonitorDirection::Received, "[41]"},
        {"DirectionReceived", {miDirection}, MonitorDirection::Received, "<- : [41]"},
        {"DirectionSent", {miDirection}, MonitorDirection::Sent, "-> : [41]"},
        {"Time", {miTime}, MonitorDirection::Received, "09:05:03:007 : [41]"},
        {"PortName", {miCommPort}, MonitorDirection::Sent, "ttyMON : [41]"},
        {"Date", {miDate}, MonitorDirection::Sent, date + " : [41]"},
        {"All",
         {miCommPort, miDate, miTime, miDirection},
         MonitorDirection::Sent,
         "-> ttyMON " + date + " 09:05:03:007 : [41]"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        monitor.SetMonitorShow(row.show);
        monitor.AddLineToBuffer("A", row.direction);
        // Row 0 is the one just added; rows of earlier cases have moved down and were re-rendered
        // by SetMonitorShow.
        EXPECT_EQ(monitor.LineText(0), row.expected);
        EXPECT_EQ(monitor.GetDisplayValue("A", row.direction), row.expected);
    }
    EXPECT_TRUE(RowsMatchBuffer(monitor));
}

TEST_F(MonitorTest, AnEventIsARowOfItsOwnInPlainTextUnseenByTheDataHandlers) {
    monitor.SetComPort(&port);
    monitor.SetMonitorShow({miDirection, miTime});
    int handled = 0;
    monitor.OnInput = [&](std::string&, const std::string&, TCustomComPort*) { ++handled; };
    // Both directions share one counter, so an event passed to either handler would be noticed.
    monitor.OnOutput = monitor.OnInput;
    monitor.Receive("A");
    monitor.AddEventToBuffer("ttyMON went away: the device was removed");
    EXPECT_EQ(Rows(monitor),
              (std::vector<std::string>{"-- 09:05:03:007 : ttyMON went away: the device was removed",
                                        "<- 09:05:03:007 : [41]"}));
    EXPECT_EQ(monitor.Entry(0).Direction, MonitorDirection::Event);
    monitor.SetMonitorStyle(msDecimal); // re-rendered, the event stays text
    EXPECT_EQ(monitor.LineText(0), "-- 09:05:03:007 : ttyMON went away: the device was removed");
    // The count is 1 after Rows formats the received block and 2 after the style change renders it
    // again. The event went through both renderings without adding to it.
    EXPECT_EQ(handled, 2) << "the data row, rendered twice; never the event";
    EXPECT_TRUE(RowsMatchBuffer(monitor));
}

// Covers each notation with its prefix, brackets and spacing. Spacing follows every byte, the last
// one included, so "A\r" in hexadecimal with spacing 1 is "41 0D " with a blank at the end.
// Decimal is padded to three digits and binary to eight. In the text notation 0x7F stands as
// itself, while 0x00, 0x0D and 0x80 are escaped.
TEST_F(MonitorTest, TheWidgetsSettingsChooseTheNotation) {
    monitor.SetMonitorShow({});
    const struct {
        const char* title;
        TMonitorStyle style;
        bool enclosed;
        int spacing;
        // A std::string and not a char pointer, since one case contains a NUL.
        std::string data;
        std::string expected;
    } cases[] = {
        {"Ascii", msAscii, true, 0, "A\r", "[A][x0D]"},
        {"AsciiDeleteIsItself", msAscii, true, 0, "\x7F", "[\x7F]"},
        {"AsciiHighAndNulAreEscaped", msAscii, false, 0, "\x80\0"s, "x80x00"},
        {"Hex", msHex, false, 1, "A\r", "41 0D "},
        {"HexC", msHexC, true, 0, "A\r", "[0x41][0x0D]"},
        {"HexVB", msHexVB, false, 1, "A\r", "h41 h0D "},
        {"HexPascal", msHexPascal, true, 0, "A\r", "[$41][$0D]"},
        {"DecimalTwoSpaces", msDecimal, false, 2, "\x01\xFF", "001  255  "},
        {"Binary", msBinary, true, 1, "A", "[01000001] "},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        monitor.SetMonitorStyle(row.style);
        monitor.SetEnclosed(row.enclosed);
        monitor.SetSpacing(row.spacing);
        monitor.Receive(row.data);
        EXPECT_EQ(monitor.LineText(0), row.expected);
    }
}

// These functions take the spacing as an argument but the brackets from the monitor's own setting,
// so the same call gives different text after SetEnclosed.
TEST_F(MonitorTest, NotationMembersReadEnclosedFromTheMonitor) {
    monitor.SetEnclosed(false);
    EXPECT_EQ(monitor.StrToPrint("A\r", 1), "A x0D ");
    EXPECT_EQ(monitor.StrToHex("A", 0, "$"), "$41");
    EXPECT_EQ(monitor.StrToDecimal("A", 0), "065");
    EXPECT_EQ(monitor.StrToBinary("\x01", 0), "00000001");
    monitor.SetEnclosed(true);
    const char bytes[] = {'\x41', '\x0D'};
    EXPECT_EQ(monitor.BufToHex(bytes, 2, 0, "0x"), "[0x41][0x0D]");
    // A null buffer with a positive count is answered with a message instead of being read.
    EXPECT_EQ(monitor.BufToHex(nullptr, 2, 0, ""), " (out of bounds)");
}

TEST_F(MonitorTest, NegativeSpacingIsIgnored) {
    monitor.SetSpacing(2);
    // A negative value is dropped rather than clamped: the 2 set before remains, not 0.
    monitor.SetSpacing(-1);
    EXPECT_EQ(monitor.Spacing(), 2);
}

// One run of blocks under a given order and row limit, with the rows that should be left.
struct OrderCase {
    const char* title;
    bool reverse;
    int maxLines;
    std::vector<std::string> blocks;
    std::vector<std::string> expected; // top to bottom
};

// Lets GoogleTest print the case's title when it fails.
void PrintTo(const OrderCase& row, std::ostream* out) {
    *out << row.title;
}

// With a limit of 3 and blocks a to d, "a" is the one pushed out in both orders: from the bottom
// when the newest is first, from the top when the oldest is. The long runs send nine blocks
// through four rows, which replaces the whole contents twice and then one row more.
const OrderCase orderCases[] = {
    {"ReverseKeepsTheNewestFirst", true, 3, {"a", "b", "c", "d"}, {"d", "c", "b"}},
    {"ForwardKeepsTheOldestFirst", false, 3, {"a", "b", "c", "d"}, {"b", "c", "d"}},
    {"ReverseSingleRow", true, 1, {"a", "b", "c"}, {"c"}},
    {"ForwardSingleRow", false, 1, {"a", "b", "c"}, {"c"}},
    {"ReverseBelowTheLimit", true, 5, {"a", "b"}, {"b", "a"}},
    {"ForwardBelowTheLimit", false, 5, {"a", "b"}, {"a", "b"}},
    {"ReverseLongRun", true, 4, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, {"i", "h", "g", "f"}},
    {"ForwardLongRun", false, 4, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, {"f", "g", "h", "i"}},
};

// Combines the monitor fixture with a parameter. WithParamInterface is used because MonitorTest
// already derives from testing::Test, which TestWithParam would bring in a second time.
class MonitorOrderTable : public MonitorTest, public testing::WithParamInterface<OrderCase> {};

// Directions alternate, so a row that ended up beside the wrong entry shows in the wrong colours.
TEST_P(MonitorOrderTable, KeepsTheLastMaxLinesBlocksInItsOrder) {
    const OrderCase& row = GetParam();
    // Order and limit are set before any block comes, since changing either one empties the
    // monitor.
    monitor.SetReverse(row.reverse);
    monitor.SetMaxLines(row.maxLines);
    monitor.SetMonitorStyle(msAscii);
    monitor.SetEnclosed(false);
    monitor.SetMonitorShow({});
    bool sent = false;
    for (const std::string& block : row.blocks) {
        monitor.AddLineToBuffer(block, sent ? MonitorDirection::Sent : MonitorDirection::Received);
        sent = !sent;
        // Checked after each block and not just at the end, so a failure names the block at which
        // rows and entries parted.
        ASSERT_TRUE(RowsMatchBuffer(monitor)) << "after block " << block;
    }
    EXPECT_EQ(Rows(monitor), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, MonitorOrderTable, testing::ValuesIn(orderCases),
                         [](const auto& test) { return std::string(test.param.title); });

TEST_F(MonitorTest, ADifferentMaxLinesOrOrderEmptiesTheMonitorAnEqualOneDoesNot) {
    const auto fill = [this] {
        monitor.Receive("a");
        monitor.Receive("b");
    };
    fill();
    // 1024 and newest first are the defaults, so these two calls set what is already set and must
    // keep both rows.
    monitor.SetMaxLines(1024);
    monitor.SetReverse(true);
    EXPECT_EQ(monitor.LineCount(), 2);

    monitor.SetMaxLines(10);
    EXPECT_EQ(monitor.LineCount(), 0);
    EXPECT_TRUE(RowsMatchBuffer(monitor));
    // Filled again so that the change of order has rows of its own to remove.
    fill();
    monitor.SetReverse(false);
    EXPECT_EQ(monitor.LineCount(), 0);
    EXPECT_TRUE(RowsMatchBuffer(monitor));

    fill();
    // The monitor holds two rows here, so this also shows that a refused limit does not empty it.
    for (int limit : {0, -1, -1000}) {
        monitor.SetMaxLines(limit);
        EXPECT_EQ(monitor.MaxLines(), 10) << "a limit below one row is ignored";
        EXPECT_EQ(monitor.LineCount(), 2);
    }
}

// The counterpart of the test above: while designing, a new limit, a new order and a newly linked
// port all leave the row in place.
TEST_F(MonitorTest, DesigningKeepsTheRowsWhenOrderOrLimitChange) {
    monitor.SetDesigning(true);
    monitor.Receive("a");
    monitor.SetMaxLines(5);
    monitor.SetReverse(false);
    monitor.SetComPort(&port);
    EXPECT_EQ(monitor.LineCount(), 1);
    monitor.SetComPort(nullptr);
}

TEST_F(MonitorTest, LoadingEndsWithAnEmptyMonitorOrTheSampleRowsWhileDesigning) {
    monitor.Receive("a");
    monitor.BeginLoading();
    // Outside design mode, the end of loading drops the row received before it.
    monitor.Loaded();
    EXPECT_EQ(monitor.LineCount(), 0);

    monitor.SetMonitorShow({});
    // Ascii without brackets or prefix lets the sample rows be compared as readable words; in the
    // default style they would be hexadecimal bytes.
    monitor.SetMonitorStyle(msAscii);
    monitor.SetEnclosed(false);
    monitor.SetDesigning(true);
    monitor.BeginLoading();
    monitor.Loaded();
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"Output Message", "Input Message"}));
    EXPECT_EQ(monitor.Entry(0).Direction, MonitorDirection::Sent);
    EXPECT_TRUE(RowsMatchBuffer(monitor));
}

// Every re-rendering setter: all rows in the new form, stamped with the time of the change, the view
// back at the first row, also when the value is the one already set.
TEST_F(MonitorTest, RenderingSettersRestampEveryRowAndReturnToTheFirstRow) {
    // The view needs a real size and must be shown, or there would be no scroll range to move
    // through.
    monitor.resize(320, 160);
    monitor.show();
    monitor.SetMonitorStyle(msAscii);
    monitor.SetMonitorShow({miTime, miDirection});
    for (int block = 0; block < 200; ++block)
        monitor.Receive("OK");
    monitor.RenderPendingRows(); // a shown monitor puts them in with the next frame
    // The cases build on one another. Spacing is set while the style is still hexadecimal from the
    // case before, and from "Enclosed" on the brackets stay off. Reordering them would change the
    // expected texts.
    const struct {
        const char* title;
        std::function<void()> change;
        std::string expected;
    } cases[] = {
        {"StyleToHex", [this] { monitor.SetMonitorStyle(msHex); }, "<- 10:00:00:001 : [4F][4B]"},
        {"SameStyle", [this] { monitor.SetMonitorStyle(msHex); }, "<- 10:00:00:002 : [4F][4B]"},
        {"Spacing", [this] { monitor.SetSpacing(1); }, "<- 10:00:00:003 : [4F] [4B] "},
        {"SameSpacing", [this] { monitor.SetSpacing(1); }, "<- 10:00:00:004 : [4F] [4B] "},
        {"Enclosed", [this] { monitor.SetEnclosed(false); }, "<- 10:00:00:005 : 4F 4B "},
        {"SameEnclosed", [this] { monitor.SetEnclosed(false); }, "<- 10:00:00:006 : 4F 4B "},
        {"Show", [this] { monitor.SetMonitorShow({miTime}); }, "10:00:00:007 : 4F 4B "},
        {"SameShow", [this] { monitor.SetMonitorShow({miTime}); }, "10:00:00:008 : 4F 4B "},
    };
    int millisecond = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        // Scroll bar and cursor are first moved to the end, so that finding both at 0 afterwards
        // is the work of the setter.
        monitor.verticalScrollBar()->setValue(monitor.verticalScrollBar()->maximum());
        monitor.moveCursor(QTextCursor::End);
        ASSERT_GT(monitor.verticalScrollBar()->value(), 0);
        // A new millisecond for each case is what tells a re-render from no action: "SameStyle"
        // expects the same body as "StyleToHex" but the stamp 002 instead of 001.
        monitor.now = QDateTime(QDate(2026, 12, 30), QTime(10, 0, 0, ++millisecond));
        row.change();
        EXPECT_EQ(Rows(monitor), std::vector<std::string>(200, row.expected));
        EXPECT_EQ(monitor.verticalScrollBar()->value(), 0);
        EXPECT_EQ(monitor.textCursor().position(), 0);
        EXPECT_TRUE(RowsMatchBuffer(monitor));
    }
}

TEST_F(MonitorTest, DisplayHandlersSeeEachRowAtEveryRenderingAndMayReplaceIt) {
    monitor.SetComPort(&port);
    monitor.SetMonitorStyle(msAscii);
    std::vector<std::string> inputs, outputs;
    // The handler gets the formatted row, prefix included, as a value it may change, next to the
    // raw bytes of the block. Clearing the value leaves an empty row and does not remove it.
    monitor.OnInput = [&](std::string& value, const std::string& data, TCustomComPort* comPort) {
        EXPECT_EQ(comPort, &port);
        inputs.push_back(value + "|" + data);
        value.clear();
    };
    monitor.OnOutput = [&](std::string& value, const std::string& data, TCustomComPort*) {
        outputs.push_back(value + "|" + data);
        value = "sent " + data;
    };
    monitor.Receive("in");
    port.TxNotifyLink("out", 3);
    // This has to come before the checks of inputs and outputs, because the handlers run when the
    // rows are formatted and not when the blocks arrive.
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"sent out", ""}));
    EXPECT_EQ(inputs, (std::vector<std::string>{"<- : [i][n]|in"}));
    EXPECT_EQ(outputs, (std::vector<std::string>{"-> : [o][u][t]|out"}));

    monitor.SetMonitorStyle(msHex);
    // The replaced texts are the same in the new style because the handlers replaced them again.
    // As the next two lines show, they were given a freshly formatted value and not their own
    // earlier result.
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"sent out", ""}));
    EXPECT_EQ(inputs.back(), "<- : [69][6E]|in");
    EXPECT_EQ(outputs.back(), "-> : [6F][75][74]|out");
    // Two rows, each rendered twice.
    EXPECT_EQ(inputs.size() + outputs.size(), 4u);
    EXPECT_TRUE(RowsMatchBuffer(monitor));
}

// Each CR and each LF becomes one blank, so "one\r\ntwo" turns into "one  two" with two blanks. A
// real line break would make a second paragraph, and the paragraph index would no longer match the
// entry index.
TEST_F(MonitorTest, ALineBreakAHandlerPutsInDoesNotSplitTheRow) {
    monitor.OnInput = [](std::string& value, const std::string&, TCustomComPort*) {
        value = "one\r\ntwo\nthree\rfour";
    };
    monitor.Receive("a");
    monitor.Receive("b");
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"one  two three four", "one  two three four"}));
    EXPECT_TRUE(RowsMatchBuffer(monitor));
}

TEST_F(MonitorTest, AHandlerThatRaisesLeavesItsRowOutAndTheOthersAsTheyWere) {
    monitor.SetMonitorShow({});
    monitor.Receive("a");
    monitor.Receive("b");
    monitor.RenderPendingRows();
    monitor.OnInput = [](std::string&, const std::string& data, TCustomComPort*) {
        // Fails for one kind of block only, so the row "a" shows that its neighbours are unharmed.
        if (data == "b") throw std::runtime_error("handler failed");
    };
    // A row is formatted when it is put in, not when its block comes.
    monitor.Receive("b");
    // Putting the third block in fails and the exception reaches the caller. The two rows already
    // on view stay, and the failed one does not come back on the next reading.
    EXPECT_THROW(monitor.RenderPendingRows(), std::runtime_error);
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"[62]", "[61]"}));
    // Here the handler fails in the middle of a re-render, on a row that was shown before. The old
    // hexadecimal texts remain for both rows, so no mixture of two styles is left behind.
    EXPECT_THROW(monitor.SetMonitorStyle(msDecimal), std::runtime_error);
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"[62]", "[61]"}));
    EXPECT_TRUE(RowsMatchBuffer(monitor));

    monitor.OnInput = nullptr;
    // With the handler gone, the same change goes through for both rows: 0x62 is 098 and 0x61 is
    // 097.
    monitor.SetMonitorStyle(msDecimal);
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"[098]", "[097]"}));
}

// Three ways in which a handler interferes with the formatting that called it: adding a row while
// waiting rows go in, adding one during a re-render, and emptying the monitor.
TEST_F(MonitorTest, AHandlerThatChangesTheMonitorFindsItInStep) {
    monitor.SetMonitorShow({});
    monitor.SetMonitorStyle(msAscii);
    // Oldest first, so that the answer stands below the block it answers.
    monitor.SetReverse(false);
    // Answering a received block adds a sent row from inside the formatting of the received one; the
    // answer comes after it, and is formatted in the same pass.
    monitor.OnInput = [this](std::string&, const std::string& data, TCustomComPort*) {
        // The answer is a sent row and goes to OnOutput, which is not set, so this handler is not
        // called for it.
        if (data == "ping") monitor.AddLineToBuffer("pong", MonitorDirection::Sent);
    };
    monitor.Receive("ping");
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"[p][i][n][g]", "[p][o][n][g]"}));
    EXPECT_TRUE(RowsMatchBuffer(monitor));

    // A re-render whose handler adds a row starts over from the buffer as it then is.
    bool answered = false;
    monitor.OnInput = [&](std::string&, const std::string&, TCustomComPort*) {
        if (!answered) {
            // Set before the row is added, because the pass that starts over calls this handler
            // again. Without the flag, each new start would add another row.
            answered = true;
            monitor.AddLineToBuffer("late", MonitorDirection::Sent);
        }
    };
    monitor.SetEnclosed(false);
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"ping", "pong", "late"}));
    EXPECT_TRUE(RowsMatchBuffer(monitor));

    // A handler that empties the monitor takes the row it formats with the rest.
    monitor.OnInput = [this](std::string&, const std::string&, TCustomComPort*) { monitor.SetMaxLines(7); };
    // The limit of 7 differs from the 1024 in force, so the handler's SetMaxLines empties the
    // monitor while "x" is being formatted.
    monitor.Receive("x");
    monitor.RenderPendingRows();
    EXPECT_EQ(monitor.LineCount(), 0);
    EXPECT_TRUE(RowsMatchBuffer(monitor));
    monitor.OnInput = nullptr;
    // Shows that the monitor still takes and formats blocks after being emptied from inside a
    // handler.
    monitor.Receive("y");
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"y"}));
}

TEST_F(MonitorTest, ColourChangesRepaintTheRowsOfTheirDirection) {
    monitor.resize(320, 160);
    monitor.show();
    monitor.SetMonitorShow({});
    monitor.Receive("in");
    // The monitor is not linked yet, so this block is not heard.
    port.TxNotifyLink("x", 1);
    monitor.SetComPort(&port);
    monitor.Receive("in");
    port.TxNotifyLink("out", 3);
    monitor.RenderPendingRows();

    // The band of a row reaches across the view, beyond its text.
    const auto bandColour = [this](int row) {
        // Reads the painted picture rather than the document, which is what shows that the colour
        // really reaches the screen.
        const QImage shot = monitor.viewport()->grab().toImage();
        // The block's geometry is in content coordinates; the content offset turns it into
        // viewport coordinates, the ones the picture uses.
        const QRectF band = monitor.blockBoundingGeometry(monitor.document()->findBlockByNumber(row))
                                .translated(monitor.contentOffset());
        // Samples two pixels from the right edge, where these short texts do not reach, at half
        // the height of the row.
        return QColor(shot.pixel(shot.width() - 2, static_cast<int>(band.center().y())));
    };
    // Row 0 is the sent "out" and row 1 the received "in", newest first.
    EXPECT_EQ(bandColour(0), monitor.BackColorOutput());
    EXPECT_EQ(bandColour(1), monitor.BackColorInput());

    monitor.SetBackColorOutput(QColor(0x10, 0x20, 0x30));
    monitor.SetBackColorInput(QColor(0x40, 0x50, 0x60));
    monitor.SetForeColorOutput(QColor(0x70, 0x80, 0x90));
    monitor.SetForeColorInput(QColor(0xA0, 0xB0, 0xC0));
    // The expected colours come from the monitor's getters, so this covers text and background of
    // both directions after the four changes.
    EXPECT_TRUE(RowsMatchBuffer(monitor));
    EXPECT_EQ(bandColour(0), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(bandColour(1), QColor(0x40, 0x50, 0x60));

    monitor.Receive("new");
    EXPECT_TRUE(RowsMatchBuffer(monitor)) << "new rows take the new colours";
}

TEST_F(MonitorTest, MovingToAnotherPortMovesTheLinkAndEmptiesTheMonitor) {
    TComPort other;
    monitor.SetComPort(&port);
    monitor.Receive("a");
    monitor.SetComPort(&port);
    // Linking to the port already linked is not a change and keeps the row.
    EXPECT_EQ(monitor.LineCount(), 1) << "the same port changes nothing";

    monitor.SetComPort(&other);
    EXPECT_EQ(monitor.LineCount(), 0);
    EXPECT_FALSE(port.HasLink());
    EXPECT_TRUE(other.HasLink());
    // Both ports send after the move. A single row, 0x79 for "y", shows that the old link is gone
    // and the new one works.
    port.TxNotifyLink("x", 1);
    other.TxNotifyLink("y", 1);
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"-> : [79]"}));
}

TEST_F(MonitorTest, DestroyingTheLinkedPortEmptiesAndUnlinksTheMonitor) {
    auto doomed = std::make_unique<TComPort>();
    monitor.SetComPort(doomed.get());
    monitor.Receive("a");
    doomed->TxNotifyLink("b", 1);
    ASSERT_EQ(monitor.LineCount(), 2);
    // The port goes while it is still linked; the monitor has to drop its pointer and its rows by
    // itself.
    doomed.reset();
    EXPECT_EQ(monitor.ComPort(), nullptr);
    EXPECT_EQ(monitor.LineCount(), 0);
    EXPECT_TRUE(RowsMatchBuffer(monitor));
    // The monitor outlives the port and still accepts blocks without one.
    monitor.Receive("c");
    EXPECT_EQ(monitor.LineCount(), 1);
}

TEST_F(MonitorTest, DestroyingTheMonitorUnregistersItsLink) {
    auto doomed = std::make_unique<TComMonitor>();
    doomed->SetComPort(&port);
    EXPECT_TRUE(port.HasLink());
    doomed.reset();
    EXPECT_FALSE(port.HasLink());
    port.TxNotifyLink("a", 1); // must not reach the freed link
}

// The text view's own editing calls bypass the buffer; the monitor answers them at once.
TEST_F(MonitorTest, ChangingTheTextFromOutsideKeepsRowsAndBufferTogether) {
    monitor.SetMonitorShow({});
    // With nothing in the buffer, the added text has no entry behind it and is taken out again.
    monitor.appendPlainText("stray");
    EXPECT_EQ(monitor.LineCount(), 0);
    EXPECT_TRUE(RowsMatchBuffer(monitor)) << "an empty monitor stays empty";

    monitor.Receive("a");
    monitor.Receive("b");
    // Two extra paragraphs, which would make the paragraph count differ from the entry count if
    // they stayed.
    monitor.appendPlainText("stray\nlines");
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"[62]", "[61]"}));
    EXPECT_TRUE(RowsMatchBuffer(monitor));

    // Replacing the text leaves the buffer alone, and the rows are restored from it.
    monitor.setPlainText("replaced");
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"[62]", "[61]"}));
    EXPECT_TRUE(RowsMatchBuffer(monitor));

    // Unlike setPlainText, clear() is taken as a wish to empty the monitor, so the entries go too
    // and nothing is restored.
    monitor.clear();
    EXPECT_EQ(monitor.LineCount(), 0) << "clearing the text empties the monitor";
    EXPECT_TRUE(RowsMatchBuffer(monitor));
    monitor.Receive("c");
    EXPECT_EQ(Rows(monitor), (std::vector<std::string>{"[63]"}));
}

TEST_F(MonitorTest, TellsOfEveryChangeOfItsRows) {
    int changes = 0;
    monitor.OnChange = [&](platform::TObject* sender) {
        // The cast yields the address of the monitor's TObject part, which is the pointer the
        // handler is given.
        EXPECT_EQ(sender, static_cast<platform::TObject*>(&monitor));
        ++changes;
    };
    monitor.Receive("a");
    monitor.Receive("b");
    // Counted as soon as the blocks arrive, before anything has asked for the rows to be put in.
    EXPECT_EQ(changes, 2);
    monitor.SetMonitorStyle(msAscii);
    // One notification for the whole re-render, although two rows changed. The change of order
    // below, which empties the monitor, also counts once.
    EXPECT_EQ(changes, 3);
    monitor.SetReverse(false);
    EXPECT_EQ(changes, 4);
}

TEST_F(MonitorTest, OldestFirstFollowsTheNewestRowWhileTheViewIsAtTheEnd) {
    monitor.resize(320, 160);
    monitor.show();
    monitor.SetReverse(false);
    QScrollBar& scroll = *monitor.verticalScrollBar();
    // Far more rows than a view 160 pixels high can show, so there is something to scroll.
    for (int block = 0; block < 100; ++block)
        monitor.Receive("a");
    monitor.RenderPendingRows();
    ASSERT_GT(scroll.maximum(), 0);
    scroll.setValue(scroll.maximum());
    monitor.Receive("b");
    monitor.RenderPendingRows();
    // The maximum is read anew and includes the row just added, so the view has moved on with it.
    EXPECT_EQ(scroll.value(), scroll.maximum());

    // A position away from the end, as when the user has scrolled back.
    scroll.setValue(10);
    monitor.Receive("c");
    monitor.RenderPendingRows();
    EXPECT_EQ(scroll.value(), 10) << "a user reading older rows is left there";
}

// A hidden monitor only keeps its last MaxLines blocks: none is formatted (no handler runs) until it
// is shown, and then each row shows what it would have shown at its block's arrival.
TEST_F(MonitorTest, AHiddenMonitorFormatsOnlyItsLastMaxLinesRowsAndOnlyWhenShown) {
    monitor.SetMonitorStyle(msAscii);
    monitor.SetMonitorShow({miTime, miDirection});
    monitor.SetEnclosed(false);
    monitor.Receive("early");
    monitor.RenderPendingRows();
    for (const bool reverse : {true, false}) {
        SCOPED_TRACE(reverse ? "newest first" : "oldest first");
        monitor.SetReverse(reverse);
        // A limit that differs from the one in force, 1024 in the first round and 5 in the second,
        // so each round starts with an empty monitor.
        monitor.SetMaxLines(reverse ? 5 : 6);
        monitor.Receive("kept"); // in the document before the flood, then pushed out by it
        monitor.RenderPendingRows();
        int formatted = 0;
        // Set after "kept" has been put in, so that row is not counted.
        monitor.OnInput = [&](std::string&, const std::string&, TCustomComPort*) { ++formatted; };
        std::vector<std::string> expected;
        for (int block = 0; block < 40; ++block) {
            // The clock moves on one second per block, so each row's stamp tells which block it
            // came with.
            monitor.now = QDateTime(QDate(2026, 12, 30), QTime(9, 0, block));
            monitor.Receive(std::to_string(block));
            char row[64];
            std::snprintf(row, sizeof row, "<- 09:00:%02d:000 : %d", block, block);
            expected.push_back(row);
        }
        EXPECT_EQ(formatted, 0);
        EXPECT_EQ(monitor.LineCount(), monitor.MaxLines());
        // An hour later than the blocks: a row stamped when it is formatted, and not when its
        // block arrived, would show 10:00:00.
        monitor.now = QDateTime(QDate(2026, 12, 30), QTime(10, 0, 0));
        monitor.resize(320, 160);
        monitor.show();
        EXPECT_EQ(formatted, monitor.MaxLines()) << "only the rows still kept are formatted";
        // Keeps the last MaxLines of the 40 texts. With a limit of 5 the first 35 go and blocks 35
        // to 39 remain, turned round below for newest first so that 39 leads.
        expected.erase(expected.begin(), expected.end() - monitor.MaxLines());
        if (reverse) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(Rows(monitor), expected);
        EXPECT_TRUE(RowsMatchBuffer(monitor));
        // Hidden again, so that the second round also starts with a monitor that is not on view.
        monitor.hide();
        // The handler refers to this round's counter, which ends with the loop body, so it must
        // not stay set for the next round.
        monitor.OnInput = nullptr;
    }
}

// A shown monitor puts the rows that came since the last frame in together, with the next frame.
TEST_F(MonitorTest, AShownMonitorPutsTheNewRowsInWithTheNextFrame) {
    monitor.resize(320, 160);
    monitor.show();
    // Waits until the window is on screen, since the rows are put in with a painted frame.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    monitor.SetMaxLines(3);
    for (const char* block : {"a", "b", "c", "d"})
        monitor.Receive(block);
    // The one paragraph is that of the empty document; all four blocks are still waiting.
    EXPECT_EQ(monitor.document()->blockCount(), 1) << "nothing is put in before the frame";
    // Of the four blocks only the last three are left under the limit of 3, with "d", 0x64, on
    // top.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.document()->blockCount() == 3; }, 2000));
    EXPECT_EQ(monitor.document()->firstBlock().text(), QStringLiteral("<- : [64]"));
    EXPECT_TRUE(RowsMatchBuffer(monitor));
}

// A long block shows its first 2 KiB and how many bytes follow; the handler still gets every byte.
// Every byte shows: a long block is several rows in reading order in either order of rows, each after
// the first marked as the block's continuation; a handler sees each row's own bytes.
// A frame puts in only what fits in its budget; the rows left wait for the next frames, which come
// by themselves while the monitor is shown.
TEST_F(MonitorTest, AFrameOutOfTimeLeavesTheRestToTheNextFrames) {
    monitor.show();
    for (int block = 0; block < 5; ++block)
        monitor.AddLineToBuffer(std::string(1, static_cast<char>('a' + block)), MonitorDirection::Received);
    // A budget of 0 still puts one row in, so each pass makes progress however little time it has.
    monitor.RenderPendingRows(0);
    EXPECT_EQ(monitor.document()->blockCount(), 1) << "one row, then the budget is spent";
    // Nothing here asks for the other four rows; running the event loop is enough.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.document()->blockCount() == 5; }, 2000));
    EXPECT_TRUE(RowsMatchBuffer(monitor));
    EXPECT_EQ(monitor.LineText(0), "<- : [65]");
}

TEST_F(MonitorTest, ALongBlockShowsWholeAsContinuedRowsInReadingOrder) {
    monitor.SetMonitorStyle(msAscii);
    monitor.SetEnclosed(false);
    std::vector<size_t> seen;
    // Records how many bytes each call is given, which is how the split into rows is checked at
    // the end.
    monitor.OnInput = [&](std::string&, const std::string& data, TCustomComPort*) {
        seen.push_back(data.size());
    };
    // Taken from the class, so the test follows the row size if that changes.
    const size_t row = TComMonitor::kRowBytes;
    // A block of rows A..E, the last one short; then a block that just fills one row.
    std::string block;
    // Four full rows and 7 bytes of "E", with a different letter per row so that the first byte of
    // a row tells which part it is.
    for (char c = 'A'; c <= 'E'; ++c)
        block.append(c == 'E' ? 7 : row, c);
    // Newest first applies to blocks and not to the rows of one block: "F" moves above the long
    // block, whose parts still read from A to E. A plus sign in place of the colon marks a
    // continuation.
    const struct {
        bool reverse;
        std::vector<std::string> expected; // each row: its prefix and first byte
    } cases[] = {
        {true, {"<- : F", "<- : A", "<- + B", "<- + C", "<- + D", "<- + E"}},
        {false, {"<- : A", "<- + B", "<- + C", "<- + D", "<- + E", "<- : F"}},
    };
    for (const auto& order : cases) {
        SCOPED_TRACE(order.reverse ? "newest first" : "oldest first");
        monitor.SetReverse(order.reverse);
        // Cleared after SetReverse, so rendering caused by the change of order cannot enter the
        // counts.
        seen.clear();
        monitor.Receive(block);
        // A block of exactly one row's length must not be followed by an empty continuation; the
        // total of 6 rows checks that.
        monitor.Receive(std::string(row, 'F'));
        ASSERT_TRUE(RowsMatchBuffer(monitor));
        ASSERT_EQ(monitor.LineCount(), 6);
        std::string shown;
        for (int index = 0; index < 6; ++index) {
            const std::string text = monitor.LineText(index);
            EXPECT_EQ(text.substr(0, 6), order.expected[static_cast<size_t>(index)]);
            // In "<- : A" the character at index 3 is the colon or plus sign, and the body starts
            // at index 5.
            EXPECT_EQ(monitor.Entry(index).Continued, text[3] == '+');
            if (text[5] != 'F') shown += text.substr(5);
        }
        EXPECT_EQ(shown, block) << "every byte of the block, in its order";
        // The five full rows are A to D and F; the one of 7 bytes is E. More calls of these sizes
        // would mean that a row was formatted twice.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), row), 5);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), size_t{7}), 1);
    }
}
