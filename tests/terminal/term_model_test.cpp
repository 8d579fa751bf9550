// The terminal model without a window: bytes in, then the screen, the caret, the answers, the
// unhandled codes and the damage a painter would take.

#include "terminal/term_model.h"
#include "tests/terminal/model_recorder.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

const std::string ESC(1, kEscape);

// Gives each test a fresh 80 by 24 model with the VT100/ANSI decoder and a recorder as its
// listener. A test drives the model through Receive, MoveCaret or the key calls, then reads the
// result from two sides: the buffer, caret and damage in Model, and the answers, sent bytes and
// unhandled codes in Listener.
class ModelTest : public testing::Test {
  protected:
    ModelTest() {
        Model.SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
        Model.SetListener(&Listener);
    }
    void Receive(const std::string& Bytes) { Model.Write(Bytes.data(), Bytes.size()); }
    // Columns and rows count from 1. Cells that were skipped over hold 0 and read as spaces, so an
    // 'a' written at column 4 of an empty row gives "   a", while an untouched row gives "".
    std::string Row(int Y) const {
        std::string Text;
        for (int X = 1, Length = Model.Buffer().GetLineLength(Y); X <= Length; ++X) {
            const char Ch = Model.Buffer().GetChar(X, Y).Ch;
            Text += Ch == 0 ? ' ' : Ch;
        }
        return Text;
    }

    TComTermModel Model{80, 24};
    Recorder Listener;
};

struct MoveCase {
    const char* Title;
    std::string Bytes;
    TTermPoint Expected;
};

// Regression: counts near the ends of int overflowed the caret arithmetic and left the caret on the
// wrong edge.
TEST_F(ModelTest, HugeCaretMovementsStopAtTheFarEdge) {
    // The starting point is (5,5), so adding the largest int to a coordinate would overflow; the
    // move has to be limited to the grid instead. A negative count reverses the direction.
    // 2147483648 does not fit an int at all and counts as 1, so CUF goes from column 5 to 6.
    const MoveCase Cases[] = {
        {"CUF by the largest int", ESC + "[2147483647C", {80, 5}},
        {"CUD by the largest int", ESC + "[2147483647B", {5, 24}},
        {"CUB by the largest int", ESC + "[2147483647D", {1, 5}},
        {"CUU by the largest int", ESC + "[2147483647A", {5, 1}},
        {"CUB by the smallest int moves right", ESC + "[-2147483648D", {80, 5}},
        {"CUU by the smallest int moves down", ESC + "[-2147483648A", {5, 24}},
        {"CUF by the smallest int moves left", ESC + "[-2147483648C", {1, 5}},
        {"CUD by the smallest int moves up", ESC + "[-2147483648B", {5, 1}},
        {"CUP far beyond the grid", ESC + "[2147483647;2147483647H", {80, 24}},
        {"CUP far before the grid", ESC + "[-2147483648;-2147483648H", {1, 1}},
        {"a count beyond int reads as 1", ESC + "[2147483648C", {6, 5}},
    };
    for (const MoveCase& Case : Cases) {
        Model.MoveCaret(5, 5);
        Receive(Case.Bytes);
        EXPECT_EQ(Model.CaretPos(), Case.Expected)
            << Case.Title << ": expected (" << Case.Expected.X << "," << Case.Expected.Y << ") got ("
            << Model.CaretPos().X << "," << Model.CaretPos().Y << ")";
    }
}

// Regression: a first piece beginning with NUL was taken for "no pieces", so these erased.
TEST_F(ModelTest, AParameterBeginningWithNulIsUnknownNotAnEmptyList) {
    // The s suffix matters: it keeps the length of the literal, whereas a plain C string would end
    // at the NUL and lose the final letter of the sequence.
    const struct {
        const char* Title;
        std::string Bytes;
    } Cases[] = {
        {"EL", ESC + "[\0K"s},
        {"ED", ESC + "[\0J"s},
        {"TBC", ESC + "[\0g"s},
        {"DSR", ESC + "[\0n"s},
    };
    for (const auto& Case : Cases) {
        Model.ClearScreen();
        Listener.Unhandled.clear();
        // Leaves the caret at row 1, column 2. If EL were carried out from there, row 1 would
        // shrink to "a", and ED would take row 2 as well, so both rows are compared below.
        Receive("abcd\r\nefgh" + ESC + "[1;2H");
        Receive(Case.Bytes);
        EXPECT_EQ(Row(1), "abcd") << Case.Title;
        EXPECT_EQ(Row(2), "efgh") << Case.Title;
        ASSERT_EQ(Listener.Unhandled.size(), 1u) << Case.Title;
        EXPECT_EQ(Listener.Unhandled[0].first, ecUnknown) << Case.Title;
        // The handler receives the sequence without its ESC, with the NUL still in place.
        EXPECT_EQ(Listener.Unhandled[0].second, Case.Bytes.substr(1)) << Case.Title;
    }
    Model.MoveCaret(1, 1);
    Receive("\t");
    EXPECT_EQ(Model.CaretPos().X, 9) << "the tab stop at column 1 is still there";
}

