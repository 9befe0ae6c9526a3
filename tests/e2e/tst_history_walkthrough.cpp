// A cashier's walk through the order history of the composed application
// against the demo shop with three months of sales: the drawer, the list
// with its filter, the search drawer, a pull to refresh, an order's detail,
// its printed ticket (the desktop's save dialog, as the till has no printer)
// and back.
#include "API/pos.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "shared/app/app_wiring.h"
#include "shared/app/main_app.h"
#include "shared/app/navigator.h"
#include "shared/cache/local_cache_storage.h"
#include "shared/localization/localization.h"
#include "shared/menu_drawer/drawer_entry_button.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/widgets/button_primary.h"
#include "shared/widgets/print_dialogs.h"
#include "shared/widgets/custom_pagination.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/question_dialog.h"
#include "shared/widgets/textfield_theme.h"
#include "support/current_screen.h"
#include "support/demo_history_orders.h"
#include "support/demo_shop.h"
#include "support/fake_history.h"
#include "support/fake_idempiere.h"
#include "support/recording_print_service.h"
#include "support/sign_in_steps.h"
#include "support/test_environment.h"
#include "views/Auth/login_page.h"
#include "views/Home/dashboard/dashboard_page.h"
#include "views/Home/order/history/history_cards.h"
#include "views/Home/order/history/history_search_drawer.h"
#include "views/Home/order/history/order_detail_page.h"
#include "views/Home/order/history/order_list_page.h"
#include "views/Home/order/sale/order_new_page.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

