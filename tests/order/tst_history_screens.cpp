#include "history_screen_test.h"

// The history's widgets against the fake server: cards, the print road with
// its fallbacks, the server away, the sync card and the detail's layout.
class TestHistoryScreens : public HistoryScreenTest
{
    Q_OBJECT

private slots:
    void init() { setUpScreens(); }
    void cleanup() { tearDownScreens(); }

    // ---- The print road ----

    void theTicketPrintsOrFallsBackToTheSaveDialog_data()
    {
        QTest::addColumn<bool>("hasPrinter");
        QTest::addColumn<bool>("printWorks");
        QTest::addColumn<bool>("rollFails");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QString>("sharedBytes"); // "" when nothing shared
        QTest::newRow("printed on the default printer") << true << true << false << 1 << "";
        QTest::newRow("no printer: the same bytes to the save dialog") << false << true << false << 0 << "ROLL";
        QTest::newRow("not printed is a failure too") << true << false << false << 1 << "ROLL";
        QTest::newRow("the roll layout failed: the page ticket") << true << true << true << 0 << "PAGE";
    }
    void theTicketPrintsOrFallsBackToTheSaveDialog()
    {
        QFETCH(bool, hasPrinter);
        QFETCH(bool, printWorks);
        QFETCH(bool, rollFails);
        QFETCH(int, jobs);
        QFETCH(QString, sharedBytes);
        if (!hasPrinter)
            printer->printers.clear();
        printer->printSucceeds = printWorks;
        auto road = printOrderTicket(window.get(), record(1, "CO"), stubLayouts(rollFails));
        answer(true);
        async::waitFor(std::move(road));
        QCOMPARE(printer->jobs.size(), jobs);
        if (jobs)
            QCOMPARE(printer->jobs.first().pdf, QByteArray("ROLL"));
        if (sharedBytes.isEmpty()) {
            QVERIFY(share->files.isEmpty());
        } else {
            QCOMPARE(share->files.size(), 1);
            QCOMPARE(share->files.first().bytes, sharedBytes.toUtf8());
            QCOMPARE(share->files.first().fileName, QStringLiteral("Order_FAC-1.pdf"));
        }
    }

    void answeringNoPrintsNothing()
    {
        auto road = printOrderTicket(window.get(), record(1, "CO"), stubLayouts());
        answer(false);
        QVERIFY(async::waitFor(std::move(road)) == PrintRoadEnd::Declined);
        QVERIFY(printer->jobs.isEmpty() && share->files.isEmpty());
    }

    void aBackOfficeTicketIsThePageFormUnderItsNumber()
    {
        POS::isPOSMode = false;
        printer->printers.clear();
        const qint64 id = addOrder("CO", true);
        Json order = record(id, "CO");
        auto road = printOrderTicket(window.get(), order);
        answer(true);
        QVERIFY(async::waitFor(std::move(road)) == PrintRoadEnd::Shared);
        QCOMPARE(share->files.first().fileName, QStringLiteral("Order_FAC-1.pdf"));
        QVERIFY(share->files.first().bytes.startsWith("%PDF"));
    }

