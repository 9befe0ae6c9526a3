/*
 * Checks the helpers that turn session state and server records into the texts, sums and file
 * names of printed documents. A test builds its input in place, often as JSON text, calls one
 * helper and compares the returned value; the PAC footer is checked through the shared log as
 * well. Some helpers read process-wide values instead of arguments: the PAC certification data,
 * hasFEConfig, the POS document types and the current language. A test must therefore set those
 * before it calls the helper, because init() resets just the log and the language.
 */
#include "API/fe_session.h"
#include "API/pos.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "support/json_metatype.h"
#include "support/test_environment.h"
#include "views/Home/order/tickets/my_order_print_generator.h"
#include "views/Home/order/tickets/order_line_helper.h"
#include "platform/printing/share_service.h"

#include <QtTest>

namespace {

Json invoice(const char *text) { return Json::parse(text); }

// Keeps the entries of one tag, in log order, each as level, space, message. Filtering by tag lets
// a test compare the whole list without being disturbed by what other code logs.
QStringList logLines(const QString &tag)
{
    QStringList out;
    for (const auto &entry : CurrentLogMessage::log)
        if (entry.tag == tag)
            out << entry.level + QLatin1Char(' ') + entry.message;
    return out;
}

// Writes all four globals on every call, so a value from an earlier case cannot linger. False
// stores nullopt, not an empty string. In 5 March 2024 day and month differ, so swapping them in
// the printed date would fail the comparison.
void setCertification(bool name, bool taxId, bool resolution, bool date)
{
    feLegalName = name ? std::optional<QString>(QStringLiteral("PAC Uno S.A.")) : std::nullopt;
    fePACTaxID = taxId ? std::optional<QString>(QStringLiteral("155-1-2024")) : std::nullopt;
    feResolution = resolution ? std::optional<QString>(QStringLiteral("201-1234")) : std::nullopt;
    feResolutionDate = date ? std::optional<QDateTime>(QDateTime(QDate(2024, 3, 5), QTime(0, 0))) : std::nullopt;
}

} // namespace

