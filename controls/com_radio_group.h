#pragma once
// TComRadioGroup, a group of radio buttons bound to one setting of a port, one button per item of
// ComProperty, in one column. A click on a button (mouse, space or arrow keys) is the user's choice;
// checking a button from code is not: it applies nothing and fires no OnClick. The group remembers the
// item it last passed to its selector, so clicking the checked button again passes nothing.
//
// Threading: UI thread only.

#include "controls/com_select.h"

#include <QGroupBox>
#include <string>
#include <vector>

class QButtonGroup;
class QVBoxLayout;

class TComRadioGroup : public QGroupBox, public TComSelectControl {
    Q_OBJECT
  public:
    explicit TComRadioGroup(QWidget* parent = nullptr);
    ~TComRadioGroup() override;
    std::string ClassName() const override { return "TComRadioGroup"; }

    // The checked button, -1 when none is checked. Setting it is a selection made from code.
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemCount() const { return static_cast<int>(texts_.size()); }
    std::string ItemText(int index) const { return texts_.at(static_cast<size_t>(index)); }

    void UpdateSettings() override;

    // After each click, also on the button that was already checked.
    TNotifyEvent OnClick;

  protected:
    // A button was clicked: a new item goes to the selector (and the port, with AutoApply); then
    // OnClick. An error while applying propagates and OnClick is not called.
    virtual void Click();
    void SelectFromCode(int index) override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    class Items : public TComSelectItems {
      public:
        explicit Items(TComRadioGroup& group) : group_(group) {}
        void SetTexts(const std::vector<std::string>& texts) override { group_.SetTexts(texts); }
        int Count() const override { return group_.ItemCount(); }
        std::string Text(int index) const override { return group_.ItemText(index); }

      private:
        TComRadioGroup& group_;
    };

    void SetTexts(const std::vector<std::string>& texts);

    Items items_;
    std::vector<std::string> texts_;
    QButtonGroup* buttons_;
    QVBoxLayout* column_;
    int lastPassedIndex_ = -1;
};
