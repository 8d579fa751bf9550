#pragma once
// TComSelect, the logic a setting selector shares with its control: the item texts for the bound
// setting, the value the user chose, and the way that value is written to a port and read back. It
// knows no widget: its control lends it an item list (TComSelectItems).
//
// Threading: UI thread only, like the port it is bound to.

#include "serial/com_port.h"
#include "serial/com_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The setting a selector is bound to.
enum TComProperty : uint8_t { cpNone, cpPort, cpBaudRate, cpDataBits, cpStopBits, cpParity, cpFlowControl };

// The item list of a selector's control. Replacing the texts is not a user's choice.
class TComSelectItems {
  public:
    virtual ~TComSelectItems() = default;
    virtual void SetTexts(const std::vector<std::string>& texts) = 0;
    virtual int Count() const = 0;
    virtual std::string Text(int index) const = 0;
    // What each item is, for people, at the item's index (empty: nothing to say); lists that cannot
    // show it ignore it.
    virtual void SetDescriptions(const std::vector<std::string>&) {}

    // The first item equal to text in any ASCII letter case; -1 when there is none.
    int IndexOf(const std::string& text) const;
};

// Fills a list with the serial ports present, sorted; raises EComPort when they cannot be listed.
using TComPortLister = std::function<void(std::vector<std::string>& list)>;
// Replaces how port selectors list the ports (tests list their own); an empty lister restores the
// machine's. Returns the previous one.
TComPortLister SetComPortLister(TComPortLister lister);

class TComSelect {
  public:
    TComSelect() = default;
    TComSelect(const TComSelect&) = delete;
    TComSelect& operator=(const TComSelect&) = delete;

    // The control's list; the selector does not own it.
    TComSelectItems* Items() const { return items_; }
    void SetItems(TComSelectItems* items) { items_ = items; }

    // Each replaces the list with every value of one setting, in ordinal order (ports: sorted).
    void SelectPort();
    void SelectBaudRate();
    void SelectDataBits();
    void SelectStopBits();
    void SelectParity();
    void SelectFlowControl();

    TComProperty ComProperty() const { return comProperty_; }
    // Stores the property and refills the list for it; cpNone only empties the list. When the ports
    // cannot be listed the error propagates and the list is left empty.
    void SetComProperty(TComProperty value);

    // Not owned; the control asks to hear of the port's destruction and unbinds it then.
    TCustomComPort* ComPort() const { return comPort_; }
    void SetComPort(TCustomComPort* port) { comPort_ = port; }

    bool AutoApply() const { return autoApply_; }
    void SetAutoApply(bool value) { autoApply_ = value; }

    // A choice: stores the text's value for the bound setting, then applies it when AutoApply is on.
    void Change(const std::string& text);
    // Writes the held value of the bound setting to the port; errors of the port propagate.
    void ApplySettings();
    // Reads the port's value; returns false (index untouched) with no port or cpNone. Otherwise index
    // is the item showing the value, or -1 when no item does; a found item's value becomes the held
    // one, without applying it.
    bool UpdateSettings(int& index);

    // The held values; only the one of the bound setting means anything.
    const std::string& PortName() const { return portName_; }
    TBaudRate BaudRate() const { return baudRate_; }
    TDataBits DataBits() const { return dataBits_; }
    TStopBits StopBits() const { return stopBits_; }
    TParityBits Parity() const { return parity_; }
    TFlowControl FlowControl() const { return flowControl_; }

  private:
    void Fill(const std::vector<std::string>& texts);
    void FillFor(TComProperty value);
    // Stores a text as the value of the bound setting.
    void Store(const std::string& text);
    // The port's value of the bound setting as text.
    std::string PortValueText() const;

    std::string portName_;
    TBaudRate baudRate_ = brCustom;
    TDataBits dataBits_ = dbFive;
    TStopBits stopBits_ = sbOneStopBit;
    TParityBits parity_ = prNone;
    TFlowControl flowControl_ = fcHardware;
    TComSelectItems* items_ = nullptr;
    TComProperty comProperty_ = cpNone;
    TCustomComPort* comPort_ = nullptr;
    bool autoApply_ = false;
};

// What the two selector controls share: a selector bound through the control's properties, and the
// port's destruction unbinding it. A selection the control makes itself is never a user's choice:
// it applies nothing and fires no event.
class TComSelectControl : public platform::TComponent {
  public:
    TCustomComPort* GetComPort() const { return select_.ComPort(); }
    // Asks the port for a removal notice and shows its value; binding none keeps the selection.
    void SetComPort(TCustomComPort* port);
    TComProperty GetComProperty() const { return select_.ComProperty(); }
    // Refills the list (cpPort: the ports present now), then shows the port's value, or item 0
    // without a port. An enumeration error propagates and leaves the list empty.
    void SetComProperty(TComProperty value);
    bool GetAutoApply() const { return select_.AutoApply(); }
    void SetAutoApply(bool value) { select_.SetAutoApply(value); }

    // Writes the held value to the port; errors of the port propagate.
    virtual void ApplySettings();
    // Shows the port's value (nothing selected when no item holds it). Without a port or with
    // cpNone it changes nothing.
    virtual void UpdateSettings();

    TComSelect& Selector() { return select_; }
    const TComSelect& Selector() const { return select_; }

  protected:
    explicit TComSelectControl(TComSelectItems& items);
    ~TComSelectControl() override;

    // Selects an item from code (-1: none) without counting it as a choice.
    virtual void SelectFromCode(int index) = 0;
    // The bound setting changed and the list was refilled for it.
    virtual void ComPropertyChanged() {}
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    TComSelect select_;
};
