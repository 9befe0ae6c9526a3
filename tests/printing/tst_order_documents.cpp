// The order tickets (roll and A4) and the gift receipt, read back as a
// reader and a scanner see them.
#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/pos.h"
#include "API/token.h"
#include "order/order_fixture.h"
#include "platform/async.h"
#include "platform/pdf/pdf_document.h"
#include "platform/server_clock.h"
#include "printing/pdf_inspect.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "support/fake_electronic_invoices.h"
#include "support/json_metatype.h"
#include "support/test_ca.h"
#include "support/test_environment.h"
#include "views/Home/order/sale/order_service.h"
#include "views/Home/order/tickets/my_order_print_generator.h"

#include <QScopeGuard>
#include <QtTest>
#include <ctime>

namespace {

// Builds an order line in the server's shape. The rate is a percentage, so 7 means 7 %, and the
// net amount is given apart from price and quantity so that a test can set it freely.
Json line(const char *product, double qty, double price, double net, double rate, const char *description = nullptr)
{
    Json l{{"M_Product_ID", {{"id", 1}, {"identifier", product}}},
           // The server sends whole quantities as integers.
           {"QtyOrdered", qty == std::trunc(qty) ? Json(qint64(qty)) : Json(qty)},
           {"PriceActual", price},
           {"LineNetAmt", net},
           {"C_Tax_ID", {{"Name", "ITBMS"}, {"Rate", rate}}}};
    // Without a description the key is left out altogether, as opposed to being present and empty.
    if (description)
        l["Description"] = description;
    return l;
}

// An order as the server reads it back; its net and grand total are the
// server's own figures, not sums of the given lines.
Json order(Json lines, double totalLines = 10.00, double grandTotal = 10.70)
{
    // The second payment has no tender type on purpose: tickets must list it under "Otro", or
    // "Other" in English. The defaults fit one line of 10.00 at 7 %: 10.00 + 0.70 = 10.70.
    return Json{
        {"id", 501},
        {"DocumentNo", "000123"},
        {"DateOrdered", "2024-03-05T14:07:00Z"},
        {"GrandTotal", grandTotal},
        {"TotalLines", totalLines},
        {"doctypetarget", {{"id", 5}, {"name", "Orden POS"}, {"FE_tipoDocumento", "Factura"}}},
        {"SalesRep_ID", {{"id", 9}, {"name", "Ana Cajera"}}},
        {"bpartner", {{"name", "Juan Pérez"}, {"taxID", "8-123-456"}}},
        {"C_OrderLine", std::move(lines)},
        {"payments",
         Json::array({{{"C_POSTenderType_ID", {{"identifier", "Efectivo"}}}, {"PayAmt", 10.70}}, {{"PayAmt", 1}}})}};
}

// The electronic invoice data that the ticket builders take as their second argument. Passing it
// directly lets most tests run without a server; std::nullopt stands for an order without an
// electronic invoice.
const Json feInfo = Json{{"responseCode", "00"},      {"cufe", "FE0120000000123"},
                         {"protocolo", "2024000123"}, {"url", "https://fe.example.test/consulta?cufe=FE0120000000123"},
                         {"cInvoiceID", 77},          {"invoice", Json::object()}};

// The labels are filled by position, so their order must follow the fields of GiftInvoiceLabels.
GiftInvoiceLabels giftLabels()
{
    return {"Factura de regalo", "Orden Nro.", "Fecha",    "Atendido por", "Identificación",
            "Cliente",           "Dirección",  "Teléfono", "Producto",     "Cant"};
}

// Turns line breaks and runs of blanks into single blanks. Texts that the layout wraps or spreads
// over columns can then be searched as one phrase, written with single blanks.
QString squashed(QString text) { return text.simplified(); }

} // namespace

