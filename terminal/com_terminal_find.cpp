// Find: the find bar over the terminal, the search over the history and the screen, every match on
// show highlighted and the current one brought into the window.
#include "terminal/com_terminal_find_bar.h"
#include "terminal/com_terminal_private.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

void TCustomComTerminal::ShowFindBar() {
    if (!FindBar) {
        FindBar = new TTermFindBar(this);
        FindBar->OnChanged = [this] { SetFindPattern(FindBar->Pattern(), FindBar->CaseSensitive()); };
        FindBar->OnFind = [this](bool Upwards) { FindAgain(Upwards); };
        FindBar->OnClosed = [this] {
            viewport()->update();
            setFocus(Qt::OtherFocusReason);
        };
    }
    FindBar->Open();
    viewport()->update();
}

bool TCustomComTerminal::FindBarShown() const {
    return FindBar && !FindBar->isHidden();
}

void TCustomComTerminal::SetFindPattern(const QString& Text, bool CaseSensitive) {
    Search.SetPattern(Text.toStdU32String(), CaseSensitive);
    viewport()->update();
    // Typing on keeps the match it had while it still matches; the first looks up from the bottom.
    FindFrom(Match.Found() ? TTermTextPoint{Match.Line, Match.Column + 1}
                           : TTermTextPoint{Model.LastLine(), Columns() + 1},
             true);
}

bool TCustomComTerminal::FindAgain(bool Upwards) {
    FindFrom(Match.Found() ? TTermTextPoint{Match.Line, Match.Column}
                           : TTermTextPoint{Model.LastLine(), Columns() + 1},
             Upwards);
    return Match.Found();
}

void TCustomComTerminal::FindFrom(TTermTextPoint From, bool Upwards) {
    Match = Search.Find(Model, From, !Upwards);
    if (FindBar) FindBar->SetFound(Match.Found());
    if (Match.Found()) ShowLine(Match.Line);
    viewport()->update();
}

void TCustomComTerminal::ShowLine(long long Line) {
    RefreshViewExtent();
    const long long Shown = Line - LineOfWindowRow(1) + 1; // its window row now
    if (Shown >= 1 && Shown <= ViewRows) return;
    const long long OffTop = Model.LinesOffTop();
    if (Line > OffTop) {
        // On the screen: back to it, and the grid's row into the window.
        ScrollHistory(-HistoryOffset_);
        QScrollBar* Vertical = verticalScrollBar();
        const int Row = static_cast<int>(Line - OffTop);
        if (Row < TopLeftCell.Y || Row >= TopLeftCell.Y + ViewRows)
            Vertical->setValue(std::max(0, Row - 1 - ViewRows / 2));
        return;
    }
    // In the history: a third of the way down the window, with what came before above it.
    const long long Row = std::max(1, ViewRows / 3);
    ScrollHistory(static_cast<int>(OffTop + Row + TopLeftCell.Y - 1 - Line) - HistoryOffset_);
}

bool TCustomComTerminal::FindKey(const QKeyEvent& Event) {
    if (Event.keyCombination() != QKeyCombination(kFindKey)) return false;
    ShowFindBar();
    return true;
}

void TCustomComTerminal::PaintMatches(QPainter& Painter, const QRegion& Region) {
    if (!FindBarShown() || Search.Empty()) return;
    Painter.setClipRegion(Region);
    for (int Row = 1; Row <= ViewRows; ++Row) {
        const long long Line = LineOfWindowRow(Row);
        for (const TTermSpan& Span : Search.MatchesOn(Model, Line)) {
            const int Left = std::max(Span.Left - TopLeftCell.X + 1, 1);
            const int Right = std::min(Span.Right - TopLeftCell.X + 1, ViewColumns);
            if (Left > Right) continue;
            const bool Current = Match.Found() && Match.Line == Line && Match.Column == Span.Left;
            // A wash of colour over the text: the current match stronger.
            Painter.fillRect(
                QRect(WindowCellRect(Left, Row).topLeft(), WindowCellRect(Right, Row).bottomRight()),
                Current ? QColor(255, 140, 0, 170) : QColor(255, 255, 0, 90));
        }
    }
    Painter.setClipping(false);
}
