/*
 * Translates between a port's settings and the texts of an item list. Setting the property fills
 * the list through FillFor; UpdateSettings reads the port's value as text and looks up its item;
 * Change turns a chosen text into the held value, which ApplySettings writes to the port.
 * TComSelectControl wraps this for a control: it binds the port, follows its destruction and shows
 * the result through SelectFromCode, which the control implements.
 */
#include "controls/com_select.h"

#include "serial/com_error.h"
#include "serial/com_storage.h"
#include "serial/com_strings.h"
#include "serial/text_table.h"

namespace {

TComPortLister& PortLister() {
    // One lister shared by all port selectors, created on the first call; while it is empty,
    // SelectPort falls back to EnumComPorts.
    static TComPortLister lister;
    return lister;
}

// Texts of every value of an enumeration, in ordinal order.
template <typename T> std::vector<std::string> AllTexts(int count, std::string (*toText)(T)) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(count));
    // Needs ordinals that run from 0 without gaps; callers without a count constant pass the last
    // enumerator plus one, so that the last value is listed too.
    for (int ordinal = 0; ordinal < count; ++ordinal)
        texts.push_back(toText(static_cast<T>(ordinal)));
    return texts;
}

} // namespace

int TComSelectItems::IndexOf(const std::string& text) const {
    const int count = Count();
    for (int index = 0; index < count; ++index)
        if (SameTextAscii(Text(index), text)) return index;
    return -1;
}

TComPortLister SetComPortLister(TComPortLister lister) {
    // After the swap the by-value parameter holds the previous lister, which is what gets
    // returned.
    std::swap(PortLister(), lister);
    return lister;
}

void TComSelect::Fill(const std::vector<std::string>& texts) {
    if (items_) items_->SetTexts(texts);
}

void TComSelect::SelectPort() {
    std::vector<std::string> names;
    if (const TComPortLister& lister = PortLister())
        lister(names);
    else
        EnumComPorts(names);
    // The names are complete before the list is touched, and the texts go in before the
    // descriptions that refer to them by index.
    Fill(names);
    if (!items_) return;
    // Descriptions only help: they come from sysfs, whatever listed the names.
    const std::map<std::string, std::string> described = ComPortDescriptions();
    std::vector<std::string> descriptions;
    // Adds an entry for every name, even an empty one, to keep the indexes aligned: with three
    // ports of which only the second is described, the result is empty, text, empty.
    for (const std::string& name : names) {
        auto found = described.find(name);
        descriptions.push_back(found == described.end() ? std::string() : found->second);
    }
    items_->SetDescriptions(descriptions);
}

void TComSelect::SelectBaudRate() {
    Fill(AllTexts(kBaudRateCount, BaudRateToStr));
}

void TComSelect::SelectDataBits() {
    Fill(AllTexts(dbEight + 1, DataBitsToStr));
}

void TComSelect::SelectStopBits() {
    Fill(AllTexts(sbTwoStopBits + 1, StopBitsToStr));
}

void TComSelect::SelectParity() {
    Fill(AllTexts(prSpace + 1, ParityToStr));
}

void TComSelect::SelectFlowControl() {
    Fill(AllTexts(fcCustom + 1, FlowControlToStr));
}

void TComSelect::SetComProperty(TComProperty value) {
    // Stored even when filling fails. An unchanged value is not skipped, so setting cpPort again
    // lists the ports anew.
    comProperty_ = value;
    try {
        FillFor(value);
    } catch (...) {
        // The old texts would be taken as values of the new property.
        Fill({});
        throw;
    }
}

void TComSelect::FillFor(TComProperty value) {
    switch (value) {
    case cpNone:
        Fill({});
        break;
    case cpPort:
        SelectPort();
        break;
    case cpBaudRate:
        SelectBaudRate();
        break;
    case cpDataBits:
        SelectDataBits();
        break;
    case cpStopBits:
        SelectStopBits();
        break;
    case cpParity:
        SelectParity();
        break;
    case cpFlowControl:
        SelectFlowControl();
        break;
    }
}

