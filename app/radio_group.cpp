#include "app/radio_group.h"

#include "qtsupport/exception_display.h"

#include <QButtonGroup>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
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
    const int top = fontMetrics().height();
    const int left = 2;
    const int available = height() - top - 3;
    const int count = static_cast<int>(buttons_.size());
    const int rowHeight = available / count;
    for (int index = 0; index < count; ++index)
        buttons_[static_cast<size_t>(index)]->setGeometry(left, top + index * rowHeight, width() - left - 1,
                                                          rowHeight);
}
