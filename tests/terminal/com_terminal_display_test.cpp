// The terminal's display: fonts and cell size, the caret, the scroll bars, which parts a change
// repaints, and a rendered sample screen checked pixel by pixel.
#include "tests/terminal/terminal_fixture.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <functional>
#include <utility>
#include <vector>

namespace {

// A font of the terminal's family whose cell is Height pixels high; fails when there is none.
QFont FontOfCellHeight(int Height) {
    // Tries pixel sizes from 1 to 63 and takes the first whose metrics give the wanted height,
    // since a font's cell height differs from its pixel size. ADD_FAILURE does not stop the test,
    // so a default font is returned and the caller goes on.
    for (int Pixels = 1; Pixels < 64; ++Pixels) {
        QFont Font(QStringLiteral("Fixedsys"));
        Font.setPixelSize(Pixels);
        if (QFontMetrics(Font).height() == Height) return Font;
    }
    ADD_FAILURE() << "no font size gives a " << Height << " pixel cell";
    return {};
}

// Records the regions the viewport is asked to paint.
class PaintRecorder : public QObject {
  public:
    // Recording starts here and Painted only grows, so a test settles the terminal first;
    // otherwise the paints of showing it would be counted too.
    explicit PaintRecorder(QWidget* Target) { Target->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(Event)->region();
        // False passes the event on, so the viewport still paints as usual.
        return false;
    }
    QRegion Painted;
};

// What the window really shows: the backing store, not a fresh paint.
QImage OnScreen(QWidget& Widget) {
    // The grab is made on the top-level window, so the widget's corner is first mapped into that
    // window's coordinates. The fixed RGB32 format lets tests compare the result with a grabbed
    // image converted the same way.
    QWidget* Top = Widget.window();
    const QPoint Origin = Widget.mapTo(Top, QPoint(0, 0));
    QPixmap Shot = Top->windowHandle()->screen()->grabWindow(Top->winId(), Origin.x(), Origin.y(),
                                                             Widget.width(), Widget.height());
    return Shot.toImage().convertToFormat(QImage::Format_RGB32);
}

class DisplayTest : public TerminalTest {
  protected:
    DisplayTest() { QApplication::setCursorFlashTime(0); } // a steady caret: pixels do not blink
    // The flash time belongs to the whole application, so it is set back for the tests that run
    // after this one, also when a test has changed it itself.
    ~DisplayTest() override { QApplication::setCursorFlashTime(1000); }