void TComSelect::Store(const std::string& text) {
    switch (comProperty_) {
    case cpNone:
        break;
    case cpPort:
        portName_ = text;
        break;
    case cpBaudRate:
        baudRate_ = StrToBaudRate(text);
        break;
    case cpDataBits:
        dataBits_ = StrToDataBits(text);
        break;
    case cpStopBits:
        stopBits_ = StrToStopBits(text);
        break;
    case cpParity:
        parity_ = StrToParity(text);
        break;
    case cpFlowControl:
        flowControl_ = StrToFlowControl(text);
        break;
    }
}

void TComSelect::Change(const std::string& text) {
    // Must come first: ApplySettings writes the held value and never sees the text.
    Store(text);
    if (autoApply_) ApplySettings();
}

void TComSelect::ApplySettings() {
    if (!comPort_) return;
    switch (comProperty_) {
    case cpNone:
        break;
    case cpPort:
        comPort_->SetPort(portName_);
        break;
    case cpBaudRate:
        comPort_->SetBaudRate(baudRate_);
        break;
    case cpDataBits:
        comPort_->SetDataBits(dataBits_);
        break;
    case cpStopBits:
        comPort_->SetStopBits(stopBits_);
        break;
    case cpParity:
        comPort_->Parity().SetBits(parity_);
        break;
    case cpFlowControl:
        comPort_->FlowControl().SetFlowControl(flowControl_);
        break;
    }
}

// Needs a bound port, which UpdateSettings checks before calling. The conversions are the same
// ones that filled the list, so a listed value yields exactly its item's text.
std::string TComSelect::PortValueText() const {
    switch (comProperty_) {
    case cpPort:
        return comPort_->Port();
    case cpBaudRate:
        return BaudRateToStr(comPort_->BaudRate());
    case cpDataBits:
        return DataBitsToStr(comPort_->DataBits());
    case cpStopBits:
        return StopBitsToStr(comPort_->StopBits());
    case cpParity:
        return ParityToStr(comPort_->Parity().Bits());
    case cpFlowControl:
        return FlowControlToStr(comPort_->FlowControl().GetFlowControl());
    case cpNone:
        break;
    }
    return {};
}

bool TComSelect::UpdateSettings(int& index) {
    if (!comPort_ || comProperty_ == cpNone) return false;
    // Without a list the index is -1 and the result is still true, so the caller clears its
    // selection.
    index = items_ ? items_->IndexOf(PortValueText()) : -1;
    // Holds the item's spelling, not the port's: IndexOf ignores ASCII case, so a port named com3
    // that matches the item COM3 is held as COM3.
    if (index >= 0) Store(items_->Text(index));
    return true;
}

TComSelectControl::TComSelectControl(TComSelectItems& items) {
    select_.SetItems(&items);
}

TComSelectControl::~TComSelectControl() {
    // The port must not call back into a half-destroyed control.
    DestroyComponent();
}

void TComSelectControl::SetComPort(TCustomComPort* port) {
    TCustomComPort* bound = select_.ComPort();
    if (port == bound) return;
    // The old port is let go before the new one is bound; rebinding the same port returned above
    // and keeps its registration.
    if (bound) bound->RemoveFreeNotification(this);
    select_.SetComPort(port);
    if (!port) return;
    // Without this request Notification would not hear of the port's destruction, and the selector
    // would keep a dangling pointer.
    port->FreeNotification(this);
    UpdateSettings();
}

void TComSelectControl::SetComProperty(TComProperty value) {
    select_.SetComProperty(value);
    // Called before any item is selected, and also when the new list is empty.
    ComPropertyChanged();
    if (select_.Items()->Count() == 0) return;
    if (select_.ComPort())
        UpdateSettings();
    else
        SelectFromCode(0);
}

void TComSelectControl::ApplySettings() {
    select_.ApplySettings();
}

void TComSelectControl::UpdateSettings() {
    int index = -1;
    if (select_.UpdateSettings(index)) SelectFromCode(index);
}

void TComSelectControl::Notification(platform::TComponent* component, platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    // The null check matters because an unbound selector's port is null too and would compare
    // equal.
    if (operation != platform::opRemove || !component || component != select_.ComPort()) return;
    // Unbound before the selection changes, so code run by SelectFromCode no longer finds the
    // dying port.
    select_.SetComPort(nullptr);
    if (select_.Items()->Count() > 0) SelectFromCode(0);
}
