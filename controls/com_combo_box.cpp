/*
 * Connects a Qt drop-down list to the selector that fills it and holds the chosen value. The
 * selector writes the list through the Items adapter, and a user's pick goes back through Change
 * to the selector, then to OnChange. While the box lists ports, a shared hotplug notifier also
 * triggers a refill that restores the selection by name.
 */
#include "controls/com_combo_box.h"

#include "qtsupport/byte_text.h"
#include "qtsupport/exception_display.h"
#include "serial/com_error.h"
#include "serial/com_port.h"
#include "serial/com_strings.h"

#include <QSignalBlocker>
#include <QStringList>
#include <QStyleOptionComboBox>

using qtsupport::BytesToQString;
using qtsupport::QStringToBytes;

// Clearing also drops the selection and the tool tips, so descriptions have to be set after the
// texts.
void TComComboBox::Items::SetTexts(const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts)
        list.append(BytesToQString(text));
    box_.clear();
    box_.addItems(list);
}

void TComComboBox::Items::SetDescriptions(const std::vector<std::string>& descriptions) {
    for (size_t index = 0; index < descriptions.size() && static_cast<int>(index) < box_.count(); ++index)
        box_.setItemData(static_cast<int>(index), BytesToQString(descriptions[index]), Qt::ToolTipRole);
}

std::string TComComboBox::Items::Text(int index) const {
    return QStringToBytes(box_.itemText(index));
}

// items_ is built after both bases, so TComSelectControl must not call into it during
// construction.
TComComboBox::TComComboBox(QWidget* parent) : QComboBox(parent), TComSelectControl(items_), items_(*this) {
    setEditable(false); // a drop-down list: only the items can be chosen
    setMaxVisibleItems(8);
    // activated is emitted for the user's picks only, never for a selection made from code.
    connect(this, &QComboBox::activated, this, [this](int) { qtsupport::RunGuarded([this] { Change(); }); });
}

TComComboBox::~TComComboBox() {
    // Tell the port while the whole box still exists.
    DestroyComponent();
}

std::string TComComboBox::GetText() const {
    if (currentIndex() < 0) return {};
    return QStringToBytes(currentText());
}

void TComComboBox::SetText(const std::string& text) {
    const int index = items_.IndexOf(text);
    if (index >= 0) SelectFromCode(index);
}

// The item must read "Custom" as well as the port being at a custom rate. With the port at 230400
// and "9600" picked but not yet applied, the box shows 9600.
QString TComComboBox::ShownText() const {
    const TCustomComPort* port = GetComPort();
    if (GetComProperty() == cpBaudRate && port && port->BaudRate() == brCustom &&
        currentText() == BytesToQString(BaudRateToStr(brCustom)))
        return QString::number(port->CustomBaudRate());
    return currentText();
}

// This alters only what is painted. GetText still returns "Custom", and that is what Change passes
// to the selector.
void TComComboBox::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    option->currentText = ShownText();
}

void TComComboBox::Change() {
    Selector().Change(GetText());
    if (OnChange) OnChange(this);
}

// An index of -1 clears the selection.
void TComComboBox::SelectFromCode(int index) {
    setCurrentIndex(index);
}

void TComComboBox::ComPropertyChanged() {
    if (GetComProperty() != cpPort) {
        // Other boxes may keep the shared notifier alive, so dropping our pointer alone would not
        // stop its signals.
        if (hotplug_) disconnect(hotplug_.get(), nullptr, this, nullptr);
        hotplug_.reset();
        return;
    }
    // Already subscribed: connecting again would refill the list twice for each event.
    if (hotplug_) return;
    hotplug_ = qtsupport::HotplugNotifier::Shared();
    if (hotplug_)
        connect(hotplug_.get(), &qtsupport::HotplugNotifier::devicesChanged, this,
                [this] { RefreshPortList(); });
}

void TComComboBox::RefreshPortList() {
    if (GetComProperty() != cpPort) return;
    // The name is read before the refill, which loses the selection. If the selected port is
    // unplugged, the box ends up with nothing selected; on the next event the port's own name is
    // used instead, so it is selected again once it returns.
    std::string shown = GetText();
    if (shown.empty() && GetComPort()) shown = GetComPort()->Port();
    try {
        Selector().SelectPort();
    } catch (const EComPort&) {
        return; // the lister failed before touching the list: it stays as it was
    }
    SelectFromCode(items_.IndexOf(shown));
}
