// The history on the widget: Shift+PageUp and the wheel show the rows that scrolled off, received
// data brings the screen back, and without a history the keys and the wheel do what they did.
#include "tests/terminal/terminal_fixture.h"

#include <QImage>
#include <QWheelEvent>

namespace {

std::string NumberedLines(int First, int Last) {
    std::string Stream;
    for (int Line = First; Line <= Last; ++Line)
        Stream += "L" + std::to_string(Line) + "\r\n";
    return Stream;
}

QImage Picture(TComTerminal& Terminal) {
    return Terminal.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Wheel(QWidget* Target, int Angle) {
    QWheelEvent Event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, Angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &Event);
}

class HistoryTest : public TerminalTest {
  protected:
    HistoryTest() { terminal->resize(terminal->GridSize()); }
};

TEST_F(HistoryTest, ShiftPageUpShowsTheRowsThatScrolledOffAndDataReturnsToTheScreen) {
    terminal->SetHistory(100);
    Receive(NumberedLines(1, 30)); // L1..L7 scrolled off
    const QImage Live = Picture(*terminal);

    QTest::keyClick(terminal.get(), Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(terminal->HistoryOffset(), 7) << "a page back, as far as there are rows";
    EXPECT_EQ(Sent(), "");
    EXPECT_NE(Picture(*terminal), Live);
    // The same picture as a terminal that shows L1..L24 on its screen.
    TComTerminal Reference;
    Reference.Loaded();
    Reference.resize(terminal->GridSize());
    const std::string Top = NumberedLines(1, 24);
    Reference.WriteStr(Top.substr(0, Top.size() - 2));
    EXPECT_EQ(Picture(*terminal), Picture(Reference));

    QTest::keyClick(terminal.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(terminal->HistoryOffset(), 0);
    EXPECT_EQ(Picture(*terminal), Live);

    terminal->ScrollHistory(5);
    Receive("x");
    EXPECT_EQ(terminal->HistoryOffset(), 0) << "received data is shown where it lands";
}

// Regression: the page was the window's height in rows, so a window taller than the screen paged by
// more rows than it draws and skipped lines.
TEST_F(HistoryTest, APageMovesByTheRowsDrawn) {
    const struct {
        const char* title;
        int extraRows; // the window's height beside the screen's 24 rows
        bool extraHalfRow;
        int page;
    } rows[] = {
        {"a window as tall as the screen", 0, false, 24},
        {"a window three rows taller", 3, false, 24},
        {"a window with half a row more", 0, true, 24},
        {"a window of ten and a half rows", -14, true, 10},
    };
    terminal->show(); // the viewport follows the window's size
    ASSERT_TRUE(QTest::qWaitForWindowExposed(terminal.get()));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        terminal->SetHistory(100);
        Receive(NumberedLines(1, 90));
        const int cell = terminal->GridSize().height() / 24;
        terminal->resize(terminal->GridSize().width(), terminal->GridSize().height() + row.extraRows * cell +
                                                           (row.extraHalfRow ? cell / 2 : 0));
        QTest::keyClick(terminal.get(), Qt::Key_PageUp, Qt::ShiftModifier);
        EXPECT_EQ(terminal->HistoryOffset(), row.page);
        QTest::keyClick(terminal.get(), Qt::Key_PageUp, Qt::ShiftModifier);
        EXPECT_EQ(terminal->HistoryOffset(), 2 * row.page);
        QTest::keyClick(terminal.get(), Qt::Key_PageDown, Qt::ShiftModifier);
        EXPECT_EQ(terminal->HistoryOffset(), row.page);
        terminal->SetHistory(0);
        Receive("\x1b[2J");
    }
}

TEST_F(HistoryTest, TheWheelScrollsBackFromTheTopAndForwardToTheScreen) {
    terminal->SetHistory(100);
    Receive(NumberedLines(1, 40));
    Wheel(terminal->viewport(), 120);
    const int Step = QApplication::wheelScrollLines();
    EXPECT_EQ(terminal->HistoryOffset(), Step);
    Wheel(terminal->viewport(), 60);
    Wheel(terminal->viewport(), 60);
    EXPECT_EQ(terminal->HistoryOffset(), 2 * Step) << "half notches add up";
    Wheel(terminal->viewport(), -240);
    Wheel(terminal->viewport(), -120);
    EXPECT_EQ(terminal->HistoryOffset(), 0);
}

TEST_F(HistoryTest, WithoutAHistoryNothingMoves) {
    Receive(NumberedLines(1, 30));
    const QImage Live = Picture(*terminal);
    QTest::keyClick(terminal.get(), Qt::Key_PageUp, Qt::ShiftModifier);
    Wheel(terminal->viewport(), 120);
    EXPECT_EQ(terminal->HistoryOffset(), 0);
    EXPECT_EQ(Picture(*terminal), Live);
}

} // namespace
