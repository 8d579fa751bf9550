/*
 * Lets the user type a search text over the terminal and turns typing, clicks and keys into calls
 * to the owner's callbacks. The bar searches nothing itself: OnChanged tells the owner to read
 * Pattern and CaseSensitive again, OnFind asks for the next match, and the result comes back
 * through SetFound. The callbacks are set after construction, so each call first tests for an
 * empty function, which would throw.
 */
#include "terminal/com_terminal_find_bar.h"

#include "platform/runtime/translations.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

QString Text(const char* Message) {
    return QString::fromUtf8(platform::Translate("pelmora", Message).c_str());
}

} // namespace

TTermFindBar::TTermFindBar(QWidget* Terminal) : QFrame(Terminal) {
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(4, 2, 4, 2);
    Layout->setSpacing(4);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("FindText"));
    Edit->setMinimumWidth(160);
    MatchCase = new QCheckBox(Text("Match case"), this);
    Status = new QLabel(this);
    auto Button = [this](const QString& Text, const QString& Tip) {
        auto* Made = new QToolButton(this);
        Made->setText(Text);
        Made->setToolTip(Tip);
        Made->setAutoRaise(true);
        // The bar's buttons take no part in the window's tab order.
        Made->setFocusPolicy(Qt::NoFocus);
        return Made;
    };
    QToolButton* Up = Button(QStringLiteral("\u25b2"), Text("Find upwards (Enter)"));
    QToolButton* Down = Button(QStringLiteral("\u25bc"), Text("Find downwards (Shift+Enter)"));
    QToolButton* Close = Button(QStringLiteral("\u2715"), Text("Close (Escape)"));
    // A click leaves the keyboard in the text field, the only place where eventFilter looks for
    // Enter, F3 and Escape.
    MatchCase->setFocusPolicy(Qt::NoFocus);
    for (QWidget* Part : std::initializer_list<QWidget*>{Edit, Up, Down, MatchCase, Status, Close})
        Layout->addWidget(Part);
    connect(Edit, &QLineEdit::textChanged, this, [this] {
        if (OnChanged) OnChanged();
    });
    connect(MatchCase, &QCheckBox::toggled, this, [this] {
        if (OnChanged) OnChanged();
    });
    connect(Up, &QToolButton::clicked, this, [this] {
        if (OnFind) OnFind(true);
    });
    connect(Down, &QToolButton::clicked, this, [this] {
        if (OnFind) OnFind(false);
    });
    connect(Close, &QToolButton::clicked, this, [this] {
        // Hidden before the callback runs, so that the owner already finds the bar closed and the
        // focus it sets is the last change of focus.
        hide();
        if (OnClosed) OnClosed();
    });
    Edit->installEventFilter(this);
    // The bar follows the terminal's size.
    Terminal->installEventFilter(this);
    // Without this a child made before its parent is first shown would appear along with it.
    hide();
}

// The old text stays but is selected, so typing replaces it and Enter searches for it again.
void TTermFindBar::Open() {
    Place();
    show();
    raise();
    Edit->selectAll();
    Edit->setFocus(Qt::ShortcutFocusReason);
}

QString TTermFindBar::Pattern() const {
    return Edit->text();
}

bool TTermFindBar::CaseSensitive() const {
    return MatchCase->isChecked();
}

void TTermFindBar::SetFound(bool Found) {
    // An empty text matches nothing, yet it is not reported as a failure.
    Status->setText(Found || Edit->text().isEmpty() ? QString() : Text("Not found"));
}

void TTermFindBar::Place() {
    const QWidget* Terminal = parentWidget();
    const auto* Area = qobject_cast<const QAbstractScrollArea*>(Terminal);
    const QRect Viewport = Area ? Area->viewport()->geometry() : Terminal->rect();
    const QSize Size = sizeHint().boundedTo(Viewport.size());
    // QRect's right() is the last column inside, hence the + 1: in a viewport at 0 and 800 wide, a
    // bar 300 wide starts at 799 - 300 + 1 = 500 and ends at 799.
    setGeometry(QRect(QPoint(Viewport.right() - Size.width() + 1, Viewport.top()), Size));
}

bool TTermFindBar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == parentWidget() && Event->type() == QEvent::Resize) Place();
    if (Watched == Edit && Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        const bool Shift = (Key->modifiers() & Qt::ShiftModifier) != 0;
        switch (Key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            // Plain Enter passes true, upwards; returning true keeps the key from the text field.
            if (OnFind) OnFind(!Shift);
            return true;
        case Qt::Key_Escape:
            hide();
            if (OnClosed) OnClosed();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}
