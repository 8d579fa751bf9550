// Time stamps on screen: a gutter beside the viewport, outside the grid, with each row's arrival
// time; and what each frame brings up to date besides the cells (the selection, the gutter).
#include "terminal/com_terminal_private.h"

#include <QEvent>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <ctime>

// Paints the times of the rows the viewport shows, row for row.
class TCustomComTerminal::TimeGutter : public QWidget {
  public:
    explicit TimeGutter(TCustomComTerminal& Owner) : QWidget(&Owner), Terminal(Owner) {
        setObjectName(QStringLiteral("TimeGutter"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The gutter lies outside the viewport, so it has to watch the viewport's moves and
        // resizes to stay level with it.
        Terminal.viewport()->installEventFilter(this);
    }
    int Width() const {
        // Measures the same shape that Text produces, with one kPadding on either side.
        return fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 2 * kPadding;
    }
    void Place() {
        const QRect Viewport = Terminal.viewport()->geometry();
        // Both widgets are children of the terminal and share its coordinates, so this lands in
        // the left margin that SetScreenTimestamps reserves.
        setGeometry(Viewport.left() - Width(), Viewport.top(), Width(), Viewport.height());
    }
    static QString Text(std::int64_t Milliseconds) {
        // In a zone at UTC, 3723004 gives 3723 seconds and a remainder of 4, shown as
        // 01:02:03.004.
        const std::time_t Seconds = static_cast<std::time_t>(Milliseconds / 1000);
        std::tm Local{};
        localtime_r(&Seconds, &Local);
        char Out[16];
        std::snprintf(Out, sizeof Out, "%02d:%02d:%02d.%03d", Local.tm_hour, Local.tm_min, Local.tm_sec,
                      static_cast<int>(Milliseconds % 1000));
        return QString::fromLatin1(Out);
    }

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Resize || Event->type() == QEvent::Move) Place();
        return QWidget::eventFilter(Watched, Event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        const QColor Background = ToQColor(Terminal.Color());
        Painter.fillRect(rect(), Background);
        // Dimmed: the times are not the device's text.
        Painter.setPen(ToQColor(Terminal.FontColor()).darker(170));
        const int Height = Terminal.CharHeight();
        // Centres the font in the row: an ascent of 12 and font height of 16 in a row of 20 put
        // the baseline at 14.
        const int Ascent = fontMetrics().ascent() + (Height - fontMetrics().height()) / 2;
        const TComTermModel& Model = Terminal.TerminalModel();
        // A row cut off at the bottom is still painted: a height of 50 with rows of 20 gives
        // three.
        for (int Row = 1; (Row - 1) * Height < height(); ++Row) {
            const long long Line = Terminal.LineOfWindowRow(Row);
            if (Line < Model.FirstLine() || Line > Model.LastLine()) continue;
            const std::int64_t Arrival = Model.LineArrival(Line);
            // Zero marks a line without a time, so its place stays blank.
            if (Arrival != 0) Painter.drawText(kPadding, (Row - 1) * Height + Ascent, Text(Arrival));
        }
    }

  private:
    static constexpr int kPadding = 4;
    TCustomComTerminal& Terminal;
};

std::int64_t TCustomComTerminal::ArrivalNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void TCustomComTerminal::SetScreenTimestamps(bool Value) {
    if (Value == ScreenTimestamps()) return;
    if (Value) {
        Gutter = new TimeGutter(*this);
        // The margin must exist before Place reads the viewport's geometry.
        setViewportMargins(Gutter->Width(), 0, 0, 0);
        Gutter->Place();
        Gutter->show();
    } else {
        delete Gutter;
        Gutter = nullptr;
        // Write sets the time only while there is a gutter, so a stale one would otherwise stay on
        // later lines.
        Model.SetArrivalTime(0);
        setViewportMargins(0, 0, 0, 0);
    }
    UpdateScrollRange();
}

void TCustomComTerminal::UpdateOverlays() {
    FollowSelection();
    // Viewport updates do not reach this separate widget, so it is repainted whole.
    if (Gutter) Gutter->update();
}
