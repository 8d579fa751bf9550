// A proxy over the current style that gives the texts of combo boxes and radio buttons more room.
#include "app/compact_style.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOptionComboBox>

namespace {

constexpr int kArrowWidth = 11;
constexpr int kTextInset = 3;
constexpr int kRadioLabelSpacing = 3;
constexpr int kRadioIndicator = 12;

class CompactProxy : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_RadioButtonLabelSpacing) return kRadioLabelSpacing;
        // The circle of an 11-pixel form font, as on the platform the layout was made for.
        if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight) return kRadioIndicator;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Only the combo box's arrow and text are placed here, inside a one-pixel frame. For a box 60
    // wide and 20 high at the origin, the frame spans x 1 to 58, the arrow takes 48 to 58 and the
    // text 4 to 47, so the two meet without overlapping.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control != CC_ComboBox) return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect frame = option->rect.adjusted(1, 1, -1, -1);
        switch (part) {
        case SC_ComboBoxArrow:
            // Computed for left-to-right; visualRect mirrors it within the whole box when the
            // direction is right-to-left.
            return visualRect(
                option->direction, option->rect,
                QRect(frame.right() - kArrowWidth + 1, frame.top(), kArrowWidth, frame.height()));
        case SC_ComboBoxEditField:
            return visualRect(option->direction, option->rect,
                              QRect(frame.left() + kTextInset, frame.top(),
                                    frame.width() - kArrowWidth - kTextInset, frame.height()));
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }
};

} // namespace

QStyle* CompactStyle() {
    // The static initializer runs once, so later calls return the same object. The application
    // must exist by the first call to become its parent, and the pointer must not be used after
    // the application is gone.
    static QStyle* style = [] {
        auto* proxy = new CompactProxy;
        proxy->setParent(QCoreApplication::instance());
        return proxy;
    }();
    return style;
}
