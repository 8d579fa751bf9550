// The main window's small controls at their fixed sizes: every selector value and every radio
// caption shows whole, and the radio buttons sit inside their group frames.
#include "tests/app/app_fixture.h"

#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

namespace {

// The widths compared come from the style and the box's own font, so the check follows whatever
// style and font the run uses. The text has to fit the edit field, which is narrower than the box
// wherever the style keeps room for a frame and an arrow.
TEST_F(AppTest, EverySelectorValueFitsItsBox) {
    Start();
    for (TComComboBox* box :
         {Form1->SpeedBox, Form1->FlowBox, Form1->ParityBox, Form1->DatabitsBox, Form1->StopbitsBox}) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        option.subControls = QStyle::SC_All;
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        for (int index = 0; index < box->count(); ++index)
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->itemText(index)), field.width())
                << box->objectName().toStdString() << ": " << box->itemText(index).toStdString();
    }
}

TEST_F(AppTest, RadioButtonsSitInsideTheirFramesWithTheirCaptionsWhole) {
    Start();
    for (TRadioGroup* group : {Form1->dtrRG, Form1->rtsRG}) {
        const QRect inside = group->contentsRect();
        for (int index = 0; index < group->ItemCount(); ++index) {
            const QRadioButton* button = group->Button(index);
            const std::string caption = button->text().toStdString();
            EXPECT_GT(button->x(), inside.left()) << caption << ": on the frame's left line";
            EXPECT_GE(button->y(), inside.top()) << caption << ": on the title or the frame's top line";
            // QRect's bottom() and right() name the last pixel inside the rectangle, so equality
            // here still leaves the button within the frame's contents.
            EXPECT_LE(button->geometry().bottom(), inside.bottom()) << caption;
            // The group's last pixel column is width() - 1, and the button must end before it: in
            // a group 100 wide, right() may be 98 at most.
            EXPECT_LT(button->geometry().right(), group->width() - 1) << caption << ": on the right line";
            // Where the style draws the caption, beside the circle.
            QStyleOptionButton option;
            // initFrom copies the widget's general state, rectangle and font but not its caption,
            // so the text is set separately.
            option.initFrom(button);
            option.text = button->text();
            const QRect text =
                button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), text.width())
                << caption << " is cut";
        }
    }
}

} // namespace
