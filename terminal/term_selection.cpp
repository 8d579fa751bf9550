#include "terminal/term_selection.h"

#include <algorithm>
#include <utf8proc.h>

namespace {

constexpr int kWordClass = 48;  // letters, digits and '_': xterm's class of '0'
constexpr int kBlankClass = 32; // spaces, tabs and empty cells
constexpr int kControlClass = 1;

// The character a cell shows; the right half of a wide character shows the character before it.
char32_t Shown(std::span<const TComTermChar> Cells, int Column) {
    if (Column < 1 || Column > static_cast<int>(Cells.size())) return 0;
    const TComTermChar& Cell = Cells[static_cast<std::size_t>(Column - 1)];
    if ((Cell.Flags & kCellWideTail) && Column > 1) return Cells[static_cast<std::size_t>(Column - 2)].Ch;
    return Cell.Ch;
}

// The characters of columns Left..Right of a line as stored, for comparing; without the empty
// cells at the end, which a kept row does not keep.
std::u32string Stored(std::span<const TComTermChar> Cells, TTermSpan Columns) {
    std::u32string Text;
    const int Right = std::min(Columns.Right, static_cast<int>(Cells.size()));
    for (int Column = Columns.Left; Column <= Right; ++Column)
        Text.push_back(Cells[static_cast<std::size_t>(Column - 1)].Ch);
    while (!Text.empty() && Text.back() == 0)
        Text.pop_back();
    return Text;
}

// Columns Left..Right of a line as shown: a wide character once, with its combining marks, empty
// cells as spaces.
void AppendShown(const TComTermModel& Model, std::span<const TComTermChar> Cells, int Left, int Right,
                 std::u32string& Text) {
    Right = std::min(Right, static_cast<int>(Cells.size()));
    for (int Column = std::max(Left, 1); Column <= Right; ++Column) {
        const TComTermChar& Cell = Cells[static_cast<std::size_t>(Column - 1)];
        if (Cell.Flags & kCellWideTail) continue;
        Text.push_back(Cell.Ch == 0 ? U' ' : Cell.Ch);
        if (Cell.Extra != 0) Text += Model.CellExtras().At(Cell.Extra).Marks;
    }
}

} // namespace

int CharacterClass(char32_t Ch) {
    if (Ch == 0 || Ch == U'\t' || Ch == U' ') return kBlankClass;
    if (Ch < 0x20 || (Ch >= 0x7F && Ch < 0xA0)) return kControlClass;
    if (Ch < 0x100) {
        const bool Letter = (Ch >= U'0' && Ch <= U'9') || (Ch >= U'A' && Ch <= U'Z') ||
                            (Ch >= U'a' && Ch <= U'z') || Ch == U'_' ||
                            (Ch >= 0xC0 && Ch != 0xD7 && Ch != 0xF7);
        // Every other mark of Latin-1 is a class of its own: "///" is a word, "/a" is two.
        return Letter ? kWordClass : static_cast<int>(Ch);
    }
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(Ch))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return kWordClass;
    case UTF8PROC_CATEGORY_ZS:
        return kBlankClass;
    default:
        return static_cast<int>(Ch);
    }
}

std::u32string TextBetween(const TComTermModel& Model, TTermTextPoint From, TTermTextPoint To) {
    std::u32string Text;
    for (long long Line = From.Line; Line <= To.Line; ++Line) {
        const std::span<const TComTermChar> Cells = Model.LineCells(Line);
        const int Left = Line == From.Line ? From.Column : 1;
        const int Right = Line == To.Line ? To.Column : Model.Columns();
        const std::size_t Start = Text.size();
        AppendShown(Model, Cells, Left, Right, Text);
        const bool GoesOn = Model.LineWrapped(Line) && Right >= static_cast<int>(Cells.size());
        if (!GoesOn) {
            std::size_t Length = Text.size();
            while (Length > Start && Text[Length - 1] == U' ')
                --Length;
            Text.resize(Length);
        }
        if (Line != To.Line && !GoesOn) Text.push_back(U'\n');
    }
    return Text;
}

void TTermSelection::Start(const TComTermModel& Model, TTermTextPoint At, TSelectionUnit Unit) {
    Unit_ = Unit;
    AnchorBegin = UnitEdge(Model, At, true);
    AnchorEnd = UnitEdge(Model, At, false);
    Active = false;
    if (Unit != TSelectionUnit::Character) Select(Model, AnchorBegin, AnchorEnd);
}

void TTermSelection::Extend(const TComTermModel& Model, TTermTextPoint To) {
    To.Line = std::clamp(To.Line, Model.FirstLine(), Model.LastLine());
    if (Unit_ == TSelectionUnit::Character) {
        // Character points are the boundaries before their column: the cells between two of them.
        TTermTextPoint From = AnchorBegin;
        if (To == From) {
            Active = false;
            return;
        }
        if (To < From) std::swap(To, From);
        To.Column -= 1;
        if (To.Column < 1) To = {To.Line - 1, Model.Columns()};
        Select(Model, From, To);
        return;
    }
    Select(Model, std::min(AnchorBegin, UnitEdge(Model, To, true)),
           std::max(AnchorEnd, UnitEdge(Model, To, false)));
}

