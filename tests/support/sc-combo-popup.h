#pragma once

#include "sc-test-env.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// Opens `combo` with a click, as the user does, and takes entry `index` in the open popup with the
// arrow keys and Return. False when the popup does not open, cannot reach the entry or stays open.
inline bool chooseInPopup(QComboBox* combo, int index)
{
    QWidget* target = combo->lineEdit() ? static_cast<QWidget*>(combo->lineEdit()) : combo;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QAbstractItemView* view = combo->view();
    if (!SCTestEnv::waitFor([view] { return view->isVisible(); }, 5000))
        return false;
    while (view->currentIndex().row() != index) {
        const int row = view->currentIndex().row();
        QTest::keyClick(view, row < index ? Qt::Key_Down : Qt::Key_Up);
        if (view->currentIndex().row() == row)
            return false;
    }
    QTest::keyClick(view, Qt::Key_Return);
    return SCTestEnv::waitFor([view] { return !view->isVisible(); }, 5000);
}
