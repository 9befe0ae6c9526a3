// A dialog drawn inside the window takes the keys where it asked for them
// (else on its first field) and gives them back where they were.
#include "shared/widgets/modal_overlay.h"
#include "support/test_environment.h"

#include <QDialog>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

class TestModalOverlay : public QObject
{
    Q_OBJECT
private slots:
    void keysGoWhereTheDialogAsked_data()
    {
        QTest::addColumn<bool>("chooses");
        QTest::newRow("the dialog focuses its field") << true;
        QTest::newRow("the dialog chooses nothing") << false;
    }

    void keysGoWhereTheDialogAsked()
    {
        QFETCH(bool, chooses);
        QWidget window;
        window.resize(800, 600);
        auto *beneath = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        beneath->setFocus();

        // A button stands before the field, as a stepper's minus does.
        auto *dialog = new QDialog(&window);
        auto *layout = new QVBoxLayout(dialog);
        auto *minus = new QToolButton(dialog);
        auto *field = new QLineEdit(QStringLiteral("1"), dialog);
        layout->addWidget(minus);
        layout->addWidget(field);
        if (chooses)
            field->setFocus();
        ModalOverlay::embed(dialog, &window, 300);
        QCOMPARE(QApplication::focusWidget(), chooses ? static_cast<QWidget *>(field) : minus);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(ModalOverlay::openOn(&window).isEmpty());
        QCOMPARE(QApplication::focusWidget(), beneath);
        delete dialog;
    }
};

QUENFOLD_TEST_MAIN(TestModalOverlay)
#include "tst_modal_overlay.moc"
