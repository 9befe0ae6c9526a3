// The diagnostic console: the value rules in both modes, the cache sizes
// with their emptying, and the log with its level colours.
#include "support/session_routes.h"
#include "support/test_environment.h"

#include "API/base.h"
#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "shared/widgets/custom_footer.h"
#include "shared/widgets/page_frame.h"
#include "views/Home/settings/console_values.h"
#include "views/Home/settings/debug_page.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>
#include <stdexcept>

// Each test fills the static session values, the log or the fake caches first and then builds its
// page with makePage(). init() puts all of them back, so no test sees what another one left.
class TestDebugPage : public QObject
{
    Q_OBJECT

    // A cache that counts its calls; its size is whatever `bytes` holds.
    struct FakeCache
    {
        // The default of 2048 reads as "2.0 KB" on the page; no value stands for an unknown size
        // and reads as "No aplica".
        std::optional<qint64> bytes = 2048;
        // Tells how often the page asked for the size: once when it opens, and once more after a
        // successful emptying.
        int sizeCalls = 0;
        int clears = 0;
        bool failClear = false;
        // Both functions hold a pointer to this object, so it must stay at its address as long as
        // a page may call them. init() keeps to that by assigning fresh values into the same
        // members.
        ConsoleCacheOps ops()
        {
            return {[this]() -> QCoro::Task<std::optional<qint64>> {
                        ++sizeCalls;
                        // Keeps the size pending for a while, so that tests can see "Calculando…"
                        // before the figure. The size is read after the delay, so a change made
                        // meanwhile is reported.
                        co_await async::delay(std::chrono::milliseconds(2000));
                        co_return bytes;
                    },
                    [this]() -> QCoro::Task<> {
                        // Thrown before anything is counted, so a failed emptying leaves both
                        // `clears` and `bytes` as they were.
                        if (failClear)
                            throw std::runtime_error("box locked");
                        ++clears;
                        bytes = 0;
                        co_return;
                    }};
        }
    };
    FakeCache products, orders, customers;
    // Titles of the questions in the order they were asked.
    QList<QString> asked;
    // Looked up when the question comes, so one page can be answered "no" first and "yes" later.
    bool answer = true;

    // The handler answers in place of a dialog and refers to this test object, which outlives the
    // page.
    std::unique_ptr<DebugPage> makePage()
    {
        auto page = std::make_unique<DebugPage>();
        page->setQuestionHandler([this](QWidget *, YesNoQuestion q) -> QCoro::Task<bool> {
            asked << q.title;
            co_return answer;
        });
        return page;
    }

    // The values are picked so that each display rule has a case: a blank name, a missing id, a
    // name with an id, and a fallback to another source.
    void signedIn(bool posMode)
    {
        POS::isPOSMode = posMode;
        POS::cPosID = 1000001;
        POS::isModifyPrice = true;
        POS::defaultCustomerID = 55;
        // Blanks count as no name, so the row shows the id 55 instead.
        POS::defaultCustomerName = QStringLiteral("  ");
        POS::priceListID = 7;
        POS::priceListVersionID = 8;
        // Without a warehouse of the terminal, the page takes the one from the token, 41.
        POS::warehouseID.reset();
        Token::warehouseId = 41;
        POS::paymentTermID = 9;
        POS::bankAccountID = 10;
        // With the id missing the row shows the name alone, while the refund type below has both
        // and shows "Devolución (#12)".
        POS::docTypeID.reset();
        POS::docTypeName = QStringLiteral("Ticket POS");
        POS::refundDocTypeID = 12;
        POS::refundDocTypeName = QStringLiteral("Devolución");
        POS::discountChargeID = 13;
        POS::discountTaxID = 14;
        POS::discountTaxRate = 7;
        POS::multiplePayments = true;
        EndPoints::baseURL = QStringLiteral("https://erp.example:8443");
        UserData::id = 100;
        // The word "null" as text is treated like a missing name and shown as "No aplica".
        UserData::name = QStringLiteral("null");
        UserData::email.reset();
        POS::printerName = QStringLiteral("Tienda");
    }

private slots:
    void initTestCase()
    {
        // The 4-second message must stay long enough to be read (0.4 s).
        Clock::setTimeScale(0.1);
        Localization::instance().setLanguage(QStringLiteral("es"));
    }

