// Time stamps on screen: each row's arrival time in a gutter beside the grid, which leaves the grid
// and the device's answers as they were; line-end maps on what is received and typed.
#include "tests/terminal/terminal_fixture.h"

#include <QImage>
#include <chrono>
#include <thread>

namespace {

// Milliseconds on the system clock. The test compares them directly with LineArrival, so both must
// keep the same clock and unit.
std::int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Whether the gutter shows something on window row Row.
bool GutterShows(QWidget& Gutter, int Row, int Height, QRgb Background) {
    // RGB32 makes each pixel opaque, so it can be compared with the QRgb of an opaque background.
    const QImage Picture = Gutter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int Y = (Row - 1) * Height; Y < Row * Height && Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
            if (Picture.pixel(X, Y) != Background) return true;
    return false;
}

TEST_F(TerminalTest, TheGutterShowsEachRowsArrivalAndTheDeviceSeesNoChange) {
    terminal->resize(terminal->GridSize());
    terminal->SetHistory(10);
    const QRect Before = terminal->viewport()->geometry();
    terminal->SetScreenTimestamps(true);
    auto* Gutter = terminal->findChild<QWidget*>(QStringLiteral("TimeGutter"));
    // An ASSERT, because the pointer is used below and the test can't go on without it.
    ASSERT_NE(Gutter, nullptr);
    // QRect::right() is the last column inside the rectangle, so one more is where the grid must
    // begin.
    EXPECT_EQ(Gutter->geometry().right() + 1, terminal->viewport()->geometry().left()) << "left of the grid";
    EXPECT_EQ(terminal->Columns(), 80);

    const std::int64_t First = Now();
    Receive("first\r\n");
    const std::int64_t FirstDone = Now();
    // The pause puts Second clearly after FirstDone, so a second row stamped with the first row's
    // time fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t Second = Now();
    Receive("second\x1b[6n");
    // "second" fills six columns of row 2, so the caret is reported at row 2, column 7; a gutter
    // counted as columns would raise the 7.
    EXPECT_EQ(Sent(), "\x1b[2;7R") << "the caret's place is the grid's, as without the gutter";
    const TComTermModel& Model = terminal->TerminalModel();
    EXPECT_GE(Model.LineArrival(1), First);
    EXPECT_LE(Model.LineArrival(1), FirstDone);
    EXPECT_GE(Model.LineArrival(2), Second);
    EXPECT_EQ(Model.LineArrival(3), 0);
    QApplication::processEvents();
    const QRgb Background = ToQColor(terminal->Color()).rgb();
    EXPECT_TRUE(GutterShows(*Gutter, 1, terminal->CharHeight(), Background));
    EXPECT_TRUE(GutterShows(*Gutter, 2, terminal->CharHeight(), Background));
    EXPECT_FALSE(GutterShows(*Gutter, 3, terminal->CharHeight(), Background)) << "an empty row has no time";

    std::string Lines;
    // Thirty line ends from row 2 scroll a 24-row grid, so the oldest lines move into the history
    // that was set to 10.
    for (int Line = 0; Line < 30; ++Line)
        Lines += "\r\nmore";
    Receive(Lines);
    EXPECT_EQ(Model.LineArrival(Model.FirstLine() + 9), Model.LineArrival(Model.LastLine()))
        << "one block, one time";
    terminal->ScrollHistory(10);
    QApplication::processEvents();
    EXPECT_TRUE(GutterShows(*Gutter, 1, terminal->CharHeight(), Background)) << "kept rows keep their times";

    terminal->SetScreenTimestamps(false);
    QApplication::processEvents();
    EXPECT_EQ(terminal->findChild<QWidget*>(QStringLiteral("TimeGutter")), nullptr);
    EXPECT_EQ(terminal->viewport()->geometry().left(), Before.left()) << "the gutter's room is given back";
}

TEST_F(TerminalTest, LineEndMapsChangeWhatIsReceivedAndTypedButNotTheAnswers) {
    struct Case {
        const char* title;
        const char* flags;
        std::string received; // what the device sends
        std::string row1, row2;
        std::string typed; // Enter, Ctrl+J, Delete
    };
    const Case cases[] = {
        {"no map", "", "a\nb\r\n", "a", " b", "\r\n\x7f"},
        {"ICRNL: CR moves down", "ICRNL", "ab\rc", "ab", "  c", "\r\n\x7f"},
        {"INLCRNL: LF starts a new line", "INLCRNL", "ab\nc", "ab", "c", "\r\n\x7f"},
        {"IGNCR: CR is dropped", "IGNCR", "ab\rc", "abc", "", "\r\n\x7f"},
        {"ONLCR and ODELBS on what is typed", "ONLCR,ODELBS", "x", "x", "", "\r\r\n\b"},
        {"OCRNL: Enter sends LF", "ocrnl", "x", "x", "", "\n\n\x7f"},
    };
    for (const Case& c : cases) {
        terminal->ClearScreen();
        // No flags means a default map, not an empty list given to the parser, which rejects a
        // list without names, as the last check shows.
        terminal->SetLineEndMap(*c.flags ? ParseLineEndMap(c.flags) : TLineEndMap{});
        Receive(c.received + "\x1b[6n");
        EXPECT_EQ(Row(1), c.row1) << c.title;
        EXPECT_EQ(Row(2), c.row2) << c.title;
        // Reading the answer also empties what was collected, so the check below sees just the
        // typed characters.
        Sent(); // the answer, never mapped
        // The std::string keeps the loop to three characters; over the bare literal it would also
        // send the terminating null.
        for (const char Ch : std::string("\r\n\x7f"))
            terminal->SendChar(Ch);
        EXPECT_EQ(Sent(), c.typed) << c.title;
    }
    // One unknown name rejects the whole list, even beside a valid one.
    EXPECT_THROW(ParseLineEndMap("ICRNL,CRLF"), std::invalid_argument);
    EXPECT_THROW(ParseLineEndMap(" , "), std::invalid_argument);
}

} // namespace