// One long scenario played through synthetic mouse and key events against an in-process fake
// server. The setup slot fills that server and wires the screens once; the walk is a single slot
// because each stage starts from the screen, filter and page left by the one before, so moving or
// removing a stage changes what later checks see. Network and animation results are awaited with
// QTRY macros, which keep the event loop running, while plain QVERIFY marks effects that must be
// there as soon as the input returns.
class TestHistoryWalkthrough : public QObject
{
    Q_OBJECT
private slots:
    // A failed check here makes QtTest skip the walk, so the walk can count on a seeded server and
    // wired screens.
    void initTestCase()
    {
        // Not much faster than real time: the history store must open within its limit.
        Clock::setTimeScale(0.1);
        QVERIFY(steps::serveDemoShop(m_fake, 20, 5));
        m_history = std::make_unique<FakeHistory>(m_fake);
        // The seed gets a fixed UTC noon rather than the current time, so the moment passed in
        // does not depend on the day or time zone of the run.
        DemoHistoryOrders::seed(m_fake, *m_history, QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC));
        wireApplicationScreens();
        steps::startSignedOut();
    }

    void cashierFindsPrintsAndLeavesAnOrder()
    {
        auto printer = std::make_unique<RecordingPrintService>();
        printer->printers.clear(); // a till without a printer
        // Ownership moves into PrintService on the next line, so this raw pointer is kept to read
        // the recorded jobs at the end. It stays valid only while that instance is not replaced.
        RecordingPrintService *jobs = printer.get();
        PrintService::setInstance(std::move(printer));
        // The desktop's own save dialog: the till has no printer and no share folder.
        ShareService::setInstance(std::make_unique<DesktopShareService>());

        // Both preferences are written before MainApp is built, so sign-in finds the fake server's
        // address and the demo till already stored.
        Preferences::instance().setString("baseURL", m_fake.baseUrl());
        Preferences::instance().setString("cPosID", QString::number(DemoShop::kPosId));
        MainAppOptions options;
        options.loginFactory = [] { return new LoginPage; };
        options.prepareStore = []() -> QCoro::Task<> { return LocalCacheStorage::instance().initialize(); };
        MainApp app(options);
        app.resize(1280, 900);
        app.show();
        Navigator *nav = app.navigator();
        QVERIFY(steps::signIn(nav, QString::fromLatin1(DemoShop::kCashierName),
                              QString::fromLatin1(DemoShop::kCashierPassword)));
        QTRY_VERIFY(currentScreen<OrderNewPage>(nav));

        // The drawer's history entry.
        MenuDrawer *drawer = MenuDrawer::openOver(nav->current());
        // Gives the event loop a moment to run before the entry is looked up and clicked at its
        // position.
        QTest::qWait(50);
        QVERIFY(drawer && drawer->entryButton(DrawerAction::myOrders));
        QTest::mouseClick(drawer->entryButton(DrawerAction::myOrders), Qt::LeftButton);
        QTRY_VERIFY(currentScreen<OrderListPage>(nav));
        // This pointer is kept for the whole walk; near the end it is compared with the current
        // screen, which proves that leaving the detail returns to this same page and not to a new
        // one.
        auto *history = currentScreen<OrderListPage>(nav);
        QTRY_VERIFY(!history->shimmerShown());
        QTRY_VERIFY(!history->state().isSyncing());
        // Collects the range text and any toast messages, so that an empty list fails with what
        // the cashier would have seen.
        QString shown = history->rangeText();
        for (ToastWidget *t : ToastHost::forWindow(&app)->toasts())
            shown += " | " + t->message();
        HistoryCardList *cards = history->cardList();
        // Cards are read through the accessibility tree: one child per card, and below it one
        // child per named part. This also checks what a screen reader gets.
        QAccessibleInterface *cardsForReaders = QAccessible::queryAccessibleInterface(cards);
        QVERIFY2(cards->count() > 0, qPrintable(shown));
        QCOMPARE(cardsForReaders->childCount(), cards->count());
        QVERIFY(history->rangeText().startsWith(QStringLiteral("Mostrando 1–")));
        QVERIFY(history->pagination()->nextButton()->isEnabled());

        // The local filter narrows the page by a customer's name.
        // The first card's title, as a screen reader names it.
        const QString customer = cardsForReaders->child(0)->child(0)->text(QAccessible::Name);
        QVERIFY(!customer.isEmpty());
        // Typing four lowercase letters, such as "carl" for "Carlos", must reach the state at
        // once. The four Backspaces below empty the field again, also for a shorter name, so the
        // later searches run without a local filter.
        QTest::keyClicks(history->localFilterField()->lineEdit(), customer.left(4).toLower());
        QVERIFY(history->state().localFilterText() == customer.left(4).toLower());
        QVERIFY(history->rangeText().startsWith(QStringLiteral("Mostrando ")));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(history->localFilterField()->lineEdit(), Qt::Key_Backspace);
        QVERIFY(history->state().localFilterText().isEmpty());

        // The search drawer: drafts, then a status search; the dot marks it.
        QTest::mouseClick(history->searchButton(), Qt::LeftButton);
        QVERIFY(history->drawerOpen());
        HistorySearchDrawer *search = history->drawer();
        QCOMPARE(search->width(), 460);
        // A draft that is cancelled must leave no trace: the pending criteria are empty after
        // closing, and the same drawer shows an empty field when reopened.
        QTest::keyClicks(search->customerField()->lineEdit(), QStringLiteral("zz"));
        QTest::mouseClick(search->cancelButton(), Qt::LeftButton);
        QVERIFY(!history->drawerOpen());
        QVERIFY(history->state().pendingCriteria().isEmpty());
        QTest::mouseClick(history->searchButton(), Qt::LeftButton);
        QCOMPARE(search->customerField()->text(), QString());
        // "Completado" is the second status below "Todos los estados".
        search->statusBox()->setFocus();
        QTest::keyClick(search->statusBox(), Qt::Key_Down);
        QTest::keyClick(search->statusBox(), Qt::Key_Down);
        QCOMPARE(history->state().pendingCriteria().docStatus(), std::optional<QString>("CO"));
        QTest::mouseClick(search->searchButton(), Qt::LeftButton);
        QVERIFY(!history->drawerOpen());
        QTRY_VERIFY(history->searchDotShown());
        // All three flags must clear before the cards are read, or the loop below could check rows
        // from before the search.
        QTRY_VERIFY(!history->state().isSyncing() && !history->state().isBusy() && !history->state().isLoading());
        QVERIFY(cards->count() > 0);
        for (int i = 0; i < cards->count(); ++i) {
            QStringList names;
            QAccessibleInterface *card = cardsForReaders->child(i);
            for (int p = 0; p < card->childCount(); ++p)
                names << card->child(p)->text(QAccessible::Name);
            QVERIFY2(names.contains(tx(QStringLiteral("statusCompleted"))), qPrintable(names.join(", ")));
        }

        // A pull past the top with the wheel refreshes the first page.
        QTest::mouseClick(history->pagination()->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(history->state().currentPage(), 1);
        QTRY_VERIFY(!history->state().isSyncing() && !history->state().isBusy());
        // The list must already be at its top, otherwise the wheel steps would be spent on
        // scrolling.
        history->listScroll()->verticalScrollBar()->setValue(0);
        QWidget *viewport = history->listScroll()->viewport();
        for (int i = 0; i < 5; ++i) {
            // A positive vertical angle of 120 is one notch upwards, so the loop pulls five
            // notches past the top.
            QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        QTRY_COMPARE(history->state().currentPage(), 0);

        // An order's detail, its ticket, and back.
        QTRY_VERIFY(cards->count() > 0);
        int order = 0;
        // The list also holds items that are not orders, so the first OrderRecord is searched for;
        // with one other item ahead of it, order becomes 1. Reaching count() means there was none,
        // which the next check catches.
        while (order < cards->count() && !std::holds_alternative<OrderRecord>(cards->items().at(order)))
            ++order;
        QVERIFY(order < cards->count());
        const QString cardName = cardsForReaders->child(order)->text(QAccessible::Name);
        // Takes what follows the last '#': "Ana #1005" gives "1005". The title and the file name
        // are checked against it later.
        const QString number = cardName.mid(cardName.lastIndexOf(QLatin1Char('#')) + 1);
        const QRect first = cards->cardRect(order);
        // The arrows bring the card into view; a click opens it.
        cards->setFocus();
        cards->setCurrent(0);
        // Starting from card 0, one Down per step lands on the order: index 2 needs two presses.
        for (int i = 0; i < order; ++i)
            QTest::keyClick(cards, Qt::Key_Down);
        QCOMPARE(cards->currentIndex(), order);
        QTRY_VERIFY(cards->visibleRegion().boundingRect().contains(first.center()));
        QTest::mouseClick(cards, Qt::LeftButton, {}, QPoint(first.center().x(), first.bottom() - 4));
        QTRY_VERIFY(currentScreen<OrderDetailPage>(nav));
        auto *detail = currentScreen<OrderDetailPage>(nav);
        QVERIFY(detail->isWide());
        // The space and '#' are part of the match, so order 15 is not mistaken for 115.
        QVERIFY(detail->titleText().endsWith(QStringLiteral(" #") + number));
        QToolButton *print = detail->actionButtons().value(QStringLiteral("printTicket"));
        QVERIFY(print);
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_VERIFY(!openQuestions(&app).isEmpty());
        // The save dialog runs its own event loop: it is answered from a
        // timer inside that loop, with the name and folder it proposes.
        QString proposed;
        QTimer saver;
        saver.setInterval(20);
        // Must be running before Yes is clicked, because that click may not return until the save
        // dialog closes. Each tick looks for a visible file dialog, notes the proposed name and
        // only then presses Save. The lookups rely on child widgets of Qt's own dialog, which a
        // native one does not have.
        connect(&saver, &QTimer::timeout, this, [&proposed] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                proposed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
                dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            }
        });
        saver.start();
        QTest::mouseClick(openQuestions(&app).last()->yesButton(), Qt::LeftButton);
        const QString fileName = QStringLiteral("Order_") + number + QStringLiteral(".pdf");
        QFile saved(QDir::home().filePath(QStringLiteral("Documents/") + fileName));
        QTRY_VERIFY(saved.exists());
        saver.stop();
        QCOMPARE(proposed, fileName);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The PDF signature shows that a real document was written, and the empty job list below
        // that nothing was sent to the print service.
        QVERIFY(saved.readAll().startsWith("%PDF"));
        QVERIFY(jobs->jobs.isEmpty());
        QTest::keyClick(detail, Qt::Key_Escape);
        QTRY_COMPARE(nav->current(), history);

        // Back from the history leads to the dashboard.
        history->setFocus();
        QTest::keyClick(history, Qt::Key_Left, Qt::AltModifier);
        QTRY_VERIFY(currentScreen<DashboardPage>(nav));
    }

private:
    // Declared before m_history, which is built on it, so the history is destroyed first.
    FakeIdempiere m_fake;
    std::unique_ptr<FakeHistory> m_history;
};

QUENFOLD_TEST_MAIN(TestHistoryWalkthrough)
#include "tst_history_walkthrough.moc"