// Builds each document as PDF, then reads its text, page sizes, fonts and barcodes back. Most
// tests call the builders with a hand-made order; two go through the fake server, one to create a
// real order and one to look up its electronic invoice. The builders also read global settings for
// the shop, the language and the electronic invoice issuer, which init() sets again before each
// test.
class TestOrderDocuments : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so a test may change the
    // language, the logo or the log without affecting the next one.
    void init()
    {
        Localization::instance().setLanguage(QStringLiteral("es"));
        hasFEConfig = true;
        feLegalName = QStringLiteral("PAC Uno S.A.");
        fePACTaxID = QStringLiteral("155-1");
        feResolution = QStringLiteral("201-1");
        feResolutionDate = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        POS::printerName = QStringLiteral("Minisúper La Esquina");
        POS::printerTaxId = QStringLiteral("155-2");
        POS::printerDv = QStringLiteral("07");
        // A question mark and the blanks on the next line stand for shop data nobody filled in;
        // the tickets must treat both as missing.
        POS::printerAddress = QStringLiteral("?");
        POS::printerPhone = QStringLiteral("   ");
        POS::printerHeader1 = QStringLiteral("Cabecera uno");
        POS::printerFooter1 = QStringLiteral("Gracias por su compra");
        // Bytes that no image reader accepts. Tests that are not about the logo reset it to keep
        // the failed decoding out of their way.
        POS::printerLogo = QByteArray("not an image");
        CurrentLogMessage::log.clear();
    }

    void rollTicketInEnglishWithFE()
    {
        Localization::instance().setLanguage(QStringLiteral("en"));
        // One line of 1.5 × 5.00 = 7.50 at rate 0, so net and total are equal and the tax is
        // printed as 0.00 rather than left out.
        const QByteArray pdf
            = buildPOSTicket(order(Json::array({line("1001_Coca Cola", 1.5, 5, 7.5, 0)}), 7.50, 7.50), feInfo);
        const QString text = squashed(pdfinspect::text(pdf));
        // The auxiliary title in Spanish and in English; labels in English.
        QVERIFY(text.contains("Comprobante Auxiliar de Factura Electrónica"));
        QVERIFY(text.contains("Electronic Invoice Auxiliary Receipt"));
        QVERIFY(text.contains("Number: 000123"));
        QVERIFY(text.contains("Customer: Juan Pérez"));
        QVERIFY(text.contains("RUC: 155-2"));
        QVERIFY(text.contains("DV: 07"));
        QVERIFY(text.contains("ITBMS: B/.0.00"));
        QVERIFY(text.contains("Coca Cola"));
        // A fractional quantity is printed with two decimals; a whole one, as in
        // rollTicketAmounts, without any.
        QVERIFY(text.contains("B/.5.00 x 1.50"));
        QVERIFY(text.contains("- Other: B/.1.00"));
        QVERIFY(text.contains("Authorization protocol: 2024000123"));
        QVERIFY(text.contains("FE0120000000123"));
        QVERIFY(text.contains("/Consultas/FacturasPorCUFE"));
        // The legend appears in Spanish as well, although the ticket's language is English.
        QVERIFY(text.contains("Documento validado por PAC Uno S.A."));
        QVERIFY(text.contains("Document validated by PAC Uno S.A."));
        QVERIFY(text.contains("Cabecera uno"));
        QVERIFY(text.contains("Gracias por su compra"));
        // "?" and blanks are not printed; the undecodable logo is left out and logged.
        QVERIFY(!text.contains(" ? "));
        QVERIFY(!text.contains("Phone: "));
        // The missing logo must leave a trace: the ticket still prints, and an entry that mentions
        // the logo tells why there is none.
        bool logged = false;
        for (const auto &entry : CurrentLogMessage::log)
            logged = logged || entry.message.contains("logo");
        QVERIFY(logged);

        const auto info = pdfinspect::info(pdf);
        QCOMPARE(info.pages, 1);
        QVERIFY(qAbs(info.pageSize.width() - pdf::rollWidth) <= 0.5);

        // Reads the codes from the finished page as a scanner would. This proves they are large
        // and sharp enough to decode, which a text search can't show.
        const QStringList codes = pdfinspect::barcodes(pdf);
        QVERIFY2(codes.contains("CODE-128:000123"), qPrintable(codes.join(", ")));
        QVERIFY2(codes.contains("QR-Code:https://fe.example.test/consulta?cufe=FE0120000000123"),
                 qPrintable(codes.join(", ")));

        const QString fonts = pdfinspect::fonts(pdf);
        QVERIFY2(fonts.contains("NimbusSans-Regular") && fonts.contains("NimbusSans-Bold"), qPrintable(fonts));
        // The first two rows are the table's headings, so the fonts start at index 2. Blank rows,
        // such as the one left after the last line break, are skipped.
        for (const QString &row : fonts.split('\n').mid(2, -1))
            if (!row.trimmed().isEmpty())
                QVERIFY2(row.contains(" yes "), qPrintable(row));
    }

    void rollTicketAmounts()
    {
        POS::printerLogo.reset();
        // Agua is 2 × 5.00 = 10.00 with 0.70 tax and the discount takes off 2.50 untaxed: net
        // 7.50, tax 0.70, total 8.20. The discount keeps its minus on the ticket.
        Json o = order(Json::array({line("Agua", 2, 5, 10, 7, "Agua"), line("Descuento", 1, -2.5, -2.5, 0, "Promo")}),
                       7.50, 8.20);
        // Without a partner the ticket names the cash customer, CONTADO, and does not fail.
        o.erase("bpartner");
        const QString text = squashed(pdfinspect::text(buildPOSTicket(o, std::nullopt)));
        QVERIFY(text.contains("B/.10.70"));
        QVERIFY(text.contains("B/.-2.50"));
        QVERIFY(text.contains("B/.5.00 x 2"));
        QVERIFY(text.contains("Cliente: CONTADO"));
        QVERIFY(text.contains("- Otro: B/.1.00"));
        QVERIFY(text.contains("Promo"));
        // A description equal to the name is not repeated.
        QCOMPARE(text.count("Agua"), 1);
        // Counts lines, not units: the quantities 2 and 1 would add up to 3.
        QVERIFY(text.contains("Cant. Items: 2"));
        QVERIFY(text.contains("Neto sin ITBMS: B/.7.50"));
        QVERIFY(text.contains("ITBMS: B/.0.70"));
        QVERIFY(text.contains("Total: B/.8.20"));
        // No FE: no auxiliary title, no FE block, no legend.
        QVERIFY(!text.contains("FACTURA ELECTRÓNICA"));
        QVERIFY(!text.contains("Documento validado"));

        // No lines and no net of the server's: no item block, zero net and
        // tax, the order's own total.
        Json noLines = order(Json::array());
        // With no net to subtract, the tax must not become 10.70 - 0 = 10.70. It stays at zero
        // while the total is still the order's.
        noLines.erase("TotalLines");
        const QString empty = squashed(pdfinspect::text(buildPOSTicket(noLines, std::nullopt)));
        QVERIFY(!empty.contains("Cant. Items"));
        QVERIFY(empty.contains("Neto sin ITBMS: B/.0.00"));
        QVERIFY(empty.contains("ITBMS: B/.0.00"));
        QVERIFY(empty.contains("Total: B/.10.70"));
    }

    // A sale made at 23:25 in Panama: the tickets print when the order was
    // created, read in the server's time convention; the order date alone
    // (it has no time of day) when the server gives no creation time.
    void ticketTime_data()
    {
        QTest::addColumn<QString>("serverStamp"); // how the server wrote a fresh record at 22:10:07 GMT
        QTest::addColumn<QString>("created");
        QTest::addColumn<QString>("printed");
        // The stamp is two seconds from the true time, so Z means UTC here. 04:25 on the 15th less
        // the five hours of Panama is 23:25 on the 14th.
        QTest::newRow("UTC server") << "2026-12-14T22:10:05Z"
                                    << "2026-12-15T04:25:00Z"
                                    << "14/12/2026 11:25 PM";
        // The stamp is five hours behind the true time in spite of its Z, so this server writes
        // Panama time. 23:25 is already local; taking off five hours again would print 06:25 PM.
        QTest::newRow("local-time server") << "2026-12-14T17:10:05Z"
                                           << "2026-12-14T23:25:00Z"
                                           << "14/12/2026 11:25 PM";
        // With no stamp to learn from, Z is taken at its word as UTC.
        QTest::newRow("not learned yet") << ""
                                         << "2026-12-15T04:25:00Z"
                                         << "14/12/2026 11:25 PM";
        // The order date has no time of day, so nothing but the date is printed; a 12:00 AM would
        // be invented.
        QTest::newRow("no creation time") << ""
                                          << ""
                                          << "14/12/2026";
    }
    void ticketTime()
    {
        QFETCH(QString, serverStamp);
        QFETCH(QString, created);
        QFETCH(QString, printed);
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/Panama");
        tzset();
        // Runs on each way out, including the early return of a failed check, so neither the zone
        // nor what the clock learned reaches later tests. The old zone is captured by value, since
        // the variable itself is overwritten above.
        auto restore = qScopeGuard([zone] {
            qputenv("TZ", zone);
            tzset();
            ServerClock::reset();
        });
        // The convention is kept in static state. Without this reset a row could pass on what
        // something before it taught the clock.
        ServerClock::reset();
        HttpResponse answer;
        answer.headers.append({QByteArray("Date"), QByteArray("Mon, 14 Dec 2026 22:10:07 GMT")});
        // Teaches the convention from one write: the Date header gives the true time and the stamp
        // gives what the server wrote for it. An empty stamp teaches nothing, which is the "not
        // learned yet" case.
        ServerClock::learnFromWrite(QUrl(QStringLiteral("https://erp.example")), answer, serverStamp);

        POS::printerLogo.reset();
        Json o = order(Json::array({line("Agua", 1, 10, 10, 7)}));
        // Replaces the fixture's date, which carries a time, by a bare date like the one in the
        // last row.
        o["DateOrdered"] = "2026-12-14";
        if (!created.isEmpty())
            o["Created"] = created.toStdString();
        // The whole date text, and no time after a date alone.
        const QRegularExpression date("Fecha: " + QRegularExpression::escape(printed) + "(?! \\d)");
        // Both ticket forms are checked with the same pattern, so they can't drift apart in how
        // they show the time.
        const QString roll = squashed(pdfinspect::text(buildPOSTicket(o, std::nullopt)));
        QVERIFY2(date.match(roll).hasMatch(), qPrintable(roll));
        const QString page = squashed(pdfinspect::text(buildOrderTicket(o, std::nullopt)));
        QVERIFY2(date.match(page).hasMatch(), qPrintable(page));
    }

    void rollGrowsWithContent()
    {
        // A roll page is as long as its content. A second line must add more than 5 points, or it
        // would be cut off or printed over the first.
        Json lines = Json::array({line("Uno", 1, 1, 1, 7)});
        const double one = pdfinspect::info(buildPOSTicket(order(lines), std::nullopt)).pageSize.height();
        lines.push_back(line("Dos", 1, 1, 1, 7));
        const double two = pdfinspect::info(buildPOSTicket(order(lines), std::nullopt)).pageSize.height();
        QVERIFY2(two > one + 5, qPrintable(QString("%1 -> %2").arg(one).arg(two)));
    }

    void pageTicket()
    {
        // Three lines with different tax treatment: 7 % with a description, 10 % with a half cent
        // to round, and an untaxed discount. The order keeps its default totals, which do not
        // match these lines.
        const QByteArray pdf
            = buildOrderTicket(order(Json::array({line("1001_Agua", 2, 5, 10, 7, "Botella"),
                                                  line("Mani", 1, 0.35, 0.35, 10), line("Desc", 1, -2.5, -2.5, 0)})),
                               feInfo);
        const QString text = squashed(pdfinspect::text(pdf));
        // The page puts the quantity before the price, the reverse of the roll's "B/.5.00 x 2".
        QVERIFY2(text.contains("2 x B/.5.00"), qPrintable(text));
        QVERIFY(text.contains("7%"));
        QVERIFY(text.contains("B/.10.00"));
        QVERIFY(text.contains("B/.10.70"));
        // 0.35 + 0.035, half up to the cent.
        QVERIFY(text.contains("B/.0.39"));
        // The sign stands before the currency here, while the roll prints B/.-2.50 for the same
        // amount.
        QVERIFY(text.contains("-B/.2.50"));
        QVERIFY(text.contains("Orden POS"));
        // Shows where the figure comes from: the lines add up to 10.00 + 0.35 - 2.50 = 7.85, but
        // the ticket must print the order's TotalLines.
        QVERIFY(text.contains("Total Bruto: B/.10.00"));
        // The shop's header line belongs to the roll only; the footer is printed on both forms.
        QVERIFY(!text.contains("Cabecera uno"));
        QVERIFY(text.contains("Gracias por su compra"));
        const auto info = pdfinspect::info(pdf);
        // A4 in points: 210 mm × 72 / 25.4 = 595.276 and 297 mm gives 841.89.
        QVERIFY(qAbs(info.pageSize.width() - 595.276) <= 0.5 && qAbs(info.pageSize.height() - 841.89) <= 0.5);
        const QStringList codes = pdfinspect::barcodes(pdf);
        QVERIFY2(codes.contains("CODE-128:000123"), qPrintable(codes.join(", ")));
        QVERIFY2(codes.contains("QR-Code:https://fe.example.test/consulta?cufe=FE0120000000123"),
                 qPrintable(codes.join(", ")));

        // The roll form adds the line's tax charged on its own, 0.035 as 0.04.
        const QString rollText = squashed(
            pdfinspect::text(buildPOSTicket(order(Json::array({line("Mani", 1, 0.35, 0.35, 10)})), std::nullopt)));
        QVERIFY(rollText.contains("B/.0.39"));
    }

    // A sale whose tax lands on a half cent, made through the order service
    // against the fake server and read back as the sale prints it: both
    // ticket forms print the server's net, tax and total to the cent.
    void ticketTotalsAreTheServersOrder_data()
    {
        QTest::addColumn<QList<Json>>("items"); // {"price", "quantity", "tax"}
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("total");
        // One unit for each item, so a product scanned four times is four lines, not one line of
        // quantity 4. The tax is a name here and becomes an id only once the fixture exists.
        const auto item = [](double price, const char *tax) {
            return Json{{"price", price}, {"quantity", 1}, {"tax", tax}};
        };
        // 1.45 × 10 % = 0.145, a half cent that goes up to 0.15, hence 1.60.
        QTest::newRow("1.45 at 10 %") << QList<Json>{item(1.45, "ITBMS 10%")} << "1.45"
                                      << "0.15"
                                      << "1.60";
        QTest::newRow("1.15 at 10 %") << QList<Json>{item(1.15, "ITBMS 10%")} << "1.15"
                                      << "0.12"
                                      << "1.27";
        const Json scan = item(0.38, "ITBMS 7%");
        // The tax is taken on the sum: 1.52 × 7 % = 0.1064 gives 0.11. Rounding each line, 0.0266
        // to 0.03, would give 0.12.
        QTest::newRow("four scans of 0.38 at 7 %") << QList<Json>{scan, scan, scan, scan} << "1.52"
                                                   << "0.11"
                                                   << "1.63";
        // Each rate is rounded on its own: 0.035 becomes 0.04 twice, which gives 0.08. Rounding
        // once at the end would give 0.07. The exempt item adds to the net only.
        QTest::newRow("two rates, a half cent each")
            << QList<Json>{item(0.35, "ITBMS 10%"), item(0.50, "ITBMS 7%"), item(2.00, "Exento")} << "2.85"
            << "0.08"
            << "2.93";
    }
    void ticketTotalsAreTheServersOrder()
    {
        QFETCH(QList<Json>, items);
        QFETCH(QString, net);
        QFETCH(QString, tax);
        QFETCH(QString, total);
        OrderFixture fx;
        fx.setUp(1, 1);
        // Replaces the history writer with one that finishes at once and stores nothing, so the
        // sale leaves no history behind. Passing nullptr in the guard below puts the usual one
        // back.
        setOrderHistoryWriterForTests([](const Json &) -> QCoro::Task<> { co_return; });
        auto restore = qScopeGuard([&fx] {
            setOrderHistoryWriterForTests(nullptr);
            fx.tearDown();
        });
        SalesOrderInput sale;
        sale.customerId = DemoShop::kCashCustomerId;
        sale.docAction = QStringLiteral("CO");
        sale.doctypeId = fx.docTypeId("Orden POS");
        sale.salesRepId = DemoShop::kCashierUserId;
        // The product does not matter, because price and tax are given for each line; any product
        // the fixture knows will do.
        for (const Json &i : items)
            sale.productLines.append(Json{{"M_Product_ID", fx.anyProduct()},
                                          {"Quantity", i["quantity"]},
                                          {"Price", i["price"]},
                                          {"C_Tax_ID", fx.taxId(QString::fromStdString(i["tax"].get<std::string>()))}});
        const ActionResult made = async::waitFor(postInvoice(nullptr, sale));
        QCOMPARE(made["success"], Json(true));
        // Reads the order back instead of reusing the input, so the tickets get the record in the
        // shape and with the totals the server gives it.
        const std::optional<OrderRecord> record = async::waitFor(fetchOrderById(nullptr, made["Record_ID"].get<qint64>()));
        QVERIFY(record);
        // The server's own figures are the expected ones.
        QCOMPARE(QString::number((*record)["TotalLines"].get<double>(), 'f', 2), net);
        QCOMPARE(QString::number((*record)["GrandTotal"].get<double>(), 'f', 2), total);

        POS::printerLogo.reset();
        const QString roll = squashed(pdfinspect::text(buildPOSTicket(*record, std::nullopt)));
        // The labels are part of the searched text, because the same amount may stand elsewhere on
        // the ticket, for instance as a line total.
        QVERIFY2(roll.contains("Neto sin ITBMS: B/." + net), qPrintable(roll));
        QVERIFY2(roll.contains("ITBMS: B/." + tax), qPrintable(roll));
        QVERIFY2(roll.contains("Total: B/." + total), qPrintable(roll));
        const QString page = squashed(pdfinspect::text(buildOrderTicket(*record, std::nullopt)));
        QVERIFY2(page.contains("Total Bruto: B/." + net), qPrintable(page));
        QVERIFY2(page.contains("Grand Total: B/." + total), qPrintable(page));
    }

    void pageTicketRepeatsHeading()
    {
        Json lines = Json::array();
        // Enough equal lines to fill at least three pages, so there is a middle page as well as a
        // first and a last one.
        for (int i = 0; i < 80; ++i)
            lines.push_back(line("Producto largo", 1, 1, 1, 7));
        const QByteArray pdf = buildOrderTicket(order(lines), std::nullopt);
        const auto info = pdfinspect::info(pdf);
        QVERIFY(info.pages >= 3);
        for (int page = 1; page <= info.pages; ++page) {
            const QString text = pdfinspect::pageText(pdf, page);
            // Only pages with product lines need the table heading; a last page holding nothing
            // but totals may go without.
            if (text.contains("Producto largo"))
                QVERIFY2(text.contains("Cant x Precio"), qPrintable(QString("page %1").arg(page)));
        }
    }

    void giftReceipt()
    {
        // Zeros are placeholders for the quantities replaced below. The six names are distinct
        // words without digits, which quantityOf() relies on.
        Json lines = Json::array({line("Alfa", 2, 5, 10, 7), line("Beta", 2.0, 5, 10, 7), line("Gama", 0, 1, 1, 7),
                                  line("Delta", 0.25, 1, 1, 7), line("Eco", 0, 1, 1, 7), line("Foxtrot", 0, 1, 1, 7)});
        // Quantities in forms other than a number: text that reads as 2, text that does not read
        // and gives 0, and a missing QtyOrdered, where QtyEntered takes its place.
        lines[2]["QtyOrdered"] = "2";
        lines[4]["QtyOrdered"] = "x";
        lines[5].erase("QtyOrdered");
        lines[5]["QtyEntered"] = 3;
        for (bool roll : {true, false}) {
            const QByteArray pdf = _generateGiftInvoice(order(lines), roll, giftLabels());
            const QString text = pdfinspect::text(pdf);
            // A gift receipt must not reveal prices, so the currency mark may not appear anywhere
            // on it.
            QVERIFY(!text.contains("B/."));
            // Finds the name as a whole word and takes the first run of digits, points or minus
            // signs after it. This works as long as the quantity follows the name and nothing
            // numeric stands between them.
            auto quantityOf = [&](const QString &name) {
                // The quantity is the next number after the product's name.
                const qsizetype at = text.indexOf(QRegularExpression("\\b" + name + "\\b"));
                const auto m = QRegularExpression("([-\\d.]+)").match(text, at + 1);
                return m.captured(1);
            };
            QCOMPARE(quantityOf("Alfa"), QString("2"));
            QCOMPARE(quantityOf("Beta"), QString("2"));
            QCOMPARE(quantityOf("Gama"), QString("2"));
            // A fraction keeps its decimals, while whole quantities are printed without any.
            QCOMPARE(quantityOf("Delta"), QString("0.25"));
            QCOMPARE(quantityOf("Eco"), QString("0"));
            QCOMPARE(quantityOf("Foxtrot"), QString("3"));
            QVERIFY(text.contains("Factura de regalo"));
            QVERIFY(pdfinspect::barcodes(pdf).contains("CODE-128:000123"));
        }
        // A record of the wrong shape fails with a clear error.
        Json bad = order(lines);
        // Text where a list of lines is expected; below, a number where the partner should be an
        // object. Both must throw the same error type, one from the gift receipt and one from the
        // sales ticket.
        bad["C_OrderLine"] = "none";
        QVERIFY_THROWS_EXCEPTION(DocumentRecordError, _generateGiftInvoice(bad, true, giftLabels()));
        bad = order(lines);
        bad["bpartner"] = 5;
        QVERIFY_THROWS_EXCEPTION(DocumentRecordError, buildPOSTicket(bad, std::nullopt));
    }

    void lookupAgainstTheServer()
    {
        // Unlike the other tests, this one calls generatePOSTicket(), which looks up the
        // electronic invoice itself before the ticket is built.
        FakeIdempiere fake;
        QVERIFY(fake.start());
        // The client must accept the test's certificate authority before its first request, or the
        // connection to the fake server would fail.
        HttpSettings::setExtraCaFile(TestCa::shared().caFile);
        installFakeElectronicInvoices(fake);
        // The address is known only once the fake has started, so this must come after start().
        EndPoints::baseURL = fake.baseUrl();
        fake.setAuthRequired(false);
        Token::authorization = QStringLiteral("Bearer test");
        addElectronicInvoice(fake, 501, "000123", "https://fe.example.test/q");

        const QByteArray pdf = async::waitFor(generatePOSTicket(order(Json::array())));
        QVERIFY(pdfinspect::text(pdf).contains("FACTURA ELECTRÓNICA"));
        const auto sent = fake.server().requestsTo("GET", "/api/v1/models/C_Invoice");
        // One lookup for one ticket: the filter picks the invoice by the order's id, 501, and the
        // expansion brings the response log in the same answer.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].query("$filter"), QStringLiteral("C_Order_ID eq 501"));
        QCOMPARE(sent[0].query("$expand"), QStringLiteral("FE_InvoiceResponseLog"));

        // Refused, not JSON, a non-numeric log id: a warning and a ticket without FE.
        const QList<FakeResponse> faults{
            FakeResponse::error(500, "Server Error"), FakeResponse::raw(200, "<html>"),
            FakeResponse::json(Json::parse(
                R"({"records": [{"id": 1, "FE_InvoiceResponseLog": [{"id": "a", "FE_ResponseQR": "x"}]}]})"))};
        // A failing lookup must never stop the sale's ticket from printing. Each fault replaces
        // the route's answer and is captured by value, so the handler owns its copy.
        for (const FakeResponse &fault : faults) {
            // Emptied for each fault, so that the first entry belongs to this one. The unreadable
            // logo set by init() is logged too, but only after the lookup's warning.
            CurrentLogMessage::log.clear();
            fake.server().route("GET", "/api/v1/models/C_Invoice", [fault](const FakeRequest &) { return fault; });
            const QString text = pdfinspect::text(async::waitFor(generatePOSTicket(order(Json::array()))));
            QVERIFY(!text.contains("FACTURA ELECTRÓNICA"));
            QVERIFY(!CurrentLogMessage::log.isEmpty());
            QCOMPARE(CurrentLogMessage::log.first().tag, QStringLiteral("FE"));
            QCOMPARE(CurrentLogMessage::log.first().level, QStringLiteral("WARNING"));
        }
        // An order without id makes no lookup.
        Json noId = order(Json::array());
        noId.erase("id");
        // The count covers requests of any kind, so an unchanged number shows that nothing was
        // sent, not just that the invoice route was left alone.
        const auto before = fake.server().requests().size();
        async::waitFor(generatePOSTicket(noId));
        QCOMPARE(fake.server().requests().size(), before);
    }
};

QUENFOLD_TEST_MAIN(TestOrderDocuments)
#include "tst_order_documents.moc"
