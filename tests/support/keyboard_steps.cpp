#include "support/keyboard_steps.h"

#include "shared/widgets/searchable_dropdown.h"

#include <QListWidget>
#include <QtTest>

namespace steps {

void pickByKeyboard(SearchableDropdown *dropdown, const QString &text)
{
    dropdown->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dropdown, Qt::Key_Space);
    QVERIFY(QTest::qWaitFor([&] { return dropdown->isMenuOpen(); }, 2000));
    const int row = dropdown->menuTexts().indexOf(text);
    QVERIFY2(row >= 0, qPrintable(text));
    QListWidget *list = dropdown->menuList();
    list->setFocus();
    list->setCurrentRow(0);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return !dropdown->isMenuOpen(); }, 2000));
}

} // namespace steps