void TTermSelection::SelectAll(const TComTermModel& Model) {
    Unit_ = TSelectionUnit::Line;
    // Up to the last line that shows something: the empty rows below it are no text.
    long long Last = Model.LastLine();
    auto Blank = [](std::span<const TComTermChar> Cells) {
        return std::all_of(Cells.begin(), Cells.end(), [](const TComTermChar& Cell) { return Cell.Ch == 0; });
    };
    while (Last > Model.FirstLine() && Blank(Model.LineCells(Last)))
        --Last;
    AnchorBegin = {Model.FirstLine(), 1};
    AnchorEnd = {Last, Model.Columns()};
    Select(Model, AnchorBegin, AnchorEnd);
}

TTermTextPoint TTermSelection::UnitEdge(const TComTermModel& Model, TTermTextPoint At, bool Begin) const {
    const int Columns = Model.Columns();
    At.Line = std::clamp(At.Line, Model.FirstLine(), Model.LastLine());
    At.Column = std::clamp(At.Column, 1, Unit_ == TSelectionUnit::Character ? Columns + 1 : Columns);
    switch (Unit_) {
    case TSelectionUnit::Character:
        return At;
    case TSelectionUnit::Line:
        // The whole line as the device wrote it: up over the rows that wrapped into it, down over
        // those it wrapped into.
        if (Begin) {
            while (At.Line > Model.FirstLine() && Model.LineWrapped(At.Line - 1))
                --At.Line;
            return {At.Line, 1};
        }
        while (At.Line < Model.LastLine() && Model.LineWrapped(At.Line))
            ++At.Line;
        return {At.Line, Columns};
    case TSelectionUnit::Word:
        break;
    }
    std::span<const TComTermChar> Cells = Model.LineCells(At.Line);
    const int Class = CharacterClass(Shown(Cells, At.Column));
    for (;;) {
        const int Next = At.Column + (Begin ? -1 : 1);
        if (Next >= 1 && Next <= Columns) {
            if (CharacterClass(Shown(Cells, Next)) != Class) return At;
            At.Column = Next;
            continue;
        }
        // A word goes on across a wrap.
        const long long Line = At.Line + (Begin ? -1 : 1);
        if (Line < Model.FirstLine() || Line > Model.LastLine()) return At;
        const std::span<const TComTermChar> Other = Model.LineCells(Line);
        if (!Model.LineWrapped(Begin ? Line : At.Line)) return At;
        const int Column = Begin ? Columns : 1;
        if (CharacterClass(Shown(Other, Column)) != Class) return At;
        At = {Line, Column};
        Cells = Other;
    }
}

void TTermSelection::Select(const TComTermModel& Model, TTermTextPoint From, TTermTextPoint To) {
    Begin = From;
    End = To;
    Active = Begin <= End;
    if (Active) TakeSnapshot(Model);
}

void TTermSelection::TakeSnapshot(const TComTermModel& Model) {
    SnapshotFirst = std::max(Begin.Line, Model.LinesOffTop() + 1);
    Snapshot.clear();
    for (long long Line = SnapshotFirst; Line <= End.Line; ++Line)
        Snapshot.push_back(Stored(Model.LineCells(Line), ColumnsOn(Line, Model.Columns())));
}

TTermSpan TTermSelection::ColumnsOn(long long Line, int Columns) const {
    if (!Active || Line < Begin.Line || Line > End.Line) return {};
    return {Line == Begin.Line ? Begin.Column : 1, Line == End.Line ? End.Column : Columns};
}

std::u32string TTermSelection::Text(const TComTermModel& Model) const {
    // Rows that went since the last Follow (the history's oldest, dropped) have no text.
    if (!Active || Begin.Line < Model.FirstLine() || End.Line > Model.LastLine()) return {};
    return TextBetween(Model, Begin, End);
}

bool TTermSelection::Follow(const TComTermModel& Model) {
    if (!Active) return false;
    bool Same = Begin.Line >= Model.FirstLine() && End.Line <= Model.LastLine();
    for (std::size_t Index = 0; Same && Index < Snapshot.size(); ++Index) {
        const long long Line = SnapshotFirst + static_cast<long long>(Index);
        Same = Stored(Model.LineCells(Line), ColumnsOn(Line, Model.Columns())) == Snapshot[Index];
    }
    if (!Same) {
        Clear();
        return true;
    }
    // What went into the history stays as it is.
    const long long Kept = std::min<long long>(Model.LinesOffTop() + 1 - SnapshotFirst, Snapshot.size());
    if (Kept > 0) {
        Snapshot.erase(Snapshot.begin(), Snapshot.begin() + Kept);
        SnapshotFirst += Kept;
    }
    return false;
}
