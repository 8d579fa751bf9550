// Find on the widget: the bar opens on its key, a match in the history scrolls the view to it, up
// and down go round the ends to the screen, and the key sends nothing to the line.
#include "terminal/com_terminal_find_bar.h"
#include "tests/terminal/terminal_fixture.h"

#include <QLineEdit>

namespace {

class FindTest : public TerminalTest {
  protected:
    FindTest() {
        terminal->resize(terminal->GridSize());
        // The history has to be on before the lines arrive, or the rows they push off the screen
        // would not be there to search.
        terminal->SetHistory(100);
        std::string Stream;
        for (int Line = 1; Line <= 60; ++Line)
            Stream +=
                (Line == 15 || Line == 50 ? "boot: Kernel panic " : "line ") + std::to_string(Line) + "\r\n";
        Receive(Stream); // lines 1..37 are kept rows, 38..61 the screen
    }
    // The text of window row Row as shown.
    std::string WindowRow(int Row) const {
        // Cells that hold 0 are left out, so empty cells after the text do not spoil the
        // comparison.
        std::string Text;
        for (const TComTermChar& Cell : terminal->TerminalModel().LineCells(terminal->LineOfWindowRow(Row)))
            if (Cell.Ch != 0) Text.push_back(static_cast<char>(Cell.Ch));
        return Text;
    }
    bool Shown(long long Line) const {
        return Line >= terminal->LineOfWindowRow(1) && Line <= terminal->LineOfWindowRow(terminal->Rows());
    }
};

TEST_F(FindTest, TheBarFindsUpwardsFromTheBottomIntoTheHistoryAndRoundTheEnds) {
    QTest::keyClick(terminal.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(terminal->FindBarShown());
    EXPECT_EQ(Sent(), "") << "the key goes nowhere else";
    auto* Edit = terminal->findChild<QLineEdit*>(QStringLiteral("FindText"));
    ASSERT_NE(Edit, nullptr);
    QTest::keyClicks(Edit, "kernel PANIC");
    // "boot: " takes six columns, so the match starts in column 7, and "Kernel panic" is 12
    // characters long.
    EXPECT_EQ(terminal->CurrentMatch(), (TTermMatch{50, 7, 12})) << "case ignored, the newest first";
    EXPECT_TRUE(Shown(50));
    EXPECT_EQ(terminal->HistoryOffset(), 0);

    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(terminal->CurrentMatch(), (TTermMatch{15, 7, 12})) << "up into the history";
    EXPECT_GT(terminal->HistoryOffset(), 0);
    EXPECT_TRUE(Shown(15));
    EXPECT_EQ(WindowRow(terminal->Rows() / 3), "boot: Kernel panic 15") << "a third of the way down";

    QTest::keyClick(Edit, Qt::Key_Return);
    EXPECT_EQ(terminal->CurrentMatch().Line, 50) << "past the top it goes on from the bottom";
    QTest::keyClick(Edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(terminal->CurrentMatch().Line, 15) << "down past the bottom goes on from the top";

    QTest::keyClick(Edit, Qt::Key_Escape);
    EXPECT_FALSE(terminal->FindBarShown());
    EXPECT_TRUE(terminal->hasFocus() || !terminal->isVisible());
    EXPECT_EQ(Sent(), "");
}

TEST_F(FindTest, CaseIsKeptWhenAskedAndANewPatternStartsFromTheMatchItHad) {
    terminal->SetFindPattern(QStringLiteral("Kernel"), true);
    EXPECT_EQ(terminal->CurrentMatch().Line, 50);
    terminal->SetFindPattern(QStringLiteral("kernel"), true);
    EXPECT_FALSE(terminal->CurrentMatch().Found());
    terminal->SetFindPattern(QStringLiteral("line 4"));
    EXPECT_EQ(terminal->CurrentMatch().Line, 49) << "upwards from the bottom: line 49";
    terminal->SetFindPattern(QStringLiteral("line 40"));
    EXPECT_EQ(terminal->CurrentMatch().Line, 40) << "typing on looks up from the match it had";
}

} // namespace
