#pragma once
// TRadioGroup, a plain group of radio buttons in one column, bound to nothing: the window reads its
// ItemIndex. A click on a button (mouse or keyboard) fires OnClick; a selection made from code
// does not.
//
// Threading: GUI thread only.

#include "platform/runtime/component.h"

#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    // The checked button; -1 when none is.
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemCount() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Button(int index) const { return buttons_.at(static_cast<size_t>(index)); }

    platform::TNotifyEvent OnClick;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    static constexpr int kFrameGap = 2;
    // The buttons share the height under the caption evenly, as the group was laid out.
    void ArrangeButtons();

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
};