// QtTest runs each private slot as a test, apart from init() and the slots ending in _data, which
// supply the rows for the slot of the same name.
class TestPrintHelpers : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before every test function and every data row. Without it the warnings
    // logged by one case would show up in the exact log comparisons of the next, and a switch to
    // English would carry over.
    void init()
    {
        CurrentLogMessage::log.clear();
        Localization::instance().setLanguage(QStringLiteral("es"));
    }

    void invoiceChoice()
    {
        // A credit note with logs and an ordinary invoice without: nothing.
        const Json creditNoteAndPlain = invoice(
            R"({"records": [ {"id": 1, "RelatedInvoice_ID": {"id": 9}, "FE_InvoiceResponseLog": [{"id": 3, "FE_ResponseQR": "q"}]}, {"id": 2}]})");
        QVERIFY(!electronicInvoiceInfoFromAnswer(creditNoteAndPlain));
        // An empty list and an absent "records" key both give an empty optional; neither counts as
        // a malformed answer.
        QVERIFY(!electronicInvoiceInfoFromAnswer(invoice(R"({"records": []})")));
        QVERIFY(!electronicInvoiceInfoFromAnswer(invoice(R"({})")));

        // The newest log row by id.
        const auto info = electronicInvoiceInfoFromAnswer(invoice(
            R"({"records": [{"id": 7, "FE_FiscalInvoiceNumber": 1234, "FE_InvoiceResponseLog": [ {"id": 5, "FE_ResponseCode": "old"}, {"id": 12, "FE_ResponseCode": 200, "FE_ResponseMessage": "ok", "FE_ResponseCUFE": "?", "FE_NroProtocoloAutorizacion": "P-1", "FE_ResponseQR": "fe.example/qr?c=1"}, {"id": 9, "FE_ResponseCode": "mid"}]}]})"));
        // Id 12 stands between 5 and 9, so taking the first or the last row of the log would fail
        // the checks that follow.
        QVERIFY(info);
        // The log holds the number 200, yet the result carries it as text; the invoice id below
        // stays a number.
        QCOMPARE((*info)["responseCode"], "200");
        QCOMPARE((*info)["protocolo"], "P-1");
        QCOMPARE((*info)["cInvoiceID"], 7);
        // CUFE "?" falls back to the fiscal number.
        QCOMPARE((*info)["cufe"], "1234");
        QCOMPARE(electronicInvoiceCUFE(*info), QStringLiteral("1234"));

        // With neither CUFE nor fiscal number the entry is an empty string, not a missing key. The
        // blank QR does not rule the row out: a result still comes back.
        const auto bare = electronicInvoiceInfoFromAnswer(
            invoice(R"({"records": [{"id": 7, "FE_InvoiceResponseLog": [{"id": 1, "FE_ResponseQR": "   "}]}]})"));
        QCOMPARE((*bare)["cufe"], "");
        QCOMPARE(electronicInvoiceCUFE(*bare), QString());

        // A log id that is no number is a failure of the answer.
        const Json textId = invoice(R"({"records": [{"id": 7, "FE_InvoiceResponseLog": [{"id": "x"}]}]})");
        QVERIFY_THROWS_EXCEPTION(DocumentRecordError, electronicInvoiceInfoFromAnswer(textId));
    }

    void printableFE()
    {
        const Json withUrl = Json::parse(R"({"url": "fe.example/qr"})");
        const Json blankUrl = Json::parse(R"({"url": "   "})");
        hasFEConfig = true;
        // Two conditions must hold together: the configuration flag and a URL that is not blank.
        // The last check reuses the good URL, so there the flag alone decides.
        QVERIFY(hasPrintableFE(withUrl));
        QVERIFY(!hasPrintableFE(blankUrl));
        QVERIFY(!hasPrintableFE(std::nullopt));
        hasFEConfig = false;
        QVERIFY(!hasPrintableFE(withUrl));
    }

    void headerValues()
    {
        // Null, empty, blank and a lone "?" (after trimming) count as no value. Zero is a value,
        // both as text and as number, so a plain truthiness test would be wrong here. "?x" shows
        // that the question mark must be the whole text.
        QVERIFY(!_hasHeaderValue(Json()));
        QVERIFY(!_hasHeaderValue(Json("")));
        QVERIFY(!_hasHeaderValue(Json("   ")));
        QVERIFY(!_hasHeaderValue(Json(" ? ")));
        QVERIFY(_hasHeaderValue(Json("0")));
        QVERIFY(_hasHeaderValue(Json(0)));
        QVERIFY(!_hasHeaderValue(std::optional<QString>()));
        QVERIFY(_hasHeaderValue(std::optional<QString>(QStringLiteral("?x"))));
    }

    void pacFooter()
    {
        setCertification(true, true, true, true);
        // In Spanish the footer is a single line. The helper takes no arguments and reads the
        // globals set just before.
        QCOMPARE(buildPACFooter(),
                 QStringList{"Documento validado por PAC Uno S.A. con RUC 155-1-2024, es Proveedor Autorizado "
                             "Calificado, Resolución No. 201-1234 de 05/03/2024."});
        QVERIFY(logLines("FE").isEmpty());
        Localization::instance().setLanguage(QStringLiteral("en"));
        const QStringList english = buildPACFooter();
        // In English the Spanish sentence still comes first and the translation follows as a
        // second line.
        QCOMPARE(english.size(), 2);
        QVERIFY(english[0].startsWith("Documento validado"));
        QCOMPARE(english[1],
                 "Document validated by PAC Uno S.A. with RUC 155-1-2024, a Qualified Authorized "
                 "Provider, Resolution No. 201-1234 dated 05/03/2024.");

        Localization::instance().setLanguage(QStringLiteral("es"));
        // With the legal name alone, the clauses for RUC and resolution drop out of the sentence,
        // and one warning lists the three missing values.
        setCertification(true, false, false, false);
        QCOMPARE(buildPACFooter(),
                 QStringList{"Documento validado por PAC Uno S.A., es Proveedor Autorizado Calificado."});
        QCOMPARE(logLines("FE"), QStringList{"WARNING PAC missing: TaxID, FE_Resolution, FE_ResolutionDate"});

        // The log must be emptied here, or the warning of the previous case would stand before the
        // one compared below.
        CurrentLogMessage::log.clear();
        setCertification(false, false, false, false);
        // Without the legal name there is no footer at all, but the warning is still written.
        QVERIFY(buildPACFooter().isEmpty());
        QCOMPARE(logLines("FE"),
                 QStringList{"WARNING PAC missing: FE_LegalName, TaxID, FE_Resolution, FE_ResolutionDate"});
    }

    void rollTitle()
    {
        // The list holds its ids as text while the orders below carry numbers, so the lookup has
        // to match "5" with 5.
        POS::docTypesComplete = {Json::parse(R"({"id": "5", "name": "POS", "FE_tipoDocumento": "Factura"})"),
                                 Json::parse(R"({"id": "6", "name": "Nota", "FE_tipoDocumento": null})")};
        auto title = [](const char *order) { return orderRollTicketTitle(Json::parse(order)); };
        // The order's own FE kind wins over the list; when the key is absent, as in the next
        // check, the list entry with the same id supplies it.
        QCOMPARE(title(R"({"doctypetarget": {"id": 5, "name": "POS Order", "FE_tipoDocumento": "Own"}})"), "Own");
        QCOMPARE(title(R"({"doctypetarget": {"id": 5, "name": "POS Order"}})"), "Factura");
        // A null FE kind on the reference: its name, the list is not read.
        QCOMPARE(title(R"({"doctypetarget": {"id": 5, "name": "POS Order", "FE_tipoDocumento": null}})"), "POS Order");
        // The list entry has a null FE kind, so the title falls back to the name on the order,
        // "Credit", and not to the list's "Nota".
        QCOMPARE(title(R"({"doctypetarget": {"id": 6, "name": "Credit"}})"), "Credit");
        QCOMPARE(title(R"({})"), "");
    }

    void taxSummary()
    {
        const Json order = Json::parse(
            R"({"C_OrderLine": [ {"C_Tax_ID": {"Name": "ITBMS", "Rate": 7}, "LineNetAmt": 10.00}, {"C_Tax_ID": {"Name": "ITBMS", "Rate": 7}, "LineNetAmt": 0.15}, {"C_Tax_ID": {"Name": "R", "Rate": 10.5}, "LineNetAmt": 1}, {"C_Tax_ID": {"Name": "R", "Rate": 11}, "LineNetAmt": 1}, {"LineNetAmt": 2}]})");
        // The second order has no lines and adds nothing. The five lines of the first collapse
        // into three entries, read by position below in the order in which the lines first name
        // them.
        const TaxSummary summary = _calculateTaxSummary({order, Json::object()});
        QCOMPARE(summary.size(), size_t(3));
        QCOMPARE(summary[0].first, "ITBMS (7%)");
        QVERIFY(qFuzzyCompare(summary[0].second.net, 10.15));
        // 7 % of 10.15 is 0.7105, rounded to 0.71; with the net that makes 10.86.
        QVERIFY(qFuzzyCompare(summary[0].second.tax, 0.71));
        QVERIFY(qFuzzyCompare(summary[0].second.total, 10.86));
        // 10.5 % is written 11 %: it shares the entry of 11 %.
        QCOMPARE(summary[1].first, "R (11%)");
        QVERIFY(qFuzzyCompare(summary[1].second.net, 2.0));
        // A line without a tax record gets an empty name and rate 0, so the key begins with the
        // space that separates the two.
        QCOMPARE(summary[2].first, " (0%)");
        // The tax of a line rounds the decimal amount half up: the exact tie
        // and the tie whose double lies a hair below alike.
        QCOMPARE(lineTax(12.5, 1.0), 0.13);
        QCOMPARE(lineTax(100, 1.005), 1.01);
    }

    // The tax a ticket prints is the tax the server charged: half up on the
    // decimal amount, once per order and tax on the sum of its lines for a
    // document-level tax, line by line for a line-level one.
    void printedTax_data()
    {
        QTest::addColumn<QList<Json>>("orders");
        QTest::addColumn<double>("net");
        QTest::addColumn<double>("tax");
        // The tax record has no "IsDocumentLevel" key, and such a tax is treated as
        // document-level: the four-line row below expects rounding once on the sum.
        const auto line = [](double net, double rate, qint64 taxId = 1) {
            return Json{{"C_Tax_ID", {{"id", taxId}, {"Name", "ITBMS"}, {"Rate", rate}}}, {"LineNetAmt", net}};
        };
        const auto order = [](const QList<Json> &lines) {
            Json list = Json::array();
            for (const Json &l : lines)
                list.push_back(l);
            return Json{{"C_OrderLine", list}};
        };
        const Json scan = line(0.38, 7);
        // Differs from scan in this one flag, so the two four-line rows isolate the effect of the
        // tax level.
        Json lineLevelScan = scan;
        lineLevelScan["C_Tax_ID"]["IsDocumentLevel"] = false;
        // The exact tax is 0.145, a tie that goes up to 0.15. The double for 1.45 lies slightly
        // below it, so rounding the binary product could give 0.14. The next two rows are ties of
        // the same sort: 0.015 and 0.115.
        QTest::newRow("1.45 at 10 %") << QList<Json>{order({line(1.45, 10)})} << 1.45 << 0.15;
        QTest::newRow("0.15 at 10 %") << QList<Json>{order({line(0.15, 10)})} << 0.15 << 0.02;
        QTest::newRow("1.15 at 10 %") << QList<Json>{order({line(1.15, 10)})} << 1.15 << 0.12;
        // Rounded once: 1.52 at 7 % is 0.1064, hence 0.11. Line by line, as in the next row, each
        // 0.0266 becomes 0.03 and four of them make 0.12.
        QTest::newRow("four lines of 0.38 at 7 %") << QList<Json>{order({scan, scan, scan, scan})} << 1.52 << 0.11;
        QTest::newRow("four lines of 0.38 at a line-level 7 %")
            << QList<Json>{order({lineLevelScan, lineLevelScan, lineLevelScan, lineLevelScan})} << 1.52 << 0.12;
        // Two taxes of one name and rate share a key but are charged apart.
        QTest::newRow("two taxes of one name") << QList<Json>{order({line(0.50, 7, 1), line(0.50, 7, 2)})} << 1.00
                                               << 0.08;
        // Rounding restarts with each order: 0.035 becomes 0.04 twice, 0.08 in all, where the
        // joint sum of 1.00 would give 0.07.
        QTest::newRow("two orders") << QList<Json>{order({line(0.50, 7)}), order({line(0.50, 7)})} << 1.00 << 0.08;
    }
    void printedTax()
    {
        QFETCH(QList<Json>, orders);
        QFETCH(double, net);
        QFETCH(double, tax);
        double summedNet = 0, summedTax = 0;
        // Adds up all entries, so a row states totals only and does not depend on how the taxes
        // are grouped under keys.
        for (const auto &[key, entry] : _calculateTaxSummary(orders)) {
            summedNet += entry.net;
            summedTax += entry.tax;
        }
        QCOMPARE(summedNet, net);
        QCOMPARE(summedTax, tax);
        // A ticket of one order without the server's figures prints these sums.
        if (orders.size() == 1) {
            const OrderTaxTotals printed = printedTaxTotals(orders[0]);
            QCOMPARE(printed.net, net);
            QCOMPARE(printed.tax, tax);
        }
    }

    // With the server's own figures on the record, the ticket prints them,
    // whatever its lines' tax records read now.
    void printedTaxPrefersTheServersFigures()
    {
        // The two sources disagree on purpose: 1.60 less 1.45 is a tax of 0.15, while the line at
        // 7 % would give 0.1015, so 0.10. The result shows which one was used.
        Json order{{"TotalLines", 1.45},
                   {"GrandTotal", 1.60},
                   {"C_OrderLine", Json::array({{{"C_Tax_ID", {{"Name", "ITBMS"}, {"Rate", 7}}}, {"LineNetAmt", 1.45}}})}};
        OrderTaxTotals printed = printedTaxTotals(order);
        QCOMPARE(printed.net, 1.45);
        QCOMPARE(printed.tax, 0.15);
        // Without "TotalLines" the lines are summed.
        order.erase("TotalLines");
        // "GrandTotal" is still there, but alone it does not yield a tax.
        printed = printedTaxTotals(order);
        QCOMPARE(printed.net, 1.45);
        QCOMPARE(printed.tax, 0.10);
    }

    void lineNames_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        // For a product, the part up to the underscore is dropped. If nothing follows the
        // underscore, as in the next row, the identifier stays whole.
        QTest::newRow("product id_name") << R"({"M_Product_ID": {"identifier": "1001_Coca Cola"}})"
                                         << "Coca Cola";
        QTest::newRow("trailing _ stays") << R"({"M_Product_ID": {"identifier": "Coca_"}})"
                                          << "Coca_";
        // The text "null" counts as no identifier, so "Name" is used; a description of "NULL" is
        // likewise ignored below.
        QTest::newRow("identifier null") << R"({"M_Product_ID": {"identifier": "null", "Name": "Agua"}})"
                                         << "Agua";
        // A charge's identifier is taken as it stands, since cutting at the underscore would leave
        // just "io".
        QTest::newRow("charge keeps _") << R"({"C_Charge_ID": {"identifier": "Env_io"}})"
                                        << "Env_io";
        QTest::newRow("description") << R"({"Description": "  Servicio "})"
                                     << "Servicio";
        QTest::newRow("description NULL") << R"({"Description": "NULL"})"
                                          << "Cargo";
        QTest::newRow("nothing") << R"({})"
                                 << "Cargo";
    }
    void lineNames()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(orderLineDisplayName(Json::parse(line.toStdString())), expected);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Order_000123.pdf"
                               << "Order_000123.pdf";
        // Slashes and control characters each become "_", and leading dots are removed: "../x/"
        // turns into ".._x_" and then "_x_".
        QTest::newRow("path and control") << "../x/Order_1\n.pdf"
                                          << "_x_Order_1_.pdf";
        QTest::newRow("leading dots") << "...hidden.pdf"
                                      << "hidden.pdf";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "_etc_passwd";
        // Only leading dots go; those inside the name remain once the backslashes are replaced.
        QTest::newRow("backslash") << "Cierre de Caja_..\\..\\1.pdf"
                                   << "Cierre de Caja_.._.._1.pdf";
        // Stripping the dots leaves nothing, so a fixed name without extension stands in.
        QTest::newRow("only dots") << ".."
                                   << "document";
    }
    void fileNames()
    {
        QFETCH(QString, proposed);
        QFETCH(QString, expected);
        QCOMPARE(safeShareFileName(proposed), expected);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file:
// its generated code must be compiled in this same unit.
QUENFOLD_TEST_MAIN(TestPrintHelpers)
#include "tst_print_helpers.moc"
