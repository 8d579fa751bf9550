// The history: the ring of kept rows, and which rows the model hands it as they scroll off.

#include "terminal/term_history.h"
#include "terminal/term_model.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string Text(const std::vector<TComTermChar>& Cells) {
    std::string Out;
    for (const TComTermChar& Cell : Cells)
        Out.push_back(Cell.Ch == 0 ? ' ' : static_cast<char>(Cell.Ch));
    return Out;
}

// Every kept row, oldest first.
std::vector<std::string> Kept(const TTermHistory& History) {
    std::vector<std::string> Rows;
    for (int Back = History.Size(); Back >= 1; --Back)
        Rows.push_back(Text(History.Line(Back)));
    return Rows;
}

void PushText(TTermHistory& History, const std::string& Line) {
    std::vector<TComTermChar> Cells;
    for (const char Ch : Line)
        Cells.push_back({static_cast<char32_t>(Ch)});
    History.Push(Cells.data(), static_cast<int>(Cells.size()));
}

// "L1\r\n" .. "L<Count>\r\n".
std::string NumberedLines(int Count) {
    std::string Stream;
    for (int Line = 1; Line <= Count; ++Line)
        Stream += "L" + std::to_string(Line) + "\r\n";
    return Stream;
}

TEST(TermHistory, KeepsTheNewestRowsInOrderUpToItsLimit) {
    TTermHistory History;
    PushText(History, "none");
    EXPECT_EQ(History.Size(), 0) << "limit 0 keeps nothing";

    History.SetLimit(3);
    for (const char* Line : {"a", "b", "c", "d", "e"})
        PushText(History, Line);
    EXPECT_EQ(Kept(History), (std::vector<std::string>{"c", "d", "e"}));

    // Lowering the limit of a wrapped ring drops the oldest and keeps the order.
    History.SetLimit(2);
    EXPECT_EQ(Kept(History), (std::vector<std::string>{"d", "e"}));
    PushText(History, "f");
    EXPECT_EQ(Kept(History), (std::vector<std::string>{"e", "f"}));
    History.SetLimit(4);
    PushText(History, "g");
    EXPECT_EQ(Kept(History), (std::vector<std::string>{"e", "f", "g"}));
    History.Clear();
    EXPECT_EQ(History.Size(), 0);
}

TEST(TermHistory, TheModelKeepsTheRowsThatScrollOffTheWholeScreen) {
    TComTermModel Model(80, 24);
    Model.SetHistoryLimit(5);
    const std::string Stream = NumberedLines(30);
    Model.Write(Stream.data(), Stream.size());
    // 30 lines and the empty row after them: L1..L7 left the screen, the last five are kept.
    EXPECT_EQ(Kept(Model.History()), (std::vector<std::string>{"L3", "L4", "L5", "L6", "L7"}));

    TComTermModel Unkept(80, 24);
    Unkept.Write(Stream.data(), Stream.size());
    EXPECT_EQ(Unkept.History().Size(), 0) << "none are kept by default";
}

TEST(TermHistory, XtermRowsKeepTheirAttributesButNotThoseOfARegionOrTheAlternateScreen) {
    struct Case {
        const char* Name;
        std::string Stream;
        int Kept;
    };
    const std::string Scroll(30, '\n');
    const Case Cases[] = {
        {"whole screen", Scroll, 7},
        {"scroll region", "\x1b[2;24r\x1b[24;1H" + Scroll, 0},
        {"region reset", "\x1b[2;24r\x1b[r\x1b[24;1H" + Scroll, 30},
        {"alternate screen", "\x1b[?1049h\x1b[24;1H" + Scroll, 0},
        {"scroll up", "\x1b[3S", 3},
        {"saved lines erased", Scroll + "\x1b[3J", 0},
    };
    for (const Case& Each : Cases) {
        TComTermModel Model(80, 24);
        Model.SetDecoder(TComTermModel::MakeDecoder(teXterm));
        Model.SetHistoryLimit(100);
        Model.Write(Each.Stream.data(), Each.Stream.size());
        EXPECT_EQ(Model.History().Size(), Each.Kept) << Each.Name;
    }

    TComTermModel Model(80, 24);
    Model.SetDecoder(TComTermModel::MakeDecoder(teXterm));
    Model.SetHistoryLimit(100);
    const std::string Bold = "\x1b[1;31mB\x1b[m" + Scroll;
    Model.Write(Bold.data(), Bold.size());
    const TComTermChar Cell = Model.History().Line(Model.History().Size()).at(0);
    EXPECT_EQ(Cell.Ch, U'B');
    EXPECT_TRUE(Cell.Flags & kCellBold);
    EXPECT_NE(Cell.FrontColor, Model.Palette().Font);
}