TEST_F(ModelTest, AnswersAreBytesForTheListener) {
    Model.MoveCaret(7, 3);
    // The caret position is reported row first, so column 7 of row 3 comes back as 3;7. A missing
    // parameter and an explicit 0 ask for the same device attributes.
    Receive(ESC + "[6n" + ESC + "[c" + ESC + "[5n" + ESC + "[0c");
    EXPECT_EQ(Listener.Answers, ESC + "[3;7R" + ESC + "[?1;2c" + ESC + "[0n" + ESC + "[?1;2c");
    Model.SetDecoder(TComTermModel::MakeDecoder(teVT52));
    Listener.Answers.clear();
    Receive(ESC + "Z");
    EXPECT_EQ(Listener.Answers, ESC + "/Z");
    EXPECT_EQ(Row(3), "") << "answers are not shown";
}

// Text is stored a row at a time when nobody listens to each character, and one by one when
// someone does: both must leave the same screen, caret and pen.
TEST_F(ModelTest, RunsOfTextAndCharacterByCharacterAgree) {
    // Mixes what could split the two storage paths: a text longer than two rows, a tab, pen
    // changes, line feeds on the last row, control and 8-bit bytes, and "12345" starting at column
    // 78, two characters more than fit.
    const std::string Stream = "login: admin\r\n" + std::string(200, 'x') + "\r\n\tab" + ESC + "[1;7mbold" +
                               ESC + "[m" + ESC + "[24;75Htail of the last row wraps\n\n" + "\x7f\xe9\x01z" +
                               ESC + "[3;78H" + "12345" + ESC + "[A" + "+";
    for (bool Wrap : {false, true}) {
        TComTermModel Runs(80, 24);
        TComTermModel Single(80, 24);
        Recorder Each;
        for (TComTermModel* Model : {&Runs, &Single}) {
            Model->SetDecoder(TComTermModel::MakeDecoder(teVT100orANSI));
            Model->WrapLines = Wrap;
        }
        Single.SetListener(&Each);
        // Character events need both this switch and a listener. Runs has neither, so it takes the
        // row-at-a-time path.
        Single.CharacterEvents = true;
        // Cut into blocks of 7, so that runs end in the middle of a row too.
        for (std::size_t Pos = 0; Pos < Stream.size(); Pos += 7) {
            Runs.Write(Stream.data() + Pos, std::min<std::size_t>(7, Stream.size() - Pos));
            Single.Write(Stream.data() + Pos, std::min<std::size_t>(7, Stream.size() - Pos));
        }
        for (int Y = 1; Y <= 24; ++Y)
            for (int X = 1; X <= 80; ++X)
                ASSERT_EQ(Runs.Buffer().GetChar(X, Y), Single.Buffer().GetChar(X, Y))
                    << "wrap " << Wrap << " cell " << X << "," << Y;
        EXPECT_EQ(Runs.CaretPos(), Single.CaretPos()) << "wrap " << Wrap;
        EXPECT_EQ(Runs.Decoder()->Character, Single.Decoder()->Character) << "wrap " << Wrap;
        // Control characters are reported as characters too, escape sequences are not. The tab
        // with "ab" makes 3, "bold" 4, the tail text 26, its two line feeds 2, and the four odd
        // bytes 4, for 261 in total.
        EXPECT_EQ(Each.Characters.size(),
                  std::string("login: admin\r\n").size() + 200 + 2 + 3 + 4 + 26 + 2 + 4 + 5 + 1);
    }
}

TEST_F(ModelTest, DamageIsCollectedUntilTheFrameIsTaken) {
    // Starts from a clean frame, which also fixes the frame caret at (1,1) for the comparison
    // below.
    Model.FrameTaken();
    EXPECT_FALSE(Model.FramePending());
    Model.MoveCaret(3, 2);
    Receive("abc");
    ASSERT_TRUE(Model.FramePending());
    const TTermDamage& Damage = Model.Damage();
    EXPECT_FALSE(Damage.All());
    // Spans are indexed from 0 while rows count from 1, so row 2 is entry 1. Both ends of a span
    // are inclusive: three characters from column 3 give 3 to 5.
    EXPECT_EQ(Damage.RowSpans()[1], (TTermSpan{3, 5}));
    EXPECT_TRUE(Damage.RowSpans()[0].Empty());
    EXPECT_EQ(Model.FrameCaret(), (TTermPoint{1, 1})) << "where the caret was at the last frame";
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{6, 2}));
    Model.FrameTaken();
    EXPECT_FALSE(Model.FramePending());
    EXPECT_EQ(Model.FrameCaret(), (TTermPoint{6, 2}));
    Model.MoveCaret(1, 1);
    EXPECT_TRUE(Model.FramePending()) << "a caret that moved is a change of its own";
}

