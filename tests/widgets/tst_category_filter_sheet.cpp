/*
 * Checks the category filter sheet as a user meets it: opened over a window, clicked, and closed
 * in several ways. Cases about the returned selection go through run(), which queues the user's
 * part, opens the sheet and waits for its answer; layout, contrast and texts are checked on sheets
 * built directly. The window is new for each case, while theme and language belong to the process
 * and outlast the case that sets them.
 */
#include "platform/async.h"
#include "shared/localization/localization.h"
#include "shared/widgets/category_filter_sheet.h"
#include "support/measured_contrast.h"
#include "support/test_environment.h"
#include "shared/widgets/widget_theme.h"

#include <QPushButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

namespace {
// The last entry has no id, so a click on its row must leave the selection alone.
std::vector<Json> categories()
{
    return {Json{{"id", 3}, {"name", "Bebidas"}}, Json{{"id", 5}, {"name", "Snacks"}}, Json{{"name", "Sin id"}}};
}

// Opens the sheet through the public function, lets `act` play the user,
// and gives what the sheet returned.
std::optional<CategorySelection> run(QWidget &screen, std::vector<Json> list, const CategorySelection &chosen,
                                     std::function<void(CategoryFilterSheet *)> act)
{
    // Queued before the sheet opens, because the call below blocks until it closes; the timer
    // fires once the event loop runs inside that wait.
    QTimer::singleShot(0, &screen, [&screen, act] {
        const auto sheets = screen.window()->findChildren<CategoryFilterSheet *>();
        QVERIFY(!sheets.isEmpty());
        auto *sheet = sheets.last();
        act(sheet);
    });
    // No value means the sheet was left without applying; a value holding an empty selection means
    // it was applied with nothing chosen.
    return async::waitFor(showCategoryFilterSheet(std::move(list), &screen, chosen));
}
} // namespace

