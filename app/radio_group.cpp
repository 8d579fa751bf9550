#include "app/radio_group.h"

#include "app/compact_style.h"
#include "qtsupport/exception_display.h"

#include <QButtonGroup>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
        button->setStyle(CompactStyle());
        group_->addButton(button, static_cast<int>(buttons_.size()));
        buttons_.push_back(button);
    }
    // clicked comes from the user only (mouse, Space, arrow keys), never from setChecked.
    connect(group_, &QButtonGroup::idClicked, this, [this](int) {
        qtsupport::RunGuarded([this] {
            if (OnClick) OnClick(nullptr);
        });
    });
    ArrangeButtons();
}

int TRadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < ItemCount()) {
        buttons_[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group cannot uncheck its last button.
    group_->setExclusive(false);
    for (QRadioButton* button : buttons_)
        button->setChecked(false);
    group_->setExclusive(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
    if (buttons_.empty()) return;
    // Inside the frame, under the title: the style's contents rectangle of the group, moved two pixels
    // away from the frame line on the left and a pixel into the margin on the right, where a caption
    // as long as "Handshake" needs it; the rows shared out evenly.
    const QRect inside = contentsRect().adjusted(kFrameGap, 0, kFrameGap, 0);
    const int count = static_cast<int>(buttons_.size());
    for (int index = 0; index < count; ++index) {
        const int top = inside.top() + inside.height() * index / count;
        const int bottom = inside.top() + inside.height() * (index + 1) / count;
        buttons_[static_cast<size_t>(index)]->setGeometry(inside.left(), top, inside.width(), bottom - top);
    }
}