// Regression: only the xterm emulation emptied the history on "erase saved lines"; every emulation
// does, right where the sequence ends, and leaves the screen to its decoder.
TEST(TermHistory, EraseSavedLinesEmptiesTheHistoryInEveryEmulation) {
    const std::string Scroll(30, '\n'); // seven rows leave the screen
    const struct {
        const char* Name;
        std::vector<std::string> Blocks;
        int Kept;
    } Cases[] = {
        {"erased", {Scroll + "\x1b[3J"}, 0},
        {"split across blocks", {Scroll + "\x1b[", "3", "J"}, 0},
        {"rows that leave after it are kept", {Scroll + "\x1b[3J" + Scroll}, 30},
        {"an escape before it", {Scroll + "\x1b\x1b[3J"}, 0},
        {"another sequence", {Scroll + "\x1b[2J\x1b[33J"}, 7},
    };
    for (const TTermEmulation Emulation : {teVT100orANSI, teVT52, teNone, teXterm}) {
        for (const auto& Case : Cases) {
            SCOPED_TRACE(std::string(Case.Name) + ", emulation " + std::to_string(Emulation));
            TComTermModel Model(80, 24);
            Model.SetDecoder(TComTermModel::MakeDecoder(Emulation));
            Model.SetHistoryLimit(100);
            for (const std::string& Block : Case.Blocks)
                Model.Write(Block.data(), Block.size());
            EXPECT_EQ(Model.History().Size(), Case.Kept);
        }
    }

    // The VT100 emulation's screen is what it was: the sequence is not one of its erases.
    TComTermModel Model(80, 24);
    Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
    const std::string Stream = "kept\x1b[3J";
    Model.Write(Stream.data(), Stream.size());
    EXPECT_EQ(Model.Buffer().GetChar(1, 1).Ch, U'k');
    EXPECT_EQ(Model.CaretPos().X, 5);
}

} // namespace

namespace {

TEST(ArrivalTest, EachRowKeepsTheTimeItsFirstCharacterCameIntoTheHistory) {
    TComTermModel Model(20, 4);
    Model.SetDecoder(TComTermModel::MakeDecoder(teXterm));
    Model.SetHistoryLimit(10);
    auto Write = [&](std::int64_t Time, const std::string& Bytes) {
        Model.SetArrivalTime(Time);
        Model.Write(Bytes.data(), Bytes.size());
        Model.FrameTaken();
    };
    Write(1000, "one\r\ntwo\r\n");
    Write(2000, "thr");
    Write(3000, "ee\r\n"); // the row had its first character at 2000
    EXPECT_EQ(Model.LineArrival(1), 1000);
    EXPECT_EQ(Model.LineArrival(2), 1000);
    EXPECT_EQ(Model.LineArrival(3), 2000);
    EXPECT_EQ(Model.LineArrival(4), 0) << "an empty row has no time";
    Write(4000, "a\r\nb\r\nc\r\nd\r\ne"); // rows that come and go within one block
    ASSERT_EQ(Model.History().Size(), 4);
    EXPECT_EQ(Model.LineArrival(1), 1000) << "kept with the row";
    EXPECT_EQ(Model.LineArrival(3), 2000);
    EXPECT_EQ(Model.LineArrival(4), 4000);
    EXPECT_EQ(Model.LineArrival(Model.LastLine()), 4000);
    Write(5000, "\x1b[2K\rnew"); // the row emptied and written again
    EXPECT_EQ(Model.LineArrival(Model.LastLine()), 5000);
    Write(0, "\r\nuntimed");
    EXPECT_EQ(Model.LineArrival(Model.LastLine()), 0) << "without a time nothing is stamped";
}

} // namespace
