/*
 * Keeps one radio button per item text, with the button's id equal to the item's index, so the
 * checked id is the selected item. A user's click runs Click, which hands a changed item to the
 * selector, while selections made by the base class arrive through SelectFromCode and bypass
 * Click. UpdateSettings brings lastPassedIndex_ in line with the port's value, so the two paths
 * agree on what counts as a change.
 */
#include "controls/com_radio_group.h"

#include "qtsupport/byte_text.h"
#include "qtsupport/exception_display.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

// items_ is lent to the base before it is constructed, which works only because the base
// constructor merely stores its address.
TComRadioGroup::TComRadioGroup(QWidget* parent)
    : QGroupBox(parent), TComSelectControl(items_), items_(*this), buttons_(new QButtonGroup(this)),
      column_(new QVBoxLayout(this)) {
    buttons_->setExclusive(true);
    // idClicked comes from the user's clicks and keys only, never from setChecked.
    connect(buttons_, &QButtonGroup::idClicked, this,
            [this](int) { qtsupport::RunGuarded([this] { Click(); }); });
}

TComRadioGroup::~TComRadioGroup() {
    // Tell the port while the whole group still exists.
    DestroyComponent();
}

void TComRadioGroup::SetTexts(const std::vector<std::string>& texts) {
    for (QAbstractButton* button : buttons_->buttons()) {
        buttons_->removeButton(button);
        delete button;
    }
    texts_ = texts;
    for (size_t index = 0; index < texts_.size(); ++index) {
        auto* button = new QRadioButton(qtsupport::BytesToQString(texts_[index]), this);
        buttons_->addButton(button, static_cast<int>(index));
        column_->addWidget(button);
    }
}

int TComRadioGroup::ItemIndex() const {
    return buttons_->checkedId();
}

void TComRadioGroup::SetItemIndex(int index) {
    if (index < -1) index = -1;
    // With three items, 7 becomes 2; with none, the index ends as -1, which equals ItemIndex and
    // returns below.
    if (index >= ItemCount()) index = ItemCount() - 1;
    if (index == ItemIndex()) return;
    if (index >= 0) {
        buttons_->button(index)->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it for a moment.
    buttons_->setExclusive(false);
    buttons_->checkedButton()->setChecked(false);
    buttons_->setExclusive(true);
}

void TComRadioGroup::UpdateSettings() {
    TComSelectControl::UpdateSettings();
    if (GetComPort() && GetComProperty() != cpNone) lastPassedIndex_ = ItemIndex();
}

void TComRadioGroup::Click() {
    const int index = ItemIndex();
    if (index != lastPassedIndex_) {
        if (index != -1) Selector().Change(ItemText(index));
        // Reached only when Change did not throw, so clicking the same item after an error passes
        // it again.
        lastPassedIndex_ = index;
    }
    if (OnClick) OnClick(this);
}

void TComRadioGroup::SelectFromCode(int index) {
    SetItemIndex(index);
}

void TComRadioGroup::Notification(platform::TComponent* component, platform::TOperation operation) {
    // Worked out before the base call, which unbinds the port and would make this comparison fail.
    const bool portRemoved = operation == platform::opRemove && component && component == GetComPort();
    TComSelectControl::Notification(component, operation);
    if (portRemoved && ItemIndex() == 0) lastPassedIndex_ = 0;
}
