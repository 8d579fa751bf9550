// The terminal window in the xterm emulation: characters its face lacks drawn from a fallback face
// inside their cells, combining marks over their base, the attributes' looks, the slow blink, the
// device's caret shape and reverse screen, mouse reports, and hyperlinks.
#include "tests/terminal/terminal_fixture.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <functional>
#include <vector>

namespace {

class XtermLookTest : public TerminalTest {
  protected:
    XtermLookTest() {
        terminal->SetEmulation(teXterm);
        terminal->resize(terminal->GridSize());
    }
    // A fresh paint of the viewport.
    QImage Painted() {
        QApplication::processEvents();
        return terminal->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRect Cell(int Column, int Row) const {
        return {(Column - 1) * terminal->CharWidth(), (Row - 1) * terminal->CharHeight(),
                terminal->CharWidth(), terminal->CharHeight()};
    }
    // Pixels of Box in other than Background.
    static int Inked(const QImage& Image, const QRect& Box, QColor Background = Qt::black) {
        int Count = 0;
        for (int Y = Box.top(); Y <= Box.bottom(); ++Y)
            for (int X = Box.left(); X <= Box.right(); ++X)
                Count += QColor(Image.pixel(X, Y)) != Background;
        return Count;
    }
    QPoint Centre(int Column, int Row) const { return Cell(Column, Row).center(); }
    // Runs Qt's loop until Condition holds; false after a generous guard.
    static bool WaitUntil(const std::function<bool()>& Condition) {
        QElapsedTimer Guard;
        Guard.start();
        while (!Condition()) {
            if (Guard.elapsed() > 3000) return false;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }
};

// CJK, emoji, full-width forms, box drawing and symbols, which the terminal's face lacks, are
// drawn from fallback faces inside their cells: ink in each character's cells, none in the cells
// around, and the ASCII after them in its own column. The face's missing-glyph box would ink the
// same pixels for every character, so different characters must ink differently.
TEST_F(XtermLookTest, DrawsWhatTheFaceLacksFromAFallbackInsideItsCells) {
    const std::vector<std::pair<std::string, int>> Characters = {{"漢", 2}, {"😀", 2}, {"ｗ", 2}, {"╬", 1},
                                                                 {"⣿", 1},  {"★", 1}, {"한", 2}};
    std::string Line;
    for (const auto& [Text, Cells] : Characters)
        Line += Text + " ";
    Receive(Line + "x");
    const QImage Image = Painted();
    int Column = 1;
    std::vector<QImage> Shapes;
    for (const auto& [Text, Cells] : Characters) {
        const QRect Box = Cell(Column, 1).united(Cell(Column + Cells - 1, 1));
        EXPECT_GT(Inked(Image, Box), 4) << Text << " is drawn";
        // A glyph of the face itself may overhang its advance by a pixel column, as box drawing does.
        EXPECT_LT(Inked(Image, Cell(Column + Cells, 1)), terminal->CharHeight())
            << Text << " stays inside its cells";
        Shapes.push_back(Image.copy(Cell(Column, 1)));
        Column += Cells + 1;
    }
    for (std::size_t First = 0; First < Shapes.size(); ++First)
        for (std::size_t Second = First + 1; Second < Shapes.size(); ++Second)
            EXPECT_NE(Shapes[First], Shapes[Second])
                << Characters[First].first << " and " << Characters[Second].first
                << " look alike: a missing box?";
    EXPECT_GT(Inked(Image, Cell(Column, 1)), 4) << "the x after them in its own column";
}

TEST_F(XtermLookTest, DrawsCombiningMarksOverTheirBase) {
    Receive("q q\xcc\x81");
    const QImage Image = Painted();
    EXPECT_NE(Image.copy(Cell(1, 1)), Image.copy(Cell(3, 1))) << "the acute is drawn over the q";
    EXPECT_EQ(Inked(Image, Cell(4, 1)), 0) << "and takes no cell of its own";
}

TEST_F(XtermLookTest, ShowsTheAttributes) {
    Receive("x" + Esc("[8mx") + Esc("[m") + Esc("[2mx") + Esc("[m") + Esc("[9m ") + Esc("[m") + Esc("[21m ") +
            Esc("[m") + Esc("[3mx"));
    const QImage Image = Painted();
    EXPECT_GT(Inked(Image, Cell(1, 1)), 0);
    EXPECT_EQ(Inked(Image, Cell(2, 1)), 0) << "concealed";
    EXPECT_EQ(terminal->Buffer().GetChar(2, 1).Ch, U'x') << "but still there";
    int Brightest = 0;
    for (int Y = Cell(3, 1).top(); Y <= Cell(3, 1).bottom(); ++Y)
        for (int X = Cell(3, 1).left(); X <= Cell(3, 1).right(); ++X)
            Brightest = std::max(Brightest, QColor(Image.pixel(X, Y)).red());
    EXPECT_GT(Brightest, 0);
    EXPECT_LE(Brightest, 171) << "faint is drawn two thirds of the way from the background";
    EXPECT_GE(Inked(Image, Cell(4, 1)), terminal->CharWidth()) << "a strike-out line across a space";
    EXPECT_GE(Inked(Image, Cell(5, 1)), 2 * terminal->CharWidth()) << "two underlines under a space";
    EXPECT_NE(Image.copy(Cell(6, 1)), Image.copy(Cell(1, 1))) << "italic";
}

TEST_F(XtermLookTest, ReverseScreenSwapsTheDefaultColours) {
    Receive(Esc("[?5h") + Esc("[41m ") + Esc("[m"));
    const QImage Image = Painted();
    EXPECT_EQ(QColor(Image.pixel(Centre(10, 10))), QColor(Qt::white));
    EXPECT_EQ(QColor(Image.pixel(Centre(1, 1))), QColor(205, 0, 0)) << "a colour the device chose stays";
}

// Blinking text blinks only while it is on show and the window has the focus; the timer stops
// otherwise, so an idle terminal does not wake.
TEST_F(XtermLookTest, BlinksSlowlyOnlyWhileBlinkingTextIsShownAndFocused) {
    ShowFocused();
    Receive("plain");
    Painted();
    EXPECT_FALSE(terminal->TextBlinking()) << "nothing blinks: no timer";
    Receive(Esc("[5mblink") + Esc("[m"));
    EXPECT_GT(Inked(Painted(), Cell(6, 1)), 0);
    EXPECT_TRUE(terminal->TextBlinking());
    EXPECT_TRUE(WaitUntil([&] { return Inked(Painted(), Cell(6, 1)) == 0; })) << "the off phase";
    EXPECT_GT(Inked(Painted(), Cell(1, 1)), 0) << "plain text stays";
    terminal->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(terminal->TextBlinking());
    EXPECT_GT(Inked(Painted(), Cell(6, 1)), 0) << "shown steadily without the focus";
    terminal->setFocus();
    Painted();
    EXPECT_TRUE(terminal->TextBlinking());
    Receive(Esc("[2J"));
    Painted();
    EXPECT_TRUE(WaitUntil([&] { return !terminal->TextBlinking(); })) << "nothing blinks any more: it stops";
}

TEST_F(XtermLookTest, TakesTheCaretShapeTheDeviceAsksFor) {
    ShowFocused();
    const QRect Block = terminal->CaretRect();
    EXPECT_EQ(Block.height(), terminal->CharHeight());
    Receive(Esc("[6 q"));
    QApplication::processEvents();
    EXPECT_LT(terminal->CaretRect().width(), terminal->CharWidth()) << "a bar";
    EXPECT_EQ(terminal->CaretRect().height(), terminal->CharHeight());
    EXPECT_FALSE(terminal->CaretBlinking()) << "6 is steady";
    Receive(Esc("[3 q"));
    QApplication::processEvents();
    EXPECT_LT(terminal->CaretRect().height(), terminal->CharHeight()) << "an underline";
    Receive(Esc("[0 q"));
    QApplication::processEvents();
    EXPECT_EQ(terminal->CaretRect(), Block) << "the user's own again";
}

TEST_F(XtermLookTest, ReportsTheMouseToTheDeviceButLeavesShiftClicksToTheTerminal) {
    ShowFocused();
    QWidget* View = terminal->viewport();
    Receive(Esc("[?1002h") + Esc("[?1006h"));
    Sent();
    QTest::mouseClick(View, Qt::LeftButton, {}, Centre(3, 2));
    EXPECT_EQ(Sent(), Esc("[<0;3;2M") + Esc("[<0;3;2m"));
    QTest::mouseClick(View, Qt::LeftButton, Qt::ShiftModifier, Centre(3, 2));
    EXPECT_EQ(Sent(), "") << "Shift+click is the terminal's own";
    QWheelEvent Wheel(Centre(5, 4), View->mapToGlobal(Centre(5, 4)), {}, {0, -120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(View, &Wheel);
    EXPECT_EQ(Sent(), Esc("[<65;5;4M")) << "the wheel down is button 5";
    Receive(Esc("[?1002l"));
    QTest::mouseClick(View, Qt::LeftButton, {}, Centre(3, 2));
    EXPECT_EQ(Sent(), "");
}

// Takes the targets QDesktopServices is asked to open, instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    UrlCatcher() {
        for (const char* Scheme : {"https", "http", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), this, "Open");
    }
    ~UrlCatcher() override {
        for (const char* Scheme : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
    }
    std::vector<QString> Opened;
  public slots:
    void Open(const QUrl& Url) { Opened.push_back(Url.toString()); }
};

// OSC 8: underlined, the target in a tool tip, opened only by a Ctrl+click, and then only a
// target a browser opens.
TEST_F(XtermLookTest, OpensAHyperlinkOnlyOnCtrlClick) {
    ShowFocused();
    UrlCatcher Catcher;
    Receive(Esc("]8;;https://example.org/a") + Esc("\\") + "link" + Esc("]8;;") + Esc("\\") + " " +
            Esc("]8;;file:///bin/sh") + Esc("\\") + "file" + Esc("]8;;") + Esc("\\"));
    const QImage Image = Painted();
    EXPECT_EQ(Inked(Image, Cell(5, 1)), 0) << "the space between is no link";
    const QRect Bottom(Cell(1, 1).left(), Cell(1, 1).bottom() - 3, 4 * terminal->CharWidth(), 4);
    EXPECT_GT(Inked(Image, Bottom), 0) << "underlined";
    QWidget* View = terminal->viewport();
    QHelpEvent Hover(QEvent::ToolTip, Centre(2, 1), View->mapToGlobal(Centre(2, 1)));
    QApplication::sendEvent(View, &Hover);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("https://example.org/a")) << "the target in a tool tip";
    QTest::mouseClick(View, Qt::LeftButton, {}, Centre(2, 1));
    EXPECT_TRUE(Catcher.Opened.empty()) << "a plain click opens nothing";
    QTest::mouseClick(View, Qt::LeftButton, Qt::ControlModifier, Centre(2, 1));
    EXPECT_EQ(Catcher.Opened, std::vector<QString>{QStringLiteral("https://example.org/a")});
    QTest::mouseClick(View, Qt::LeftButton, Qt::ControlModifier, Centre(7, 1));
    EXPECT_EQ(Catcher.Opened.size(), 1u) << "a file target is not opened";
}

} // namespace

#include "com_terminal_xterm_look_test.moc"
