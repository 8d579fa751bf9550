#pragma once
// A combo box worked the way a user works it: through its drop-down list, not its setters.

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

// The user opens the list, moves to the item and presses Return.
inline void ChooseByUser(QComboBox& box, int index) {
    box.showPopup();
    QAbstractItemView* view = box.view();
    ASSERT_TRUE(view->isVisible()) << "the drop-down list did not open";
    view->setCurrentIndex(box.model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_FALSE(view->isVisible()) << "the drop-down list stayed open";
}