    // Runs Qt's loop until Condition holds; false after a generous guard.
    static bool WaitUntil(const std::function<bool()>& Condition) {
        QElapsedTimer Guard;
        Guard.start();
        // The condition is tested before any event is processed, so one that already holds returns
        // at once. After 5 seconds a condition that never comes true gives false instead of a
        // hanging test.
        while (!Condition()) {
            if (Guard.elapsed() > 5000) return false;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        return true;
    }
    // Waits until the terminal has handed every change to Qt and Qt has painted it.
    void Settle() {
        QApplication::processEvents();
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its end.
        ASSERT_TRUE(WaitUntil([this] { return !terminal->UpdatesPending(); }));
        QApplication::processEvents(); // the update request and its paint
        QApplication::processEvents();
    }
    QImage View() { return OnScreen(*terminal->viewport()); }
    // Column and Row count from 1 and belong to the view, not to the buffer. With cells of 7 x 13
    // pixels, Cell(5, 3) starts at (28, 26). In a scrolled view, buffer column X is found at X -
    // TopLeft().X + 1, and rows likewise.
    QRect Cell(int Column, int Row) const {
        return {(Column - 1) * terminal->CharWidth(), (Row - 1) * terminal->CharHeight(),
                terminal->CharWidth(), terminal->CharHeight()};
    }
    // Sizes the terminal so that its viewport shows exactly Columns x Rows cells with both bars.
    void ShowCellsWithBars(int Columns, int Rows) {
        // The frame takes its width on both sides, while each bar takes its extent once. The sum
        // is right only if both bars really appear, so Columns and Rows must be smaller than the
        // grid.
        const int Frame = 2 * terminal->frameWidth();
        const int Bar = terminal->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        terminal->resize(Columns * terminal->CharWidth() + Frame + Bar,
                         Rows * terminal->CharHeight() + Frame + Bar);
        ShowUnfocused();
    }
    // A shown top-level window takes the focus: give it back, so no caret is painted.
    void ShowUnfocused() {
        terminal->show();
        // The window has to get its focus before clearFocus can take it away; without this wait
        // the focus could arrive later and bring the caret back into the picture.
        Settle();
        terminal->clearFocus();
        Settle();
        ASSERT_FALSE(terminal->CaretCreated());
    }
};

TEST_F(DisplayTest, FixedsysIsACrispFixedPitchFaceOfTwelvePixels) {
    const QFont Font = terminal->Font();
    EXPECT_EQ(Font.family(), QStringLiteral("Fixedsys"));
    EXPECT_EQ(Font.pixelSize(), 12);
    EXPECT_TRUE(IsFixedPitch(Font));
    // family() above returns the name that was asked for; QFontInfo tells which face Qt really
    // uses for it. Both are checked, because a missing face would be substituted without an error.
    EXPECT_EQ(QFontInfo(Font).family(), FixedPitchFamily());
    EXPECT_TRUE(terminal->CalculateMetrics());
    const QFontMetrics Metrics(Font);
    EXPECT_EQ(terminal->CharWidth(), Metrics.horizontalAdvance(QLatin1Char('W')));
    EXPECT_EQ(terminal->CharHeight(), Metrics.height());
    EXPECT_GE(terminal->CharWidth(), 7);
    EXPECT_GE(terminal->CharHeight(), 13);
    EXPECT_EQ(terminal->FontColor(), clWhite);
}

TEST_F(DisplayTest, AProportionalFontIsReplacedByTheTerminalFaceKeepingSizeAndColour) {
    terminal->SetFontColor(0x00FF00);
    QFont Proportional(QStringLiteral("DejaVu Sans"));
    Proportional.setPixelSize(20);
    // Guards the test itself: if the system substituted a fixed-pitch face for this family, there
    // would be nothing to replace and the checks below would prove nothing.
    ASSERT_FALSE(IsFixedPitch(Proportional));
    terminal->SetFont(Proportional);
    EXPECT_EQ(terminal->Font().family(), ComTerminalFont().Font.family());
    EXPECT_EQ(terminal->Font().pixelSize(), 20);
    EXPECT_TRUE(IsFixedPitch(terminal->Font()));
    EXPECT_EQ(terminal->FontColor(), 0x00FF00u);
    EXPECT_EQ(terminal->CharHeight(), QFontMetrics(terminal->Font()).height());
}

TEST_F(DisplayTest, AnUnderlinedFontLosesItsUnderline) {
    QFont Underlined = terminal->Font();
    Underlined.setUnderline(true);
    terminal->SetFont(Underlined);
    EXPECT_FALSE(terminal->Font().underline());
}

// A block caret is as high as the cell and an underline caret is an eighth of it in whole pixels:
// 16 / 8 gives 2, but 7 / 8 gives 0, and a caret without height is not created at all.
TEST_F(DisplayTest, CaretHeightFollowsTheShapeAndTheCell) {
    ShowFocused();
    struct Case {
        int CellHeight;
        TTermCaret Shape;
        int Height;
        bool Created;
    };
    for (const Case& C : {Case{16, tcBlock, 16, true}, Case{16, tcUnderline, 2, true},
                          Case{7, tcUnderline, 0, false}, Case{16, tcNone, 0, false}}) {
        terminal->SetFont(FontOfCellHeight(C.CellHeight));
        // Makes the last call a real change of shape in each case: tcBlock and tcNone are reached
        // from tcUnderline, and tcUnderline goes through tcBlock once more below. The result then
        // does not depend on what SetCaret does when the shape stays the same.
        terminal->SetCaret(tcBlock);
        terminal->SetCaret(tcUnderline);
        terminal->SetCaret(C.Shape);
        if (C.Shape == tcUnderline) {
            terminal->SetCaret(tcBlock);
            terminal->SetCaret(tcUnderline);
        }
        ASSERT_EQ(terminal->CharHeight(), C.CellHeight);
        EXPECT_EQ(terminal->CaretHeight(), C.Height) << "cell " << C.CellHeight << ", shape " << int(C.Shape);
        EXPECT_EQ(terminal->CaretCreated(), C.Created)
            << "cell " << C.CellHeight << ", shape " << int(C.Shape);
    }
}

TEST_F(DisplayTest, TheCaretSitsOnTheBottomEdgeOfItsCell) {
    ShowFocused();
    terminal->SetCaret(tcUnderline);
    terminal->MoveCaret(5, 3);
    const int W = terminal->CharWidth();
    const int H = terminal->CharHeight();
    // Column 5 starts after four cells, and row 3 ends at 3 * H. With H = 16 the underline starts
    // at 48 - 2 = 46 and is 2 pixels high, so it ends exactly at the cell's lower edge.
    EXPECT_EQ(terminal->CaretRect(), QRect(4 * W, 3 * H - H / 8, W, H / 8));
    terminal->SetCaret(tcBlock);
    EXPECT_EQ(terminal->CaretRect(), QRect(4 * W, 2 * H, W, H));
}

TEST_F(DisplayTest, TheCaretExistsOnlyWithTheFocus) {
    ShowFocused();
    ASSERT_TRUE(terminal->hasFocus());
    EXPECT_TRUE(terminal->CaretCreated());
    EXPECT_TRUE(terminal->CaretShown());
    terminal->clearFocus();
    // Lets the events that follow the loss of focus run before the caret is checked.
    QApplication::processEvents();
    EXPECT_FALSE(terminal->CaretCreated());
    EXPECT_FALSE(terminal->CaretShown());
}

TEST_F(DisplayTest, TheCaretBlinksAtTheDesktopFlashTimeAndTypingShowsIt) {
    // Overrides the steady caret of the fixture, before the focus creates the caret.
    QApplication::setCursorFlashTime(200);
    ShowFocused();
    ASSERT_TRUE(terminal->CaretCreated());
    EXPECT_TRUE(WaitUntil([this] { return !terminal->CaretShown(); }));
    Receive("x"); // a write shows the caret again at once
    EXPECT_TRUE(terminal->CaretShown());
    // Waits for hidden and then for shown, which proves that the blinking goes on after the write
    // rather than stopping in either state.
    EXPECT_TRUE(WaitUntil([this] { return !terminal->CaretShown(); }));
    EXPECT_TRUE(WaitUntil([this] { return terminal->CaretShown(); }));
}

// After a while without keys, clicks or data the caret stays shown and its timer stops (an idle
// program sleeps); each of the three makes it blink again.
TEST_F(DisplayTest, AnIdleCaretStopsBlinkingShownAndAKeyAClickOrDataWakesIt) {
    // Both times are short to keep the test quick, and the time-out spans three flash periods, so
    // the caret can blink before it goes idle.
    QApplication::setCursorFlashTime(100);
    terminal->SetCaretBlinkTimeout(300);
    ShowFocused();
    const std::vector<std::pair<const char*, std::function<void()>>> Wakers{
        {"key", [this] { QTest::keyClick(terminal.get(), Qt::Key_Shift); }},
        {"click", [this] { QTest::mouseClick(terminal->viewport(), Qt::LeftButton); }},
        {"data", [this] { Receive("x"); }},
    };
    for (const auto& [What, Wake] : Wakers) {
        SCOPED_TRACE(What);
        // Each round first waits for the caret to go idle again, so every waker is tried on a
        // stopped caret and not on one the previous waker left blinking.
        ASSERT_TRUE(WaitUntil([this] { return !terminal->CaretBlinking(); }));
        EXPECT_TRUE(terminal->CaretShown());
        // Longer than one whole flash period of 100 ms, so a timer that still ran would have had
        // time to hide the caret.
        QTest::qWait(150);
        EXPECT_TRUE(terminal->CaretShown()) << "steady while idle";
        Wake();
        EXPECT_TRUE(terminal->CaretBlinking());
        EXPECT_TRUE(WaitUntil([this] { return !terminal->CaretShown(); })) << "blinking again";
    }
}

TEST_F(DisplayTest, ADesignedTerminalShowsASampleInsteadOfItsBuffer) {
    terminal->SetDesigning(true);
    terminal->resize(terminal->GridSize());
    ShowUnfocused();
    // grab() paints the viewport afresh into a pixmap, unlike View(), which reads what is already
    // on the screen.
    const QImage Image = terminal->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(QColor(Image.pixel(Cell(1, 3).center())), QColor(Qt::white)) << "the block";
    EXPECT_EQ(QColor(Image.pixel(Cell(1, 4).center())), QColor(Qt::white));
    EXPECT_EQ(QColor(Image.pixel(Cell(1, 5).center())), QColor(Qt::black));
}

// The grid has 80 columns and 24 rows, so a view of 60 x 20 leaves 80 - 60 = 20 and 24 - 20 = 4
// steps to scroll. Bar positions count from 0 and TopLeft from 1: position 4 shows row 5 at the
// top.
TEST_F(DisplayTest, ScrollRangesForSixtyColumnsAndTwentyRows) {
    ShowCellsWithBars(60, 20);
    ASSERT_EQ(terminal->viewport()->width() / terminal->CharWidth(), 60);
    ASSERT_EQ(terminal->viewport()->height() / terminal->CharHeight(), 20);
    EXPECT_EQ(terminal->horizontalScrollBar()->maximum(), 20);
    EXPECT_EQ(terminal->verticalScrollBar()->maximum(), 4);
    EXPECT_TRUE(terminal->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(terminal->verticalScrollBar()->isVisible());

    terminal->ModifyScrollBar(sbVertical, scPosition, 4);
    EXPECT_EQ(terminal->TopLeft().Y, 5);
    // The bar is already at its maximum of 4, so a further line down changes neither the bar nor
    // the view.
    terminal->ModifyScrollBar(sbVertical, scLineDown, 0);
    EXPECT_EQ(terminal->verticalScrollBar()->value(), 4);
    EXPECT_EQ(terminal->TopLeft().Y, 5);
    terminal->ModifyScrollBar(sbVertical, scLineUp, 0);
    EXPECT_EQ(terminal->TopLeft().Y, 4);

    terminal->ModifyScrollBar(sbHorizontal, scPageDown, 0);
    EXPECT_EQ(terminal->horizontalScrollBar()->value(), 20) << "page right by 60 columns, clamped";
    terminal->ModifyScrollBar(sbHorizontal, scPosition, 3);
    // A page of 60 columns back from position 3 would end below 0; it stops there, which is column
    // 1.
    terminal->ModifyScrollBar(sbHorizontal, scPageUp, 0);
    EXPECT_EQ(terminal->TopLeft().X, 1);
    terminal->ModifyScrollBar(sbHorizontal, scPosition, 10);
    terminal->ModifyScrollBar(sbHorizontal, scTop, 0);
    EXPECT_EQ(terminal->TopLeft().X, 11) << "to top does not move";
}

TEST_F(DisplayTest, PageRightMovesByTheWholeColumnsVisible) {
    // With 200 columns the range is 200 - 60 = 140, so a page of 60 is not cut short as it is in
    // an 80-column grid: from position 0 it leads to column 61.
    terminal->SetColumns(200);
    ShowCellsWithBars(60, 20);
    terminal->ModifyScrollBar(sbHorizontal, scPageDown, 0);
    EXPECT_EQ(terminal->TopLeft().X, 61);
}

TEST_F(DisplayTest, AWindowThatHoldsTheGridShowsNoBars) {
    terminal->resize(terminal->GridSize());
    terminal->show();
    Settle();
    EXPECT_FALSE(terminal->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(terminal->verticalScrollBar()->isVisible());
    EXPECT_EQ(terminal->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(terminal->verticalScrollBar()->maximum(), 0);
}

TEST_F(DisplayTest, ScrollBarsNoneNeverShowsABar) {
    terminal->SetScrollBars(ssNone);
    // Far too small for the grid, which needs at least 80 * 7 = 560 pixels in width, so the bars
    // would be needed if they were allowed.
    terminal->resize(200, 100);
    terminal->show();
    Settle();
    EXPECT_FALSE(terminal->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(terminal->verticalScrollBar()->isVisible());
    EXPECT_EQ(terminal->TopLeft(), (TTermPoint{1, 1}));
}

TEST_F(DisplayTest, TurningTheBarsOffBringsTheViewHome) {
    ShowCellsWithBars(60, 20);
    terminal->ModifyScrollBar(sbVertical, scPosition, 3);
    terminal->ModifyScrollBar(sbHorizontal, scPosition, 5);
    // Proves that the view really was away from home: positions 5 and 3 make column 6 and row 4
    // the top-left cell.
    ASSERT_EQ(terminal->TopLeft(), (TTermPoint{6, 4}));
    terminal->SetScrollBars(ssNone);
    EXPECT_EQ(terminal->TopLeft(), (TTermPoint{1, 1}));
}

TEST_F(DisplayTest, DraggingWithoutSmoothScrollMovesTheViewOnRelease) {
    ShowCellsWithBars(60, 20);
    QScrollBar* Bar = terminal->verticalScrollBar();
    Bar->setSliderDown(true);
    Bar->setSliderPosition(3);
    // While the slider is held, neither its own position nor an explicit track request moves the
    // view. Letting go makes position 3 take effect, and row 4 comes to the top.
    terminal->ModifyScrollBar(sbVertical, scTrack, 3);
    EXPECT_EQ(terminal->TopLeft().Y, 1);
    Bar->setSliderDown(false);
    EXPECT_EQ(terminal->TopLeft().Y, 4);

    // With smooth scrolling the view follows at once: position 1 shows row 2 while the slider is
    // still down.
    terminal->SetSmoothScroll(true);
    Bar->setSliderDown(true);
    Bar->setSliderPosition(1);
    EXPECT_EQ(terminal->TopLeft().Y, 2);
    Bar->setSliderDown(false);
}

TEST_F(DisplayTest, TextLandsInTheScrolledView) {
    ShowCellsWithBars(60, 20);
    terminal->ModifyScrollBar(sbVertical, scPosition, 4);
    terminal->ModifyScrollBar(sbHorizontal, scPosition, 10);
    Receive(Esc("[5;11H") + "\x1b[7m "); // buffer cell (11, 5) is the view's top-left
    Settle();
    // A reversed space fills its cell with the font colour, so its centre is white with no letter
    // shape to miss. The cursor ends in the next cell, which stays black only because the terminal
    // has no focus and paints no caret.
    const QImage Image = View();
    EXPECT_EQ(QColor(Image.pixel(Cell(1, 1).center())), QColor(Qt::white));
    EXPECT_EQ(QColor(Image.pixel(Cell(2, 1).center())), QColor(Qt::black));
}

TEST_F(DisplayTest, WithTheFocusTheCaretCellsAreRepaintedToo) {
    terminal->resize(terminal->GridSize());
    ShowFocused();
    Settle();
    PaintRecorder Recorder(terminal->viewport());
    Receive(Esc("[3;5H") + "x");
    Settle();
    // The x is written at (5, 3), the caret moves on to (6, 3), and the cell it left at (1, 1)
    // must be cleaned. The cells the cursor merely jumped over are not painted.
    EXPECT_EQ(Recorder.Painted, QRegion(Cell(5, 3)) + Cell(6, 3) + Cell(1, 1));
}

TEST_F(DisplayTest, OneCharacterRepaintsOnlyItsCell) {
    terminal->resize(terminal->GridSize());
    ShowUnfocused();
    PaintRecorder Recorder(terminal->viewport());
    Receive(Esc("[3;5H") + "x");
    Settle();
    // Without a caret neither the old nor the new cursor cell needs paint. The regions are
    // compared for equality, so one pixel too many fails as well.
    EXPECT_EQ(Recorder.Painted, QRegion(Cell(5, 3)));
}

TEST_F(DisplayTest, ALineFeedOnTheLastRowMovesThePixelsAndPaintsOnlyTheNewRow) {
    terminal->resize(terminal->GridSize());
    ShowUnfocused();
    // Row 24 is the last of the grid, so the next line feed scrolls the buffer instead of moving
    // the cursor down.
    Receive(Esc("[7m") + "top" + Esc("[24;1H") + "bottom");
    Settle();
    PaintRecorder Recorder(terminal->viewport());
    Receive("\n");
    Settle();
    const QRect Bottom = Cell(1, 24).united(Cell(80, 24));
    // The bounding box of all that was painted must lie within row 24. If the other 23 rows were
    // repainted instead of moved, the box would reach above it.
    EXPECT_TRUE(Bottom.contains(Recorder.Painted.boundingRect()))
        << "painted " << Recorder.Painted.boundingRect().y() << "+"
        << Recorder.Painted.boundingRect().height();
    // The moved pixels show the text one row higher.
    const QImage Image = View();
    EXPECT_EQ(QColor(Image.pixel(Cell(1, 23).center())), QColor(Qt::white)) << "reverse 'b' moved up";
    // Reverse video is still on when the line feed arrives, yet the row that comes in is plain
    // background.
    EXPECT_EQ(QColor(Image.pixel(Cell(1, 24).center())), QColor(Qt::black));
}

TEST_F(DisplayTest, AFloodOfLinesEndsWithTheRightPicture) {
    terminal->resize(terminal->GridSize());
    terminal->show();
    Settle();
    std::string Text;
    for (int Line = 0; Line < 500; ++Line)
        Text += (Line % 2 ? std::string("\x1b[7m") : std::string("\x1b[m")) + "line " + std::to_string(Line) +
                "\r\n";
    // The pieces ignore line and sequence borders. With three-digit numbers two lines take 27
    // bytes, and 97 is no multiple of that, so the cuts drift through text and escape sequences.
    // Events run after each piece, which mixes scrolling, partial repaints and new data.
    for (std::size_t Start = 0; Start < Text.size(); Start += 97) {
        Receive(Text.substr(Start, 97));
        QApplication::processEvents();
    }
    Settle();
    const QImage Shown = View();
    const QImage Fresh = terminal->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A fresh paint draws every cell from the terminal's present state, so a difference means that
    // a changed cell was not repainted or that pixels were moved wrongly. The steady caret keeps
    // blinking out of the comparison.
    EXPECT_EQ(Shown, Fresh) << "what is on screen is what a full repaint gives";
}

// The rows the buffer scrolls are moved only where the view shows them, and the rows that come into
// the view's part from below it are repainted: with the view scrolled into the grid and the caret on.
TEST_F(DisplayTest, AFloodInAScrolledFocusedViewEndsWithTheRightPicture) {
    ShowCellsWithBars(60, 20);
    terminal->ModifyScrollBar(sbVertical, scPosition, 2);
    terminal->ModifyScrollBar(sbHorizontal, scPosition, 5);
    ShowFocused();
    Settle();
    // The view now shows columns 6 to 65 and rows 3 to 22, so two rows lie hidden above it and two
    // below.
    ASSERT_EQ(terminal->TopLeft(), (TTermPoint{6, 3}));
    std::string Text;
    // The lines grow by up to 69 characters and start again, so their ends fall inside the view as
    // well as right of it, and old text has to be cleared. The six spaces in front fill the hidden
    // columns 1 to 5 and the first visible one.
    for (int Line = 0; Line < 300; ++Line)
        Text += (Line % 3 ? std::string("\x1b[7m") : std::string("\x1b[m")) + "      row " +
                std::to_string(Line) + std::string(static_cast<std::size_t>(Line % 70), '#') + "\r\n";
    for (std::size_t Start = 0; Start < Text.size(); Start += 61) {
        Receive(Text.substr(Start, 61));
        QApplication::processEvents();
    }
    // Puts the caret at a place inside the view, so that it is part of both pictures.
    Receive(Esc("[10;20H"));
    Settle();
    EXPECT_EQ(View(), terminal->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32))
        << "what is on screen is what a full repaint gives";
    // Rows below the view, unchanged since the last frame, move into it.
    Receive(Esc("[24;1H") + "\n\n");
    // The two feeds on row 24 move rows 23 and 24 up to 21 and 22, the last two rows of the view.
    // Their pixels were never on the screen and cannot be moved there, so they must be painted.
    Settle();
    EXPECT_EQ(View(), terminal->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32))
        << "after two line feeds";
}

TEST_F(DisplayTest, UnfocusedWritingLeavesNoCaretAndFocusBringsItBack) {
    ShowFocused();
    terminal->resize(terminal->GridSize());
    Settle();
    terminal->MoveCaret(10, 5);
    Settle();
    EXPECT_EQ(QColor(View().pixel(Cell(10, 5).center())), QColor(Qt::white)) << "the block caret";
    terminal->clearFocus();
    // The return goes to column 1 and the two feeds lead from row 5 to row 7, where the caret has
    // to show up once the focus is back.
    Receive("abc\r\n\n");
    Settle();
    const QImage Unfocused = View();
    EXPECT_EQ(QColor(Unfocused.pixel(Cell(10, 5).center())), QColor(Qt::black)) << "no caret left behind";
    EXPECT_EQ(QColor(Unfocused.pixel(Cell(1, 7).center())), QColor(Qt::black)) << "no caret at the new place";
    terminal->setFocus();
    Settle();
    EXPECT_EQ(QColor(View().pixel(Cell(1, 7).center())), QColor(Qt::white));
}

TEST_F(DisplayTest, TheXtermEmulationPaintsColoursAndWideCharacters) {
    terminal->SetEmulation(teXterm);
    terminal->resize(terminal->GridSize());
    ShowUnfocused();
    // Red and green cells, a reversed wide character over two cells, then a line erased in blue.
    Receive(Esc("[41m ") + Esc("[42m ") + Esc("[m") + Esc("[7m") + "\xe6\xbc\xa2" + Esc("[m") + Esc("[2;1H") +
            Esc("[44m") + Esc("[K"));
    Settle();
    const QImage Image = View();
    auto Corner = [&](int Column, int Row) {
        // Takes a pixel next to the corner rather than the centre, where a stroke of the wide
        // character could hide the background.
        return QColor(Image.pixel(Cell(Column, Row).topLeft() + QPoint(1, 1)));
    };
    EXPECT_EQ(Corner(1, 1), QColor(205, 0, 0));
    EXPECT_EQ(Corner(2, 1), QColor(0, 205, 0));
    EXPECT_EQ(Corner(3, 1), QColor(Qt::white)) << "the wide character's left half";
    EXPECT_EQ(Corner(4, 1), QColor(Qt::white)) << "and its right half";
    EXPECT_EQ(Corner(5, 1), QColor(Qt::black));
    EXPECT_EQ(Corner(80, 2), QColor(0, 0, 238)) << "erased in the background colour";
}

TEST_F(DisplayTest, TheDeviceHidesTheCaretInTheXtermEmulation) {
    terminal->SetEmulation(teXterm);
    ShowFocused();
    Settle();
    EXPECT_TRUE(terminal->CaretShown());
    // The flash time is 0 here, so only the sequence can hide the caret. The check follows without
    // running events: the state changes while the data is received.
    Receive(Esc("[?25l"));
    EXPECT_FALSE(terminal->CaretShown());
    Receive(Esc("[?25h"));
    EXPECT_TRUE(terminal->CaretShown());
}

TEST_F(DisplayTest, RendersTheSampleScreen) {
    ShowFocused();
    terminal->resize(terminal->GridSize());
    terminal->SetCaret(tcBlock);
    // The checks below rely on this layout. Row 2 has the reversed word in columns 1 to 9, "bold"
    // in 11 to 14 and "underline" in 16 to 24. Row 3 stays empty, row 4 starts with three reversed
    // spaces, row 5 holds the E, and the cursor ends at (20, 6).
    Receive("Pelmora terminal, plain text 0123456789\r\n");
    Receive(Esc("[7m") + " reverse " + Esc("[m") + " " + Esc("[1m") + "bold" + Esc("[m") + " " + Esc("[4m") +
            "underline" + Esc("[m") + " " + Esc("[1;7m") + "bold reverse" + Esc("[m") + "\r\n");
    Receive("\r\n" + Esc("[7m") + "   " + Esc("[m") + "   <- reverse spaces, then an empty cell\r\n");
    Receive(Esc("[1;7m") + "E" + Esc("[m") + Esc("[6;20H"));
    Settle();
    const QImage Image = View();
    // Kept for a look by hand, outside the tree the tests run in.
    const QString Path = QDir::temp().filePath(QStringLiteral("pelmora-terminal-sample.png"));
    ASSERT_TRUE(Image.save(Path));

    const QColor Back(Qt::black);
    const QColor Front(Qt::white);
    const QColor Alt(166, 166, 166);
    // A reverse-video space is a block of the font colour; the empty cell after it is background.
    for (const QPoint Point : {Cell(1, 4).topLeft(), Cell(1, 4).center(), Cell(3, 4).bottomRight()})
        EXPECT_EQ(QColor(Image.pixel(Point)), Front);
    // Column 4 is the first plain space after the three reversed ones, so the block must end
    // exactly at the border of the cell.
    EXPECT_EQ(QColor(Image.pixel(Cell(4, 4).center())), Back);
    EXPECT_EQ(QColor(Image.pixel(Cell(80, 24).center())), Back);
    // Bold is drawn in AltColor: the brightest pixel of a bold letter is that grey.
    int Brightest = 0;
    // The o of "bold". Where its strokes run depends on the font, so the whole cell is searched.
    // Edge pixels may be darker, hence the maximum; for a grey, the red channel stands for all
    // three.
    const QRect BoldCell = Cell(12, 2);
    for (int Y = BoldCell.top(); Y <= BoldCell.bottom(); ++Y)
        for (int X = BoldCell.left(); X <= BoldCell.right(); ++X)
            Brightest = std::max(Brightest, QColor(Image.pixel(X, Y)).red());
    EXPECT_EQ(Brightest, Alt.red());
    // Bold reverse: AltColor letters on the font colour.
    EXPECT_EQ(QColor(Image.pixel(Cell(1, 5).topLeft())), Front);
    // Underline: a line of the font colour runs under the whole cell, also under a space.
    const QRect Underlined = Cell(17, 2);
    // Looks for the line without assuming its height: it scans from the middle of the n down to
    // the bottom of the cell and stops at the first pixel row that is in the font colour from edge
    // to edge.
    bool LineFound = false;
    for (int Y = Underlined.center().y(); Y <= Underlined.bottom() && !LineFound; ++Y) {
        bool Whole = true;
        for (int X = Underlined.left(); X <= Underlined.right(); ++X)
            Whole = Whole && QColor(Image.pixel(X, Y)) == Front;
        LineFound = Whole;
    }
    EXPECT_TRUE(LineFound);
    // The block caret at (20, 6) covers its empty cell in the font colour.
    EXPECT_EQ(QColor(Image.pixel(Cell(20, 6).center())), Front);
    // The neighbour shows that the block is one cell wide.
    EXPECT_EQ(QColor(Image.pixel(Cell(21, 6).center())), Back);
}

} // namespace