TEST_F(ModelTest, ScrolledRowsCarryTheirSpansAndTheRegion) {
    Model.MoveCaret(1, 24);
    Model.FrameTaken();
    // Writes "xy" on row 24 and "z" on row 20, then scrolls twice from the last row. The marks end
    // up on rows 22 and 18, which are entries 21 and 17, and a move upwards counts as negative.
    Receive("xy" + ESC + "[20;3Hz" + ESC + "[24;1H\n\n");
    const TTermDamage& Damage = Model.Damage();
    EXPECT_EQ(Damage.ScrolledRows(), -2);
    EXPECT_EQ(Damage.ScrollTop(), 1);
    EXPECT_EQ(Damage.ScrollBottom(), 24);
    // The spans moved up with their rows; the two rows that came in are wholly new.
    EXPECT_EQ(Damage.RowSpans()[17], (TTermSpan{3, 3}));
    EXPECT_EQ(Damage.RowSpans()[21], (TTermSpan{1, 2}));
    EXPECT_EQ(Damage.RowSpans()[22], (TTermSpan{1, 80}));
    EXPECT_EQ(Damage.RowSpans()[23], (TTermSpan{1, 80}));
    EXPECT_FALSE(Damage.All());
    // The caret is still on the last row, so these 24 line feeds scroll too. With the earlier 2
    // that makes 26 rows, more than the 24 the grid has.
    Receive(std::string(24, '\n'));
    EXPECT_TRUE(Model.Damage().All()) << "a move past the grid's height repaints everything";
}

TEST_F(ModelTest, AListenerMayReplaceTheDecoderInTheMiddleOfAWrite) {
    struct Switcher final : TComTermModelListener {
        TComTermModel* Model = nullptr;
        void UnhandledCode(TEscapeCode, const std::string&) override {
            Model->SetDecoder(TComTermModel::MakeDecoder(teVT52));
        }
    } Switch;
    Switch.Model = &Model;
    Model.SetListener(&Switch);
    // The unknown ESC Q switches to VT52, where ESC A is the caret going up.
    Model.MoveCaret(5, 5);
    // Both sequences arrive in one Write, so the model has to pick up the new decoder for the
    // remaining bytes and must not touch the old one after the callback returns.
    Receive(ESC + "Q" + ESC + "A");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{5, 4}));
    EXPECT_NE(dynamic_cast<TEscapeCodesVT52*>(Model.Decoder()), nullptr);
}

TEST_F(ModelTest, TypedCharactersAndKeysGoToTheListenerWithLocalEcho) {
    Model.LocalEcho = true;
    Model.SendLF = true;
    Model.MoveCaret(4, 4);
    Model.SendChar('a');
    // With SendLF a carriage return goes out as CR LF, and the echo follows the same bytes: the
    // caret ends at column 1 of the next row.
    Model.SendChar('\r');
    EXPECT_EQ(Listener.Sent, "a\r\n");
    EXPECT_EQ(Row(4), "   a");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 5}));
    Listener.Sent.clear();
    // Local echo covers keys as well. The sequence that is sent also moves the caret, here from
    // row 5 to row 6.
    Model.PressKey(tkDown);
    EXPECT_EQ(Listener.Sent, ESC + "[B");
    EXPECT_EQ(Model.CaretPos(), (TTermPoint{1, 6}));
    Model.AppCursorKeys = true;
    Listener.Sent.clear();
    Model.PressKey(tkUp);
    Model.PressKey(tkHome);
    EXPECT_EQ(Listener.Sent, ESC + "OA") << "Home sends nothing in application mode";
    Listener.Open = false;
    Listener.Sent.clear();
    Model.SendChar('b');
    EXPECT_EQ(Listener.Sent, "");
    EXPECT_EQ(Row(6), "") << "nothing is echoed when nothing can be sent";
}

TEST_F(ModelTest, ColumnsModeResizesThroughTheListenerWhenItTakesIt) {
    Receive(ESC + "[?3h");
    EXPECT_EQ(Model.Columns(), 132) << "without a taker the model resizes itself";
    // Returning true tells the model that the listener deals with the request, so the model leaves
    // its own width alone. The request for 80 columns is recorded, yet the grid stays at 132.
    struct Taker final : TComTermModelListener {
        int Asked = 0;
        bool ColumnsRequested(int Value) override {
            Asked = Value;
            return true;
        }
    } Take;
    Model.SetListener(&Take);
    Receive(ESC + "[?3l");
    EXPECT_EQ(Take.Asked, 80);
    EXPECT_EQ(Model.Columns(), 132) << "the taker decides";
}

} // namespace
