#pragma once
// TComComboBox, a drop-down list bound to one setting of a port. Its items always come from
// ComProperty. A pick by the user (mouse, keyboard or wheel: QComboBox::activated) is a choice; a
// selection made from code, here or by the program, is not: it applies nothing and fires no OnChange.
//
// Threading: UI thread only.

#include "controls/com_select.h"
#include "qtsupport/hotplug_notifier.h"

#include <QComboBox>
#include <memory>
#include <string>

class TComComboBox : public QComboBox, public TComSelectControl {
    Q_OBJECT
  public:
    explicit TComComboBox(QWidget* parent = nullptr);
    ~TComComboBox() override;
    std::string ClassName() const override { return "TComComboBox"; }

    // The selected item's text; empty when nothing is selected.
    std::string GetText() const;
    // Selects the item with this text (any ASCII letter case); a text not in the list changes nothing.
    void SetText(const std::string& text);
    // What the closed box shows: the selected item's text, but for a speed box on a port with a custom
    // rate the rate itself ("230400") in place of "Custom"; the items stay as they are.
    QString ShownText() const;

    // After the user's choice has reached the selector (and the port, with AutoApply).
    TNotifyEvent OnChange;

    // A port list (cpPort) fills itself again from the ports present whenever devices come or go,
    // keeping the selected name, or showing the port's name once it is back; nothing is applied. The
    // items' tool tips say which adapter each name is.
    void RefreshPortList();

  protected:
    // The user picked an item. An error while applying propagates: the box keeps showing the new
    // item, the selector holds its value, OnChange is not called.
    virtual void Change();
    void SelectFromCode(int index) override;
    void ComPropertyChanged() override;
    void initStyleOption(QStyleOptionComboBox* option) const override;

  private:
    class Items : public TComSelectItems {
      public:
        explicit Items(QComboBox& box) : box_(box) {}
        void SetTexts(const std::vector<std::string>& texts) override;
        void SetDescriptions(const std::vector<std::string>& descriptions) override;
        int Count() const override { return box_.count(); }
        std::string Text(int index) const override;

      private:
        QComboBox& box_;
    };

    Items items_;
    std::shared_ptr<qtsupport::HotplugNotifier> hotplug_; // while the list holds ports
};