class TestCategoryFilterSheet : public QObject
{
    Q_OBJECT
    QWidget *m_window = nullptr;

private slots:
    void init()
    {
        m_window = new QWidget;
        m_window->resize(480, 640);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    // Child widgets go with the window, so no sheet is left for the next case to find.
    void cleanup() { delete m_window; }

    void applyKeepsUnknownIdsAndLeavesTheCallersCopy()
    {
        // 7 isn't among the listed categories and still has to come back.
        const CategorySelection chosen{3, 7};
        bool shown3 = false, shown5 = true;
        // The row states are copied out and checked after closing, so a wrong one still lets the
        // sheet be applied and the wait end.
        const auto result = run(*m_window, categories(), chosen, [&](CategoryFilterSheet *s) {
            shown3 = s->isRowSelected(0);
            shown5 = s->isRowSelected(1);
            QTest::mouseClick(s->applyButton(), Qt::LeftButton);
        });
        QVERIFY(shown3);
        QVERIFY(!shown5);
        QVERIFY(result.has_value());
        QCOMPARE(*result, CategorySelection({3, 7}));
        QCOMPARE(chosen, CategorySelection({3, 7}));
    }

    void togglesKeepTheOrderOfAdding()
    {
        const CategorySelection chosen{3};
        const auto result = run(*m_window, categories(), chosen, [](CategoryFilterSheet *s) {
            QTest::mouseClick(s->rowWidget(1), Qt::LeftButton); // add 5
            QTest::mouseClick(s->rowWidget(0), Qt::LeftButton); // remove 3
            QTest::mouseClick(s->rowWidget(0), Qt::LeftButton); // add 3 again, after 5
            QTest::mouseClick(s->rowWidget(2), Qt::LeftButton); // no id: nothing
            s->apply();
        });
        // From {3}, adding 5 gives {3, 5}, removing 3 gives {5}, and adding 3 again puts it last.
        QCOMPARE(result.value(), CategorySelection({5, 3}));
        QCOMPARE(chosen, CategorySelection({3}));
    }

    void emptySelectionIsNotCancel_data()
    {
        // The number selects the case of the switch in the test below, so the two have to change
        // together.
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("expectResult");
        QTest::newRow("apply after deselecting all") << 0 << true;
        QTest::newRow("cancel") << 1 << false;
        QTest::newRow("click outside") << 2 << false;
        QTest::newRow("drag down") << 3 << false;
        QTest::newRow("escape") << 4 << false;
    }
    void emptySelectionIsNotCancel()
    {
        QFETCH(int, how);
        QFETCH(bool, expectResult);
        // One click removes the only chosen id, so each way of closing starts from an empty
        // working selection and only the outcome differs.
        const auto result = run(*m_window, categories(), {3}, [how](CategoryFilterSheet *s) {
            QTest::mouseClick(s->rowWidget(0), Qt::LeftButton);
            QVERIFY(s->workingSelection().isEmpty());
            switch (how) {
            case 0: QTest::mouseClick(s->applyButton(), Qt::LeftButton); break;
            case 1: QTest::mouseClick(s->cancelButton(), Qt::LeftButton); break;
            // This point near the sheet's top left corner stands for a spot off the panel.
            case 2: QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(20, 20)); break;
            case 3: {
                // The handle is found by position: the middle of the panel, 12 pixels below its
                // top.
                QWidget *handle = s->panel()->childAt(s->panel()->width() / 2, 12);
                QVERIFY(handle);
                QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 2));
                // Built by hand so that the move reports the left button as held; the drag goes
                // 300 pixels down, from y 2 to 302.
                QMouseEvent move(QEvent::MouseMove, QPointF(5, 302), handle->mapToGlobal(QPointF(5, 302)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(handle, &move);
                QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(5, 302));
                break;
            }
            case 4: QTest::keyClick(s, Qt::Key_Escape); break;
            }
        });
        QCOMPARE(result.has_value(), expectResult);
        if (expectResult)
            QVERIFY(result->isEmpty());
    }

    void layoutWithLongAndEmptyLists()
    {
        std::vector<Json> many;
        for (int i = 0; i < 40; ++i)
            many.push_back(Json{{"id", i}, {"name", "Categoría " + std::to_string(i)}});
        {
            // This sheet lives in its own block, so it's gone before run() searches the window for
            // one.
            CategoryFilterSheet sheet(many, m_window, {});
            sheet.show();
            // For a window 640 high this is 416: forty rows must scroll rather than make the panel
            // taller.
            QCOMPARE(sheet.panel()->height(), int(m_window->height() * 0.65));
            auto *scroll = sheet.findChild<QScrollArea *>("categoryScroll");
            // The scroll range is known only after the layout has run, so the check is retried.
            QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
            QVERIFY(sheet.applyButton()->isVisible());
        }

        // With no rows at all, both ids are unknown to the sheet, and they must return in the
        // given order, not sorted.
        const auto result = run(*m_window, {}, {4, 2}, [](CategoryFilterSheet *s) {
            QCOMPARE(s->rowCount(), 0);
            s->apply();
        });
        QCOMPARE(result.value(), CategorySelection({4, 2}));
    }

    void applyReadsInBothThemes()
    {
        for (bool dark : {false, true}) {
            // The theme is set before the sheet is built, so the button is measured in that
            // theme's colours.
            WidgetTheme::setCurrent(dark ? WidgetTheme::darkDefaults() : WidgetTheme::lightDefaults());
            CategoryFilterSheet sheet(categories(), m_window, {});
            sheet.show();
            QTest::qWait(20);
            // White on the dark theme's light purple read at 1.7:1.
            const double contrast = measuredContrast(sheet.applyButton());
            // 4.5:1 is the WCAG AA minimum for text of normal size.
            QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        }
        // Later cases share the process and would otherwise run with the dark theme.
        WidgetTheme::setCurrent(WidgetTheme::lightDefaults());
    }

    void textsFollowTheLanguage()
    {
        // Each sheet is built after its language is set; Spanish comes last and stays set.
        Localization::instance().setLanguage("en");
        CategoryFilterSheet en(categories(), m_window, {});
        QCOMPARE(en.applyButton()->text(), QString("Apply"));
        QCOMPARE(en.cancelButton()->text(), QString("Cancel"));
        Localization::instance().setLanguage("es");
        CategoryFilterSheet es(categories(), m_window, {});
        QCOMPARE(es.applyButton()->text(), QString("Aplicar"));
        QVERIFY(es.findChild<QLabel *>() != nullptr);
    }
};

// Registers the class as "tst_category_filter_sheet", the first argument that runs it.
QUENFOLD_TEST_MAIN(TestCategoryFilterSheet)
#include "tst_category_filter_sheet.moc"