    void init()
    {
        resetSessionState();
        CurrentLogMessage::log.clear();
        products = FakeCache{};
        orders = FakeCache{};
        customers = FakeCache{};
        // The order is products, orders, customers. The page under test takes its caches from
        // here, so this has to be set before makePage().
        ConsoleCaches::current() = {products.ops(), orders.ops(), customers.ops()};
        asked.clear();
        answer = true;
    }

    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        // 1536 / 1024 = 1.5. KB are written with one decimal, MB and GB with two.
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // The unit is chosen before rounding: 1048575 is below a full MB, so it stays in KB, and
        // 1023.999 rounds to 1024.0. The same happens just under a GB.
        QTest::newRow("just under a MB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.00 MB";
        QTest::newRow("just under a GB") << qint64(1073741823) << "1024.00 MB";
        QTest::newRow("1 GB") << qint64(1073741824) << "1.00 GB";
    }
    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The :: is needed because this slot has the same name and hides the free function.
        QCOMPARE(::formatBytes(bytes), text);
    }

    void valuesInBothModes_data()
    {
        QTest::addColumn<bool>("posMode");
        QTest::newRow("point of sale") << true;
        QTest::newRow("back office") << false;
    }
    void valuesInBothModes()
    {
        QFETCH(bool, posMode);
        signedIn(posMode);
        auto page = makePage();
        const QString na = QStringLiteral("No aplica");
        // Gives the expected text for rows that apply only to a point of sale: the value there,
        // "No aplica" in the back office. Rows compared without it read the same in both modes.
        auto pos = [&](const QString &value) { return posMode ? value : na; };
        QCOMPARE(page->modeTitle(),
                 posMode ? QStringLiteral("Modo Punto de venta") : QStringLiteral("Modo Fuerza de venta"));
        QCOMPARE(page->valueOf("Producción"), QStringLiteral("Deshabilitado"));
        QCOMPARE(page->valueOf("Instancia"), QStringLiteral("https://erp.example:8443"));
        QCOMPARE(page->valueOf("Terminal PDV ID"), pos("1000001"));
        QCOMPARE(page->valueOf("Modificar precios"), pos("Habilitado"));
        QCOMPARE(page->valueOf("Tercero predeterminado"), pos("55")); // blank name: the id
        QCOMPARE(page->valueOf("Precio de lista"), QStringLiteral("7"));
        QCOMPARE(page->valueOf("Versión de lista de precios"), QStringLiteral("8"));
        QCOMPARE(page->valueOf("Almacén"), QStringLiteral("41"));
        QCOMPARE(page->valueOf("Término de pago"), QStringLiteral("9"));
        QCOMPARE(page->valueOf("Cuenta bancaria"), pos("10"));
        QCOMPARE(page->valueOf("Tipo de documento de venta"), QStringLiteral("Ticket POS")); // name, no id
        QCOMPARE(page->valueOf("Tipo de documento de devolución"), pos("Devolución (#12)"));
        QCOMPARE(page->valueOf("Cargo de descuento"), pos("13"));
        QCOMPARE(page->valueOf("Impuesto de descuento"), pos("7 (#14)"));
        QCOMPARE(page->valueOf("Múltiples pagos"), pos("Habilitado"));
        QCOMPARE(page->valueOf("Nombre"), na); // "null"
        QCOMPARE(page->valueOf("Correo electrónico"), na);
        QCOMPARE(page->valueOf("hasFEConfig"), QStringLiteral("false"));
        QCOMPARE(page->valueOf("Nombre del encabezado"), QStringLiteral("Tienda"));
    }

    void noSecretIsShown()
    {
        // Point of sale mode, so that the terminal's rows are filled in and not just "No aplica".
        signedIn(true);
        // All three values carry the word "secret", so a single search over the labels finds any
        // of them, even if only their last part were shown.
        Token::authorization = QStringLiteral("Bearer ACCESSTOKEN-secret");
        POS::yappyApiKey = QStringLiteral("YAPPYKEY-secret");
        POS::yappySecretKey = QStringLiteral("YAPPYSECRET-secret");
        auto page = makePage();
        for (QLabel *label : page->findChildren<QLabel *>())
            QVERIFY2(!label->text().contains("secret"), qPrintable(label->text()));
    }

    // The shared footer closes the console under its scrolling content.
    void theFooterClosesTheScreen()
    {
        Base::appVersion = QStringLiteral("2.4.0+17");
        auto page = makePage();
        page->resize(900, 700);
        page->show();
        // Positions and sizes are final only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *footer = page->findChild<CustomFooter *>();
        QVERIFY(footer && footer->isVisible());
        QCOMPARE(footer->text(), CustomFooter::footerLine(QStringLiteral("2.4.0+17")));
        // The whole line must fit into the footer's inner width, or part of it would be cut.
        QVERIFY(QFontMetrics(footer->font()).horizontalAdvance(footer->text()) <= footer->contentsRect().width());
        // Brought into the page's coordinates, as the footer may sit inside other widgets.
        const QRect place(footer->mapTo(page.get(), QPoint(0, 0)), footer->size());
        // QRect::bottom() is the last row inside the rectangle: for a page 700 high that is 699.
        QCOMPARE(place.bottom(), page->height() - 1);
        QScrollArea *body = page->findChild<PageFrame *>()->scrollArea();
        QVERIFY(body->isVisible());
        // The scroll area has to end at or above the footer's top edge, so the content scrolls
        // above it and not beneath.
        QVERIFY(body->mapTo(page.get(), QPoint(0, body->height())).y() <= place.top());
    }

    void cacheSizesAndEmptying()
    {
        // Set before the page is built, because it starts reading the sizes when it opens.
        orders.bytes = 1536;
        customers.bytes.reset();
        auto page = makePage();
        QCOMPARE(page->cacheSizeText(DebugPage::Cache::Orders), QStringLiteral("Calculando…"));
        QTRY_COMPARE(page->cacheSizeText(DebugPage::Cache::Orders), QStringLiteral("1.5 KB"));
        // Products and Customers are not waited for: all the readings have the same delay, so
        // these two must be done by the time Orders is.
        QCOMPARE(page->cacheSizeText(DebugPage::Cache::Products), QStringLiteral("2.0 KB"));
        QCOMPARE(page->cacheSizeText(DebugPage::Cache::Customers), QStringLiteral("No aplica"));

        // "no" changes nothing and shows nothing.
        answer = false;
        page->clearCacheButton(DebugPage::Cache::Orders)->click();
        QTRY_COMPARE(asked, QList<QString>{"¿Eliminar el caché de órdenes?"});
        // Time for a wrongly started emptying to show itself before the counts are checked.
        QTest::qWait(10);
        QCOMPARE(orders.clears, 0);
        QCOMPARE(page->snackText(), QString());

        answer = true;
        page->clearCacheButton(DebugPage::Cache::Orders)->click();
        QTRY_COMPARE(orders.clears, 1);
        QTRY_COMPARE(page->snackText(), QStringLiteral("El caché de órdenes fue eliminado."));
        // After the emptying the old figure is dropped at once and the size is read again, which
        // gives "0 B" when the delay is over.
        QCOMPARE(page->cacheSizeText(DebugPage::Cache::Orders), QStringLiteral("Calculando…"));
        QTRY_COMPARE(page->cacheSizeText(DebugPage::Cache::Orders), QStringLiteral("0 B"));
        // One reading on opening and one after the emptying; the question answered with "no"
        // caused none.
        QCOMPARE(orders.sizeCalls, 2);
        QCOMPARE(products.clears, 0);
        // The message goes after its 4 seconds.
        QTRY_COMPARE(page->snackText(), QString());
    }

    void failedEmptyingReachesTheUncaughtHandler()
    {
        QStringList reported;
        // The handler is shared by the whole program, so it is kept here and put back below.
        const auto previous = async::unhandledErrorHandler();
        // Refers to the local list, so it must not stay installed after this test ends.
        async::setUnhandledErrorHandler([&](std::exception_ptr e, const QString &) { reported << async::describe(e); });
        products.failClear = true;
        ConsoleCaches::current().products = products.ops();
        auto page = makePage();
        QTRY_COMPARE(page->cacheSizeText(DebugPage::Cache::Products), QStringLiteral("2.0 KB"));
        page->clearCacheButton(DebugPage::Cache::Products)->click();
        QTRY_COMPARE(reported.size(), 1);
        QVERIFY(reported.first().contains("box locked"));
        async::setUnhandledErrorHandler(previous);
        // No success message appears after the failure, and the next line shows that the size is
        // not read again either.
        QCOMPARE(page->snackText(), QString());
        QCOMPARE(products.sizeCalls, 1);
        // The page stays usable.
        answer = true;
        // Another cache is emptied on the same page, which shows that the error did not leave it
        // blocked.
        page->clearCacheButton(DebugPage::Cache::Customers)->click();
        QTRY_COMPARE(customers.clears, 1);
    }

    void levelColours()
    {
        QCOMPARE(DebugPage::levelColor("ERROR"), QColor(0xFF, 0x52, 0x52));
        QCOMPARE(DebugPage::levelColor("WARNING"), QColor(0xFF, 0xAB, 0x40));
        // Lower case on purpose: the level is matched without regard to case.
        QCOMPARE(DebugPage::levelColor("info"), QColor(0x69, 0xF0, 0xAE));
        QColor faded(Qt::white);
        // Made with the same call and value because the colours are compared exactly, alpha
        // included. DEBUG has no colour of its own and gets this faded white.
        faded.setAlphaF(0.7);
        QCOMPARE(DebugPage::levelColor("DEBUG"), faded);
    }

    void listsTheLogInOrderAndClearsIt()
    {
        // The second message holds markup that must appear as typed, and the last entry has
        // neither time nor level.
        CurrentLogMessage::log
            = {LogEntry{"2024-05-01T10:00:00.000", "INFO", "a", "first"},
               LogEntry{"2024-05-01T10:00:01.000", "ERROR", "b", "<b>not markup</b>"},
               LogEntry{"2024-05-01T10:00:02.000", "WARNING", "c", "third"}, LogEntry{"", "", "d", "no level"}};
        auto page = makePage();
        const QStringList lines = page->view()->toPlainText().split('\n');
        // Levels are padded to five characters, so "INFO " lines up with "ERROR", while the longer
        // "WARNING" is not cut. A missing level reads as INFO and a missing time leaves "[]".
        QCOMPARE(
            lines,
            (QStringList{"[2024-05-01T10:00:00.000] INFO : first", "[2024-05-01T10:00:01.000] ERROR: <b>not markup</b>",
                         "[2024-05-01T10:00:02.000] WARNING: third", "[] INFO : no level"}));
        QCOMPARE(lines[1], DebugPage::lineText(CurrentLogMessage::log[1]));
        const QTextBlock third = page->view()->document()->findBlockByNumber(2);
        QTextCursor cursor(third);
        // The prefix is 26 characters long: 23 for the time, two brackets and a blank. The extra 1
        // is needed because charFormat() describes the character before the cursor, here the "W"
        // of WARNING.
        cursor.setPosition(third.position() + QString("[2024-05-01T10:00:02.000] ").size() + 1);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(0xFF, 0xAB, 0x40));
        // Either sign of a fixed-width font will do, since the installed fonts differ between
        // machines.
        QVERIFY(page->view()->font().family().contains("Courier")
                || page->view()->font().styleHint() == QFont::Monospace);

        QVERIFY(page->clearButton()->isEnabled());
        // One click has to empty both the shared log and the text on the page.
        page->clearButton()->click();
        QVERIFY(CurrentLogMessage::log.isEmpty());
        QVERIFY(page->view()->toPlainText().isEmpty());
    }
};

// The class with Q_OBJECT stands in a .cpp file, so the .moc file included after it supplies the
// meta-object code by which Qt Test finds the slots.
QUENFOLD_TEST_MAIN(TestDebugPage)
#include "tst_debug_page.moc"