    void aTicketJobReachesTheCupsQueue()
    {
        const QString out = qEnvironmentVariable("QUENFOLD_CUPS_OUT");
        if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || out.isEmpty())
            QSKIP("needs the private CUPS of the test run (CUPS_SERVER, QUENFOLD_CUPS_OUT)");
        PrintService::setInstance(std::make_unique<CupsPrintService>());
        printer = nullptr;
        const QStringList before = QDir(out).entryList(QDir::Files);
        const qint64 id = addOrder("CO", true);
        auto road = printOrderTicket(window.get(), record(id, "CO"));
        answer(true);
        QVERIFY(async::waitFor(std::move(road)) == PrintRoadEnd::Printed);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(out).entryList(QDir::Files).size() > before.size(), 30000);
        QVERIFY(share->files.isEmpty());
    }

    // ---- Cards ----

    void cardsShowTheFallbacksOfMissingMembers()
    {
        Json noLines = record(1, "XX");
        noLines.erase("GrandTotal");
        noLines["GrandTotal"] = "12.50";
        Json returned = record(2, "CO");
        returned["hasActiveReturn"] = true;
        Json returnOrder = returned;
        returnOrder["doctypetarget"]["subtype"] = "RM";
        InvoicePaymentReceipt receipt;
        receipt.allocationId = 4411;
        receipt.customerName = QStringLiteral("Luis");

        HistoryCardList list;
        list.resize(700, 800);
        list.setItems({noLines, returned, returnOrder, receipt}, true);
        QAccessibleInterface *cards = QAccessible::queryAccessibleInterface(&list);
        QCOMPARE(cards->childCount(), 4);
        QCOMPARE(list.amountTexts(0), (QStringList{"0.00", "12.50", "12.50"}));
        // The document type, then the unknown code as its own label.
        QCOMPARE(partNames(cards->child(0)), (QStringList{"Ana", "Más opciones", "Orden POS", "XX"}));
        QCOMPARE(partNames(cards->child(1)),
                 (QStringList{"Ana", "Más opciones", "Orden POS", "Completado", "Devolución generada"}));
        // No "Return generated" on a return.
        QCOMPARE(partNames(cards->child(2)), (QStringList{"Ana", "Más opciones", "Orden POS", "Completado"}));
        QCOMPARE(cards->child(0)->text(QAccessible::Name), QStringLiteral("Ana Orden POS #FAC-1"));
        QCOMPARE(cards->child(3)->text(QAccessible::Name), QStringLiteral("Luis Recibo #4411"));
        QCOMPARE(partNames(cards->child(3)), (QStringList{"Luis", "Imprimir", "Pagos a facturas", "Completado"}));
        QCOMPARE(cards->child(3)->child(1)->role(), QAccessible::Button);
        QCOMPARE(cards->child(0)->child(1)->role(), QAccessible::ButtonMenu);
    }

    // The ⋮ is the one mark on an order card's menu button: no menu arrow
    // under it (a faint second control).
    void theMenuButtonDrawsTheDotsAlone()
    {
        HistoryCardList list;
        list.resize(700, 400);
        list.setItems({record(1, "CO")}, true);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QRect button = list.cardLayout(0).button;
        int marks = 0;
        for (const DrawnBox &box : drawnBoxes(&list))
            if (box.kind == DrawnBox::Picture && button.intersects(box.box))
                ++marks;
        QCOMPARE(marks, 1);
    }

    // A card as narrow as a phone's window: the summary's amounts and the
    // pills go on more rows and the card grows to hold them; every piece
    // stays inside the card, none covers another and every text is whole.
    void aNarrowCardWrapsItsAmountsAndPills()
    {
        Json order = record(1, "WC");
        order["GrandTotal"] = 1234567.89;
        order["TotalLines"] = 1153801.77;
        order["hasActiveReturn"] = true;
        order["doctypetarget"]["name"] = "Orden de venta estándar";
        InvoicePaymentReceipt receipt;
        receipt.allocationId = 4411;
        receipt.customerName = QStringLiteral("Ferretería El Tornillo");
        receipt.date = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
        receipt.invoices = {{1, "F-1", 98765.43, 98765.43}};
        HistoryCardList list;
        list.setItems({order, receipt}, true);
        list.show();
        const WidgetTheme &t = WidgetTheme::current();
        QFont bold = list.font();
        bold.setBold(true);
        const QStringList labels{tx("subtotal") + ": ", tx("taxes") + ": ", tx("total") + ": "};

        const auto rows = [](const QList<QRect> &rects) {
            QSet<int> tops;
            for (const QRect &r : rects)
                tops.insert(r.top());
            return int(tops.size());
        };
        const auto apart = [](const QList<QRect> &rects) {
            for (int a = 0; a < rects.size(); ++a)
                for (int b = a + 1; b < rects.size(); ++b)
                    if (rects[a].intersects(rects[b]))
                        return false;
            return true;
        };
        int wideHeight = 0;
        for (int width : {700, 300, 240}) {
            list.resize(width, list.heightForWidth(width));
            for (int i = 0; i < 2; ++i) {
                const QString at = QStringLiteral("card %1 at %2").arg(i).arg(width);
                const QRect card = list.cardRect(i);
                QCOMPARE(card.width(), width);
                const HistoryCardList::CardLayout l = list.cardLayout(i);
                QList<QRect> entries;
                for (int a = 0; a < l.amountValues.size(); ++a) {
                    entries << (l.amountIcons[a] | l.amountLabels[a] | l.amountValues[a]);
                    const QString label = i == 0 ? labels[a] : tx("amountLabel") + " ";
                    const QString value = list.amountTexts(i)[a];
                    QVERIFY2(QFontMetrics(list.font()).elidedText(label, Qt::ElideRight, l.amountLabels[a].width())
                                 == label,
                             qPrintable(at + " " + label));
                    QVERIFY2(QFontMetrics(bold).elidedText(value, Qt::ElideRight, l.amountValues[a].width()) == value,
                             qPrintable(at + " " + value));
                    QVERIFY2(l.box.contains(entries.last()), qPrintable(at));
                }
                if (i == 1) {
                    const QString date = formatDateUI(receipt.date.toString(Qt::ISODateWithMs));
                    QVERIFY2(QFontMetrics(t.bodySmall).elidedText(date, Qt::ElideRight, l.date.width()) == date,
                             qPrintable(at));
                }
                QList<QRect> summary{l.boxIcon, l.boxTitle, l.calendar, l.date};
                QVERIFY2(apart(summary + entries), qPrintable(at));
                QVERIFY2(apart({l.avatar, l.title, l.button}) && apart(l.pills), qPrintable(at));
                for (const QRect &r : summary + l.pills + QList<QRect>{l.avatar, l.title, l.subtitle, l.button, l.box})
                    QVERIFY2(card.contains(r), qPrintable(at));
                for (const QRect &pill : l.pills)
                    QVERIFY2(pill.top() > l.divider && pill.top() > l.box.bottom(), qPrintable(at));
                const QStringList pills = list.pillTexts(i);
                for (int p = 0; p < pills.size(); ++p) {
                    const int natural = i == 0 && p == 0 ? DocTypeChip::widthFor(pills[p])
                                                         : HistoryPill::widthFor(pills[p], list.font());
                    QVERIFY2(l.pills[p].width() == natural, qPrintable(at + " " + pills[p]));
                }
                if (i > 0)
                    continue;
                if (width == 700) {
                    QCOMPARE(rows(l.amountValues), 1);
                    QCOMPARE(rows(l.pills), 1);
                    wideHeight = card.height();
                } else {
                    QVERIFY2(rows(l.amountValues) > 1 && rows(l.pills) > 1, qPrintable(at));
                    QVERIFY2(card.height() > wideHeight, qPrintable(at));
                }
            }
            // The second card follows the first, however tall it grew.
            QVERIFY(list.cardRect(1).top() > list.cardRect(0).bottom());
        }
    }

    // The keyboard walks the painted cards as it walked card widgets: Tab
    // stops on each card and its menu button, Enter opens the card, the
    // Menu key its menu; assistive tools follow the focus and press too.
    void theCardsWalkByKeyboardAndNameThemselves()
    {
        addOrder("CO", true);
        addOrder("DR", false);
        OrderListPage *page = pushHistory();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().isLoading() && !page->state().isSyncing() && orderCount(page) == 2,
                                 20000);
        HistoryCardList *list = page->cardList();
        int order = 0;
        while (!std::holds_alternative<OrderRecord>(list->items().at(order)))
            ++order;
        QAccessibleInterface *cards = QAccessible::queryAccessibleInterface(list);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        page->localFilterField()->editor()->setFocus();
        QTRY_VERIFY(page->localFilterField()->editor()->hasFocus());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(cards->focusChild(), cards->child(0));
        QVERIFY(cards->child(0)->state().focused);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(list->currentPart(), 1);
        QCOMPARE(cards->focusChild(), cards->child(0)->child(1));
        QVERIFY(cards->focusChild()->state().focused);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(list->currentPart(), -1);
        QTest::keyClick(list, Qt::Key_Backtab);
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->currentPart(), 1);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), 1);
        // Past the last card, Tab leaves the list for the pager.
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Tab);
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(!list->hasFocus());

        // The Menu key and Enter on the menu button open the card's menu.
        list->setFocus();
        list->setCurrent(order);
        QCOMPARE(cards->child(order)->child(1)->text(QAccessible::Name), QStringLiteral("Más opciones"));
        QTest::keyClick(list, Qt::Key_Menu);
        QTRY_VERIFY(list->openMenu() && list->openMenu()->isVisible());
        QVERIFY(!list->openMenu()->actions().isEmpty());
        list->openMenu()->close();
        QTRY_VERIFY(!list->openMenu());

        // Enter opens the order's detail; so does a screen reader's press.
        list->setFocus();
        list->setCurrent(order);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<OrderDetailPage *>(nav->current()));
        nav->pop();
        QTRY_COMPARE(nav->current(), page);
        cards->child(order)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(qobject_cast<OrderDetailPage *>(nav->current()));
        nav->pop();
    }

    // Many orders by keyboard: from the filter, Tab walks the cards and their
    // buttons, each in view, the list moving no more than a card; past the
    // last card the pager takes the keys, and Shift+Tab comes back to the
    // last card's button where it stands. The areas that scroll the list and
    // the chips are no stops: they would take the keys with no ring.
    void manyOrdersWalkByKeyboard()
    {
        for (int i = 0; i < 60; ++i)
            addOrder("CO", true);
        OrderListPage *page = pushHistory();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().isLoading() && !page->state().isSyncing() && orderCount(page) == 50,
                                 20000);
        HistoryCardList *list = page->cardList();
        QScrollArea *area = page->listScroll();
        // Laid out within the list's view, its scroll bar there.
        QTRY_VERIFY(list->mapTo(area->viewport(), QPoint(list->width(), 0)).x() <= area->viewport()->width());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget *filter = page->localFilterField()->editor();
        filter->setFocus();
        QTRY_VERIFY(filter->hasFocus());

        QPair<int, int> last(-1, 0);
        for (int at = 0; at < 14; ++at) {
            const QString wrong = steps::tabThroughCards(list, area);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("stop %1: ").arg(at) + wrong));
            const QPair<int, int> now(list->currentIndex(), list->currentPart());
            QVERIFY(now.first == last.first ? now.second > last.second : now == qMakePair(last.first + 1, -1));
            last = now;
        }
        QVERIFY(area->verticalScrollBar()->value() > 0);

        list->setCurrent(list->count() - 1);
        while (list->hasFocus())
            QTest::keyClick(list, Qt::Key_Tab);
        QWidget *pager = QApplication::focusWidget();
        QVERIFY(pager && area->widget()->isAncestorOf(pager));
        const QString wrong = steps::tabThroughCards(list, area, true);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY(list->currentIndex() == list->count() - 1 && list->currentPart() >= 0);

        // Round the page back to the filter: every stop is a control.
        for (int step = 0; step < 40 && QApplication::focusWidget() != filter; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            QVERIFY2(!qobject_cast<QScrollArea *>(focused), focused->metaObject()->className());
            if (focused == list)
                QTest::keyClick(list, Qt::Key_End);
        }
        QCOMPARE(QApplication::focusWidget(), filter);
    }

    // A click lands where the pointer stood when the card was pressed, also
    // on a card half below the list's edge, which comes into view only once
    // the click is over; a drag that starts on a card opens nothing. The
    // pointer's events go through the window, as the desktop sends them.
    void aClickOnAHalfShownCardOpensIt_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("click on the card") << "card";
        QTest::newRow("click on its menu button") << "menu";
        QTest::newRow("drag up from the card") << "drag";
        QTest::newRow("pull down from the first card") << "pull";
    }
    void aClickOnAHalfShownCardOpensIt()
    {
        QFETCH(QString, gesture);
        for (int i = 0; i < 8; ++i)
            addOrder("CO", true);
        OrderListPage *page = pushHistory();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().isLoading() && !page->state().isSyncing() && orderCount(page) == 8,
                                 20000);
        HistoryCardList *list = page->cardList();
        QWidget *viewport = page->listScroll()->viewport();
        QScrollBar *bar = page->listScroll()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        const auto inViewport = [&](int index) {
            return QRect(list->mapTo(viewport, list->cardRect(index).topLeft()), list->cardRect(index).size());
        };
        // The first card for the pull, an order card further down otherwise.
        QList<int> orderCards;
        for (int i = 0; i < list->count(); ++i)
            if (std::holds_alternative<OrderRecord>(list->items().at(i)))
                orderCards << i;
        const int index = gesture == "pull" ? 0 : orderCards.at(3);
        const QRect button = list->partRect(index, HistoryCardList::MenuPart).translated(-list->cardRect(index).topLeft());
        if (gesture != "pull") {
            // The card's header and its button above the edge, the rest below.
            const int wanted = viewport->height() - button.bottom() - 12;
            bar->setValue(bar->value() + inViewport(index).top() - wanted);
            QTRY_COMPARE(inViewport(index).top(), wanted);
            QVERIFY(inViewport(index).bottom() > viewport->height());
        }
        const QRect card = inViewport(index);
        // On its last row in view (its first for the pull): a press that
        // scrolled the card in would find its release below the card.
        const QPoint onCard(card.left() + 60, gesture == "pull" ? card.top() + 4 : viewport->height() - 3);
        const QPoint onButton = card.topLeft() + button.center();
        QWindow *handle = window->windowHandle();
        const auto inWindow = [&](QPoint p) { return viewport->mapTo(window.get(), p); };

        if (gesture == "card" || gesture == "menu") {
            QTest::mouseClick(handle, Qt::LeftButton, {}, inWindow(gesture == "card" ? onCard : onButton));
            if (gesture == "card")
                QTRY_VERIFY(qobject_cast<OrderDetailPage *>(nav->current()));
            else
                QTRY_VERIFY(list->openMenu() && list->openMenu()->isVisible());
            // Scrolled in whole, once clicked.
            QVERIFY(inViewport(index).bottom() < viewport->height());
            if (list->openMenu())
                list->openMenu()->close();
            return;
        }
        // By steps, as a hand drags (down from the first card pulls), then let go.
        QVERIFY(!QTest::currentTestFailed());
        const int step = gesture == "pull" ? 8 : -8;
        QTest::mousePress(handle, Qt::LeftButton, {}, inWindow(onCard));
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(handle, inWindow(onCard + QPoint(0, i * step)));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, inWindow(onCard + QPoint(0, 8 * step)));
        QTest::qWait(300);
        QCOMPARE(nav->current(), page);
        QVERIFY(!list->openMenu());
        QVERIFY(!window->findChild<OrderDetailPage *>());
    }

    // The list follows a drag of the pointer, by steps as a hand moves and
    // through the window as the desktop delivers it, from a card or from the
    // gap between two, as soon as the list has loaded: up, it scrolls by the
    // pointer's travel; down at its top, the pull hint shows and past 96 one
    // refresh runs. Neither opens a card.
    void aDragOnTheListFollowsThePointer_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("step");
        QTest::newRow("up from a card") << "card" << -8;
        QTest::newRow("up from between two cards") << "gap" << -8;
        QTest::newRow("down from the first card at the top") << "first" << 8;
        QTest::newRow("down from between the first two cards") << "gap" << 8;
    }
    void aDragOnTheListFollowsThePointer()
    {
        QFETCH(QString, from);
        QFETCH(int, step);
        for (int i = 0; i < 12; ++i)
            addOrder("CO", true);
        OrderListPage *page = pushHistory();
        HistoryCardList *list = page->cardList();
        QWidget *viewport = page->listScroll()->viewport();
        QScrollBar *bar = page->listScroll()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().isLoading() && orderCount(page) == 12 && bar->maximum() > 200, 20000);
        QCOMPARE(bar->value(), 0);
        const auto inViewport = [&](int index) {
            return QRect(list->mapTo(viewport, list->cardRect(index).topLeft()), list->cardRect(index).size());
        };
        QPoint at;
        if (from == "gap") {
            QVERIFY(inViewport(1).top() - inViewport(0).bottom() > 2);
            at = QPoint(inViewport(0).left() + 60, (inViewport(0).bottom() + inViewport(1).top()) / 2);
        } else {
            const QRect card = inViewport(from == "first" ? 0 : 1);
            at = QPoint(card.left() + 60, card.top() + 30);
        }
        QVERIFY(viewport->rect().contains(at));
        QWindow *handle = window->windowHandle();
        const auto inWindow = [&](QPoint p) { return viewport->mapTo(window.get(), p); };
        const int reads = historyReads();

        QTest::mousePress(handle, Qt::LeftButton, {}, inWindow(at));
        const int steps = step < 0 ? 20 : 25; // 160 up, 200 down
        bool hintShown = false;
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseMove(handle, inWindow(at + QPoint(0, i * step)));
            hintShown = hintShown || (page->pull().state() == PullState::Drag && page->pullArea()->hint()->isVisible());
        }
        if (step < 0) {
            const int travel = -steps * step;
            QVERIFY2(qAbs(bar->value() - travel) <= 8,
                     qPrintable(QStringLiteral("scrolled %1 for %2").arg(bar->value()).arg(travel)));
        } else {
            QVERIFY(hintShown);
            QVERIFY(page->pull().state() != PullState::Inactive && page->pull().state() != PullState::Drag);
            // A hand still down once the refresh is over arms nothing more.
            QTRY_VERIFY_WITH_TIMEOUT(page->pull().state() == PullState::Inactive && !page->state().isRefreshing(),
                                     20000);
            for (int i = 1; i <= 3; ++i)
                QTest::mouseMove(handle, inWindow(at + QPoint(0, (steps + i) * step)));
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, inWindow(at + QPoint(0, steps * step)));
        QTRY_VERIFY_WITH_TIMEOUT(page->pull().state() == PullState::Inactive && !page->state().isRefreshing()
                                     && !page->state().isSyncing(),
                                 20000);
        QCOMPARE(historyReads(), reads + (step > 0 ? 1 : 0));
        QCOMPARE(nav->current(), page);
        QVERIFY(!list->openMenu());
        QVERIFY(!window->findChild<OrderDetailPage *>());
    }

    // Wheel notches at the top of the list are one pull until the wheel
    // rests or the list leaves its top, as a drag is until it is let go: 100
    // notches 40 ms apart refresh once, though the refresh answers at once
    // and its area closes while the wheel still turns; after a rest, or once
    // the list went down and back, the next turn refreshes again. The
    // notches carry their own times, as the desktop stamps them.
    void aLongWheelPullRefreshesOnce()
    {
        for (int i = 0; i < 12; ++i)
            addOrder("CO", true);
        OrderListPage *page = pushHistory();
        QWidget *viewport = page->listScroll()->viewport();
        QScrollBar *bar = page->listScroll()->verticalScrollBar();
        const auto settled = [&] {
            return page->pull().state() == PullState::Inactive && !page->state().isRefreshing()
                && !page->state().isSyncing() && !page->state().isLoading();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled() && orderCount(page) == 12 && bar->maximum() > 200, 20000);
        QCOMPARE(bar->value(), 0);
        const int reads = historyReads();
        ulong at = 100000;
        const auto notches = [&](int count) {
            for (int i = 0; i < count; ++i) {
                at += 40;
                QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                wheel.setTimestamp(at);
                QApplication::sendEvent(viewport, &wheel);
                // The refresh answers and its area closes between the notches.
                if (page->pull().state() != PullState::Inactive && page->pull().state() != PullState::Drag)
                    QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
                else
                    QTest::qWait(5);
            }
        };

        notches(100);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        QCOMPARE(historyReads(), reads + 1);

        // The wheel rested: a new pull.
        at += PullController::kWheelRestMs + 50;
        notches(10);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        QCOMPARE(historyReads(), reads + 2);

        // The list left its top and came back: a new pull, however soon.
        bar->setValue(100);
        bar->setValue(0);
        notches(10);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        QCOMPARE(historyReads(), reads + 3);
    }

    // ---- The server away ----

    // Nothing read and the server stopped: the list says why, with no
    // "0 activities" and no pager, wholly in the interface's language.
    void theServerAwayShowsItsFailureInPlaceOfTheList_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("es") << "es"
                            << "No se pudo actualizar el historial. El servidor rechazó la conexión.";
        QTest::newRow("en") << "en"
                            << "The history could not be updated. The server refused the connection.";
    }
    void theServerAwayShowsItsFailureInPlaceOfTheList()
    {
        QFETCH(QString, language);
        QFETCH(QString, shown);
        Localization::instance().setLanguage(language);
        addOrder("CO", false);
        const QString address = fx.fake->baseUrl();
        fx.fake->server().stop();
        OrderListPage *page = pushHistory();
        QTRY_VERIFY(!page->state().isLoading());
        // The owner reads the cause in a few words; the request line with its
        // address and Qt's own wording is for the log.
        QTRY_COMPARE(page->emptyText(), shown);
        QVERIFY(page->emptyShown());
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("historyRange"))->isHidden());
        QVERIFY(page->pagination()->isHidden());
        QCOMPARE(page->cardList()->count(), 0);
        QCOMPARE(toasts(), QStringList{shown});
        QStringList logged;
        for (const auto &entry : CurrentLogMessage::log)
            if (entry.message.contains(QStringLiteral("/api/v1/models/C_Order")))
                logged << entry.message;
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(QStringLiteral("GET ") + address), qPrintable(logged.first()));
    }

    // The server back: the shown history reads its first page again by
    // itself, its failure said once; a hidden one asks nothing.
    void theHistoryComesBackWithTheServer()
    {
        addOrder("CO", false);
        const quint16 port = fx.fake->server().port();
        fx.fake->server().stop();
        OrderListPage *page = pushHistory();
        page->readRetry()->setInterval(std::chrono::milliseconds(100));
        QTRY_VERIFY(!page->state().loadFailure().isEmpty());
        QTest::qWait(500); // retries meanwhile, still failing
        QCOMPARE(toasts().size(), 1);

        page->hide();
        QTRY_VERIFY(!page->state().isLoading()); // a try on its way when hidden ends
        QVERIFY(fx.fake->server().start(port));
        fx.fake->server().clearRequests();
        QTest::qWait(500);
        QCOMPARE(fx.fake->server().countTo("GET", QStringLiteral("/api/v1/models/C_Order")), 0);

        page->show();
        QTRY_VERIFY(page->cardList()->count() > 0);
        QVERIFY(page->state().loadFailure().isEmpty());
        QVERIFY(!page->emptyShown());
        const int reads = fx.fake->server().countTo("GET", QStringLiteral("/api/v1/models/C_Order"));
        QTest::qWait(500);
        QCOMPARE(fx.fake->server().countTo("GET", QStringLiteral("/api/v1/models/C_Order")), reads);
    }

    // Another page starts at its top, wherever the last one was scrolled to.
    void anotherPageStartsAtItsTop()
    {
        for (int i = 0; i < 120; ++i)
            addOrder("CO", false);
        OrderListPage *page = pushHistory();
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().isLoading() && !page->state().isSyncing() && orderCount(page) == 50,
                                 20000);
        QScrollBar *bar = page->listScroll()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTest::mouseClick(page->pagination()->nextButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page->state().currentPage(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().isBusy() && !page->state().isSyncing(), 20000);
        QTest::qWait(50);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
    }

    // The history at a window's width, as a phone or a half screen shows it,
    // with orders and receipts and with the receipts alone ("Invoice
    // payments", whose range line is the long one): the list takes the space
    // under the filter, its first card starts at its top and every card lies
    // inside it, right border and date included.
    void theListFitsEveryWindowWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("dark");
        const int widths[] = {320, 420, 440, 450, 480, 700};
        for (int i = 0; i < 6; ++i)
            QTest::addRow("%d %s", widths[i], i % 2 ? "en dark" : "es light") << widths[i] << (i % 2 == 1);
    }
    void theListFitsEveryWindowWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, dark);
        Localization::instance().setLanguage(dark ? "en" : "es");
        const AppliedTheme theme(dark);
        window->resize(windowWidth, 700);
        nav->setGeometry(window->rect());
        HistorySource source;
        source.fetchOrders = [](HistorySearchCriteria, qint64) -> QCoro::Task<PagedResult<OrderRecord>> {
            PagedResult<OrderRecord> page;
            for (qint64 id = 1; id <= 4; ++id) {
                Json order = record(id, id == 2 ? "WC" : "CO");
                order["Created"] = QStringLiteral("2026-12-01T1%1:30:00Z").arg(id).toStdString();
                order["TotalLines"] = 1153.77;
                order["GrandTotal"] = 1234.53;
                order["bpartner"]["name"] = "Comercial La Esquina de Don Alberto";
                order["hasActiveReturn"] = id == 1;
                page.records.append(order);
            }
            page.rowCount = 4;
            co_return page;
        };
        source.fetchReceipts = [](HistorySearchCriteria, qint64) -> QCoro::Task<PagedResult<InvoicePaymentReceipt>> {
            PagedResult<InvoicePaymentReceipt> page;
            for (qint64 id = 41; id <= 43; ++id) {
                InvoicePaymentReceipt r;
                r.allocationId = id;
                r.documentNo = QStringLiteral("REC-%1").arg(id);
                r.customerName = QStringLiteral("Ferretería El Tornillo");
                r.date = QDateTime(QDate(2026, 12, 1), QTime(10, 55), Qt::UTC).addSecs(-id * 60);
                r.invoices = {{id, "F-1", 98765.43, 98765.43}};
                page.records.append(r);
            }
            page.rowCount = 120;
            co_return page;
        };
        source.fetchActiveReturns = [](QList<Json>) -> QCoro::Task<QSet<qint64>> { co_return QSet<qint64>{1}; };
        auto *page = new OrderListPage(source);
        nav->push(page);
        QTRY_VERIFY(!page->state().isLoading() && !page->state().isSyncing() && page->cardList()->count() == 7);

        const auto checkList = [&](const char *shown, int cards) {
            QTRY_COMPARE(page->cardList()->count(), cards);
            QTest::qWait(200);
            const QString at = QStringLiteral("%1, opened at %2").arg(QLatin1String(shown)).arg(windowWidth);
            QScrollArea *scroll = page->listScroll();
            QWidget *viewport = scroll->viewport();
            HistoryCardList *list = page->cardList();
            QCOMPARE(scroll->verticalScrollBar()->value(), 0);
            // The list area inside the window; the first card whole in it, at its top.
            const QRect area(viewport->mapTo(window.get(), QPoint(0, 0)), viewport->size());
            QVERIFY2(window->rect().contains(area), qPrintable(at));
            const QRect first(list->mapTo(viewport, list->cardRect(0).topLeft()), list->cardRect(0).size());
            QVERIFY2(first.top() >= 0 && first.top() <= page->pullArea()->height() + 8, qPrintable(at));
            QVERIFY2(first.bottom() < viewport->height(), qPrintable(at));
            for (int i = 0; i < cards; ++i) {
                const QRect card(list->mapTo(viewport, list->cardRect(i).topLeft()), list->cardRect(i).size());
                QVERIFY2(card.left() >= 0 && card.right() < viewport->width(),
                         qPrintable(at + QStringLiteral(" card %1").arg(i)));
            }
        };
        const auto chip = [page](const QString &text) -> QPushButton * {
            for (QPushButton *button : page->chipButtons())
                if (button->text() == text)
                    return button;
            return nullptr;
        };
        checkList("orders and receipts", 7);
        QVERIFY(!QTest::currentTestFailed() && chip(tx("invoicePayments")));
        chip(tx("invoicePayments"))->click();
        checkList("receipts", 3);
        // Narrowed while shown, as a window is dragged narrower.
        QVERIFY(!QTest::currentTestFailed() && chip(tx("all")));
        chip(tx("all"))->click();
        window->resize(320, 700);
        nav->setGeometry(window->rect());
        checkList("orders and receipts, narrowed to 320", 7);
    }

    // ---- Sync card, pull and drawer ----

    void thePullAreaFollowsTheDistance()
    {
        PullMetrics half = pullMetrics(48);
        QCOMPARE(half.progress, 0.5);
        QCOMPARE(half.opacity, 1.0);
        QCOMPARE(half.scale, 1.0);
        PullMetrics little = pullMetrics(23.04);
        QCOMPARE(little.opacity, 0.5);
        QCOMPARE(little.scale, 0.95);
        PullController pull;
        QVERIFY(!pull.pullTo(95));
        QVERIFY(pull.state() == PullState::Drag);
        QVERIFY(pull.pullTo(96));
        QVERIFY(pull.state() == PullState::Armed);
        QVERIFY(!pull.pullTo(200)); // armed once
        QCOMPARE(pull.height(), 64.0);
        QCOMPARE(HistorySearchDrawer::widthFor(200), 320);
        QCOMPARE(HistorySearchDrawer::widthFor(1000), 460);
    }

    void theHintAndTheCardSwitchWithAFadeAndAScale()
    {
        auto *area = new PullArea(window.get());
        area->show();
        PullController pull;
        pull.pullTo(40);
        area->follow(pull);
        QTRY_COMPARE(area->hintPresence(), 1.0);
        pull.pullTo(96); // armed: the card comes, the hint goes
        area->follow(pull);
        QTest::qWait(60);
        QVERIFY2(area->cardPresence() > 0 && area->cardPresence() < 1,
                 qPrintable(QString::number(area->cardPresence())));
        QVERIFY(area->hint()->isVisible());
        QTRY_COMPARE(area->cardPresence(), 1.0);
        QCOMPARE(area->hintPresence(), 0.0);
        QTRY_VERIFY(area->hint()->isHidden());
        delete area;
    }

    // The pull area's content is drawn scaled as one piece, never cut: the
    // ring keeps its share of the hint at every pulled distance, growing
    // with the pull, and the hint stays inside the area; the sync card's orb
    // likewise when the area is narrower than the card.
    void thePullContentIsScaledWholeAtEveryDistance()
    {
        // Still orb and plain text; the hint and the card switch at once.
        MotionPreference::instance().setReducedMotion(true);
        auto *area = new PullArea(window.get());
        area->resize(400, 0);
        area->show();
        PullController pull;
        // The ring and its track: what is not the background left of the label.
        const auto ringOf = [](QWidget *hint) {
            const QImage shot = hint->grab().toImage();
            const QColor background = shot.pixelColor(shot.width() - 1, 0);
            QRect found;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width() * 3 / 10; ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                            + std::abs(c.blue() - background.blue())
                        > 30)
                        found |= QRect(x, y, 1, 1);
                }
            return found;
        };
        // A round piece drawn whole stays round and keeps its share of the width.
        const auto share = [](const QRect &part, QWidget *whole) { return part.width() / double(whole->width()); };
        const auto round = [](const QRect &part) { return std::abs(part.width() - part.height()) <= 2; };

        pull.pullTo(90);
        area->follow(pull);
        PullToSyncHint *hint = area->hint();
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->contentScale(), 1.0);
        const double fullShare = share(ringOf(hint), hint);
        int lastRing = 0;
        for (double distance : {12.0, 23.04, 36.0, 48.0, 90.0}) {
            pull.pullTo(distance);
            area->follow(pull);
            const QRect ring = ringOf(hint);
            const QString at = QStringLiteral("%1: ring %2x%3 in %4x%5")
                                   .arg(distance)
                                   .arg(ring.width())
                                   .arg(ring.height())
                                   .arg(hint->width())
                                   .arg(hint->height());
            QVERIFY2(area->rect().contains(hint->geometry()), qPrintable(at));
            QVERIFY2(round(ring), qPrintable(at));
            QVERIFY2(std::abs(share(ring, hint) - fullShare) < 0.05, qPrintable(at));
            QVERIFY2(ring.width() >= lastRing, qPrintable(at));
            lastRing = ring.width();
        }

        // Armed: the card, whole in a wide area and scaled down in a narrow one.
        const auto orbOf = [](QWidget *card) {
            const QImage shot = card->grab().toImage();
            QRect found;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    if (c.blue() - c.red() > 40)
                        found |= QRect(x, y, 1, 1);
                }
            return found;
        };
        pull.pullTo(96);
        area->follow(pull);
        HistorySyncCard *card = area->card();
        QVERIFY(card->isVisible());
        QCOMPARE(card->contentScale(), 1.0);
        const QRect wholeOrb = orbOf(card);
        QVERIFY(round(wholeOrb));
        const double orbShare = share(wholeOrb, card);
        area->resize(card->sizeHint().width() * 2 / 3, area->height());
        QVERIFY(card->contentScale() < 0.7);
        QVERIFY(area->rect().contains(card->geometry()));
        const QRect orb = orbOf(card);
        const QString at = QStringLiteral("orb %1x%2 in %3x%4").arg(orb.width()).arg(orb.height()).arg(card->width()).arg(card->height());
        QVERIFY2(round(orb) && orb.width() < wholeOrb.width(), qPrintable(at));
        QVERIFY2(std::abs(share(orb, card) - orbShare) < 0.05, qPrintable(at));
        delete area;
        MotionPreference::instance().setReducedMotion(false);
    }

    void reducedMotionHoldsTheCardStill()
    {
        MotionPreference::instance().setReducedMotion(true);
        HistorySyncCard card(window.get());
        card.show();
        QCOMPARE(card.t(), HistorySyncCard::kStillT);
        QVERIFY(!card.animating() && !card.sweeping());
        MotionPreference::instance().setReducedMotion(false);
        QVERIFY(card.animating());
        card.hide();
        QVERIFY(!card.animating());
    }

    // The search drawer over a pinned filter whose organisation has a long
    // name, at its narrowest and widest, in both themes and languages: every
    // control lies inside the drawer, none over another, no button's text is
    // cut, the lists show their arrows and the long name ends with "…".
    void theDrawerHoldsItsControlsWithAPinnedFilter_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("es light, narrowest") << "es" << false << 320;
        QTest::newRow("en dark, narrowest") << "en" << true << 320;
        QTest::newRow("es dark, widest") << "es" << true << 900;
        QTest::newRow("en light, widest") << "en" << false << 900;
    }
    void theDrawerHoldsItsControlsWithAPinnedFilter()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(int, windowWidth);
        Localization::instance().setLanguage(language);
        const AppliedTheme theme(dark);
        UserData::organizations
            = {Json{{"id", DemoShop::kOrgId}, {"name", "Distribuidora Internacional de Productos del Istmo, S.A."}}};
        const Json pinned{{"customerText", "Ana"},
                          {"documentText", ""},
                          {"docStatus", "CO"},
                          {"onlyMyMovements", true},
                          {"organizationId", DemoShop::kOrgId}};
        Preferences::instance().setString(OrderListState::pinnedFiltersKey(), QString::fromStdString(pinned.dump()));
        window->resize(windowWidth, 700);
        nav->setGeometry(window->rect());
        OrderListPage *page = pushHistory();
        QTRY_VERIFY(page->state().hasPinnedFilters());
        // The drawer opens on the applied filter: the pinned one once a page is shown.
        QTRY_VERIFY_WITH_TIMEOUT(page->state().appliedCriteria().organizationId().has_value(), 20000);
        page->openSearchDrawer();
        HistorySearchDrawer *drawer = page->drawer();
        QTRY_VERIFY(drawer->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(drawer->pinButton()->text(), tx("updatePinnedFilters"));
        QVERIFY(drawer->resetButton()->isEnabled());
        QCOMPARE(drawer->width(), std::min(HistorySearchDrawer::widthFor(windowWidth), page->width()));
        QCOMPARE(drawer->geometry().right(), page->rect().right());

        QWidget *scrolled = drawer->findChild<QScrollArea *>()->viewport();
        const QList<QWidget *> middle{drawer->customerField(),   drawer->documentField(),  drawer->statusBox(),
                                      drawer->organizationBox(), drawer->onlyMineSwitch(), drawer->pinButton(),
                                      drawer->resetButton()};
        const QList<QWidget *> fixed{drawer->closeButton(), drawer->clearButton(), drawer->cancelButton(),
                                     drawer->searchButton()};
        QList<QRect> placed;
        for (QWidget *control : middle + fixed) {
            const QByteArray name
                = QByteArray(control->metaObject()->className()) + ' ' + control->objectName().toUtf8();
            QVERIFY2(control->isVisible(), name);
            const QRect inDrawer(control->mapTo(drawer, QPoint(0, 0)), control->size());
            QVERIFY2(drawer->rect().contains(inDrawer), name);
            if (middle.contains(control)) {
                const QRect inView(control->mapTo(scrolled, QPoint(0, 0)), control->size());
                QVERIFY2(inView.left() >= 0 && inView.right() < scrolled->width(), name);
            }
            for (const QRect &other : std::as_const(placed))
                QVERIFY2(!other.intersects(inDrawer), name);
            placed << inDrawer;
            if (auto *button = qobject_cast<QPushButton *>(control))
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }

        // Both lists show their arrow, in the theme's text colour; the long
        // name ends with "…" after its last whole word that fits.
        for (ChoiceBox *box : {drawer->statusBox(), drawer->organizationBox()}) {
            const QImage shot = box->grab().toImage();
            const QRect arrow = box->arrowRect();
            QVERIFY(box->rect().contains(arrow) && !arrow.intersects(box->textRect()));
            const QColor ink = WidgetTheme::current().bodyText;
            int inked = 0;
            for (int y = arrow.top(); y <= arrow.bottom(); ++y)
                for (int x = arrow.left(); x <= arrow.right(); ++x) {
                    const QColor c = shot.pixelColor(QPointF(x, y).toPoint() * shot.devicePixelRatio());
                    inked += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green())
                                 + std::abs(c.blue() - ink.blue())
                             < 60;
                }
            QVERIFY2(inked >= 20, qPrintable(box->objectName() + QStringLiteral(" %1").arg(inked)));
        }
        ChoiceBox *organization = drawer->organizationBox();
        const QString name = organization->currentText();
        const QString shown = organization->shownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() > 10, qPrintable(shown));
        const QString kept = shown.chopped(1);
        QVERIFY2(name.startsWith(kept) && !name.at(kept.size()).isLetterOrNumber(), qPrintable(shown));
        QVERIFY(organization->fontMetrics().horizontalAdvance(shown) <= organization->textRect().width());
        QCOMPARE(organization->toolTip(), name);
        QCOMPARE(drawer->statusBox()->shownText(), drawer->statusBox()->currentText());
    }

    // ---- Detail ----

    // In progress and prepared wait with the sand run down, waiting for
    // completion with the sand still up: two hourglasses, on the history's
    // card and on the order's detail. Their orange pills read on their own
    // tint in both themes (in the light theme they read at 1.67 to 1.87 before).
    // Each status's pill, as a person sees it on the history's card and on
    // the order detail's white card, in each theme: its icon (the hourglasses
    // show where the sand is) and its text at 4.5 or more on its own tint.
    // Before, on light cards: draft 2.32, completed 2.37, closed 3.62, voided
    // 3.01, the oranges 1.67-1.87, approved 2.63, rejected 2.65; an unknown
    // status on the detail in the dark theme took the dark theme's light
    // primary.
    void statusPillsReadWithTheirIcons_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            QTest::addRow("DR %s", theme) << "DR" << "statusDraft" << "edit" << dark;
            QTest::addRow("CO %s", theme) << "CO" << "statusCompleted" << "check_circle" << dark;
            QTest::addRow("CL %s", theme) << "CL" << "statusClosed" << "lock" << dark;
            QTest::addRow("VO %s", theme) << "VO" << "statusVoided" << "cancel" << dark;
            QTest::addRow("IP %s", theme) << "IP" << "statusInProgress" << "hourglass_bottom" << dark;
            QTest::addRow("PR %s", theme) << "PR" << "statusPrepared" << "hourglass_bottom" << dark;
            QTest::addRow("WC %s", theme) << "WC" << "statusWaitingCompletion" << "hourglass_top" << dark;
            QTest::addRow("AP %s", theme) << "AP" << "statusApproved" << "thumb_up" << dark;
            QTest::addRow("RJ %s", theme) << "RJ" << "statusRejected" << "thumb_down" << dark;
            QTest::addRow("unknown %s", theme) << "XX" << "XX" << "flag" << dark;
        }
    }
    void statusPillsReadWithTheirIcons()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(bool, dark);
        const AppliedTheme theme(dark);
        const QImage top = icons::pixmap("hourglass_top", Qt::black, 24).toImage();
        const QImage bottom = icons::pixmap("hourglass_bottom", Qt::black, 24).toImage();
        QVERIFY(!top.isNull() && !bottom.isNull() && top != bottom);

        // The card as the history's list paints it.
        auto *list = new HistoryCardList(window.get());
        list->setItems({record(0, status)}, true);
        list->setGeometry(0, 0, 600, 300);
        list->show();
        QCoreApplication::processEvents();
        const int onCard = list->pillTexts(0).indexOf(tx(label));
        QVERIFY(onCard >= 0);
        const QRect pillBox = list->cardLayout(0).pills.at(onCard);
        const QImage card = window->grab(QRect(list->mapTo(window.get(), pillBox.topLeft()), pillBox.size())).toImage();
        const double cardContrast = measuredContrast(card);
        QVERIFY2(cardContrast >= 4.5, qPrintable(QString::number(cardContrast)));
        delete list;

        auto *detail = new OrderDetailPage(record(0, status));
        nav->push(detail);
        QStringList shown;
        HistoryPill *statusPill = nullptr;
        for (HistoryPill *pill : detail->findChildren<HistoryPill *>()) {
            shown << pill->iconName();
            if (pill->text() == tx(label))
                statusPill = pill;
        }
        QVERIFY2(shown.contains(icon), qPrintable(shown.join(' ')));
        QVERIFY(!shown.contains(icon == "hourglass_top" ? "hourglass_bottom" : "hourglass_top"));
        QVERIFY(statusPill);
        QTRY_VERIFY(statusPill->isVisible());
        // Measured once drawn: on a busy machine the detail may still be
        // sliding in.
        double detailContrast = 0;
        QTRY_VERIFY2((detailContrast = measuredContrast(statusPill)) >= 4.5, qPrintable(QString::number(detailContrast)));
    }

    // The document type's chip on the history's card and on the detail's
    // white card, in each theme. Before: "Orden POS" at about 1.9 on light
    // cards, and on the detail in the dark theme the lightened colour on
    // white; a name's computed colour as low as 1.75 (yellow, light) and 3.4
    // (blue, dark).
    void docTypeChipsRead_data()
    {
        QTest::addColumn<QString>("docType");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            for (const char *name : {"Orden POS", "Proposal", "Prepay Order", "Standard Order", "Pedido Web",
                                     "Orden de Trabajo"})
                QTest::addRow("%s %s", name, theme) << QString::fromLatin1(name) << dark;
        }
    }
    void docTypeChipsRead()
    {
        QFETCH(QString, docType);
        QFETCH(bool, dark);
        const AppliedTheme theme(dark);
        Json order = record(0, "CO");
        order["doctypetarget"]["name"] = docType.toStdString();

        auto *list = new HistoryCardList(window.get());
        list->setItems({order}, true);
        list->setGeometry(0, 0, 600, 300);
        list->show();
        QCoreApplication::processEvents();
        QCOMPARE(list->pillTexts(0).value(0), docType);
        const QRect chipBox = list->cardLayout(0).pills.at(0);
        const QImage card = window->grab(QRect(list->mapTo(window.get(), chipBox.topLeft()), chipBox.size())).toImage();
        const double cardContrast = measuredContrast(card);
        QVERIFY2(cardContrast >= 4.5, qPrintable(QString::number(cardContrast)));
        delete list;

        auto *detail = new OrderDetailPage(order);
        nav->push(detail);
        auto *chip = detail->findChild<DocTypeChip *>();
        QVERIFY(chip);
        QCOMPARE(chip->shownName(), docType);
        QTRY_VERIFY(chip->isVisible());
        // Measured once drawn: on a busy machine the detail may still be
        // sliding in.
        double detailContrast = 0;
        QTRY_VERIFY2((detailContrast = measuredContrast(chip)) >= 4.5, qPrintable(QString::number(detailContrast)));
    }

    void theDetailSwitchesLayoutAtSixHundred()
    {
        for (int width : {600, 599}) {
            window->resize(width, 700);
            auto *detail = new OrderDetailPage(record(0, "CO", Json::array({Json{{"id", 5}}})));
            nav->push(detail);
            QTRY_COMPARE(detail->isWide(), width == 600);
            QCOMPARE(detail->actionMenuButton() == nullptr, width == 600);
            if (width == 600)
                QCOMPARE(detail->actionButtons().keys(),
                         (QStringList{"convert", "duplicate", "printTicket", "refund", "share"}));
            nav->pop();
        }
    }

    // A sale of the demo's day, through the history as the demo shows it:
    // its card and its detail name the customer and carry the lines that
    // make its totals; its invoice, authorised, asks for no resend.
    void aSaleOfTheDemoDayShowsItsCustomerLinesAndAuthorisedInvoice()
    {
        installFakeElectronicInvoices(*fx.fake, true);
        seedDemoOrdersOfToday(*fx.fake, *history);
        Json last; // the day's last sale, first on the list
        for (const Json &o : fx.fake->records("C_Order"))
            if (o.value("DocumentNo", Json()) == "DEMO-5011")
                last = o;
        QVERIFY(last.is_object());
        const qint64 id = last["id"].get<qint64>();
        const QString customer = QString::fromStdString(
            fx.fake->record("C_BPartner", json::refId(last, "C_BPartner_ID").value_or(0)).value("Name", std::string()));
        QVERIFY(!customer.isEmpty());
        double net = 0;
        for (const Json &line : fx.fake->records("C_OrderLine"))
            if (json::refId(line, "C_Order_ID") == id)
                net += line["LineNetAmt"].get<double>();
        const double grand = last["GrandTotal"].get<double>();
        QCOMPARE(net, last["TotalLines"].get<double>());
        const auto amount = [](double v) { return QString::number(v, 'f', 2); };

        OrderListPage *page = pushHistory();
        QTRY_VERIFY(orderCount(page) > 0);
        HistoryCardList *list = page->cardList();
        int card = 0;
        for (; card < list->items().size(); ++card) {
            const auto *order = std::get_if<OrderRecord>(&list->items().at(card));
            if (order && order->value("id", Json()) == Json(id))
                break;
        }
        QVERIFY(card < list->items().size());
        QVERIFY(QAccessible::queryAccessibleInterface(list)->child(card)->text(QAccessible::Name).startsWith(customer));
        QCOMPARE(list->amountTexts(card), (QStringList{amount(net), amount(grand - net), amount(grand)}));

        OrderDetailPage *detail = openDetail(page, id);
        QVERIFY(detail);
        bool named = false;
        for (const QLabel *label : detail->findChildren<QLabel *>())
            named = named || label->text() == customer;
        QVERIFY(named);
        QCOMPARE(detail->findChild<QLabel *>("grossTotal")->text(), "$" + amount(net));
        QCOMPARE(detail->findChild<QLabel *>("finalTotal")->text(), "$" + amount(grand));
        QTRY_VERIFY(detail->qrView());
        QVERIFY(!detail->retryButton());
        QVERIFY(!detail->feMessageLabel());
    }

    void theElectronicInvoiceBlockAndItsResend()
    {
        const qint64 id = addOrder("CO", true);
        auto *detail = new OrderDetailPage(record(id, "CO"));
        nav->push(detail);
        detail->setElectronicInvoiceInfo(Json{{"url", "https://fe.example/q?x=1"}, {"responseCode", "200"}});
        QVERIFY(detail->qrView());
        QVERIFY(!detail->retryButton());
        detail->setElectronicInvoiceInfo(Json{{"url", ""}, {"responseCode", "500"}});
        QVERIFY(!detail->electronicInvoiceBlock());
        detail->setElectronicInvoiceInfo(Json{
            {"url", "https://fe.example/q"}, {"responseCode", "500"}, {"responseMessage", ""}, {"cInvoiceID", 77}});
        QVERIFY(detail->retryButton());
        QCOMPARE(detail->feMessageLabel()->text(), QString());
        QPointer<OrderDetailPage> alive(detail);
        detail->retryButton()->click();
        answer(true);
        // Resent: a green bar at the bottom and the screen closes with true.
        QTRY_VERIFY(!alive);
        BottomMessageBar *bar = BottomMessageBar::current(window.get());
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Factura sincronizada"));
        QCOMPARE(bar->background(), QColor(0x2E7D32));
    }
};

QUENFOLD_TEST_MAIN(TestHistoryScreens)
#include "tst_history_screens.moc"
