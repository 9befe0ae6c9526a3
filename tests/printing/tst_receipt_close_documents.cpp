// The invoice-payment receipt and the cash-close reports, read back.
#include "API/pos.h"
#include "platform/pdf/pdf_document.h"
#include "printing/pdf_inspect.h"
#include "support/test_environment.h"
#include "views/Home/invoice/invoice_payment_print_generator.h"
#include "views/Home/order/tickets/my_order_print_generator.h"
#include "views/Home/report/close_cash_print_carta_funtions.h"
#include "views/Home/report/close_cash_print_pos_funtions.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Encodes a small plain image in memory, so the tests need no image file on disk.
QByteArray pngLogo()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file extension to derive it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts the process-wide merchant data back to "not set". A field added to the ticket header
// belongs in this list too, or its value would leak from one test into the next.
void clearMerchant()
{
    for (auto *value :
         {&POS::printerName, &POS::printerAddress, &POS::printerTaxId, &POS::printerDv, &POS::printerPhone,
          &POS::printerEmail, &POS::printerHeader1, &POS::printerHeader2, &POS::printerHeader3, &POS::printerHeader4})
        value->reset();
    POS::printerLogo.reset();
    POS::printerLogoIsCustom = false;
}

// Has no document number, so the allocation id 4711 serves as the displayed one. The invoice row
// carries both 2000 and 1234.5; the total expected on paper is 1234.50, so a mix-up of the two
// would show.
InvoicePaymentReceipt receipt()
{
    InvoicePaymentReceipt r;
    r.allocationId = 4711;
    r.date = QDateTime(QDate(2024, 3, 5), QTime(14, 5));
    r.customerName = QStringLiteral("Juan Pérez");
    r.salesRepName = QStringLiteral("Ana");
    r.invoices = {{1, QStringLiteral("F-001"), 2000, 1234.5}};
    r.payments = {{2, QStringLiteral("P-9"), QStringLiteral("Efectivo"), 1234.5}};
    return r;
}

// Mixes the forms a record may take: an amount as text ("12.5"), an amount that is no number
// ("abc"), a tender type with "name", one with "identifier", and a payment with no type and
// "Amount" in place of "PayAmt".
Json closeRecord()
{
    return Json::parse(R"({"id": 41, "DateFrom": "2024-03-04T08:00:00Z", "DateTrx": "2024-03-05T18:30:00Z",
        "GrandTotal": "12.5", "QtyOrders": 7, "QtyReturns": 1, "TaxBaseAmt": 100, "TaxAmt": "abc",
        "ExemptAmt": 0, "TotalOrdersAmt": 107, "ReturnTaxBaseAmt": 5, "ReturnTaxAmt": 0.35,
        "ReturnExemptAmt": 0, "TotalReturnsAmt": 5.35,
        "C_POS_ID": {"id": 3, "name": "Caja 1"}, "SalesRep_ID": {"id": 9, "name": "Ana"},
        "payments": [{"C_POSTenderType_ID": {"id": 1, "name": "Tarjeta"}, "PayAmt": 50},
                     {"Amount": 7},
                     {"C_POSTenderType_ID": {"id": 2, "identifier": "Efectivo"}, "PayAmt": -3.1}]})");
}

} // namespace

// Builds each PDF in memory and reads size, text and barcodes back from its bytes, so the checks
// cover the finished page and not the intermediate layout.
class TestReceiptCloseDocuments : public QObject
{
    Q_OBJECT
private slots:
    void init() { clearMerchant(); }

    void receiptRollHeight()
    {
        // An empty receipt gets 190 mm. At 72 points per inch that is 538.58, and the page height
        // is the whole number 539.
        QCOMPARE(pdfinspect::info(buildInvoicePaymentPOSTicket(InvoicePaymentReceipt{})).pageSize.height(),
                 std::round(190 * pdf::pointsPerMm));
        POS::printerName = QStringLiteral("La Esquina");
        POS::printerTaxId = QStringLiteral("155");
        POS::printerEmail = QStringLiteral("a@b.pa"); // counts though not printed
        POS::printerPhone = QStringLiteral("   "); // blank: neither counted nor printed
        POS::printerLogo = pngLogo();
        // 731.339 points are 258 mm, 68 more than the empty receipt. The computed height is exact,
        // hence the tight tolerance; the page itself may differ by up to half a point because of
        // the rounding.
        QVERIFY(qAbs(invoicePaymentRollHeight(receipt()) - 731.339) < 0.001);
        const QByteArray pdf = buildInvoicePaymentPOSTicket(receipt());
        const auto info = pdfinspect::info(pdf);
        QCOMPARE(info.pages, 1);
        QVERIFY(qAbs(info.pageSize.height() - 731.339) <= 0.5);
        QVERIFY(qAbs(info.pageSize.width() - 212.598) <= 0.5);
        // simplified() turns line breaks and runs of spaces into one space, so a search text can
        // span a label and its value.
        const QString text = pdfinspect::text(pdf).simplified();
        QVERIFY(text.contains("B/.1234.50"));
        QVERIFY(text.contains("Fecha: 05/03/2024 14:05"));
        QVERIFY(text.contains("Recibo: 4711"));
        QVERIFY(text.contains("Total aplicado: B/.1234.50"));
        QVERIFY(!text.contains("a@b.pa"));
        // receipt() sets no identification for the customer, and then the label is left out as
        // well.
        QVERIFY(!text.contains("Identificación"));
        // The barcode carries the same number as the "Recibo" line and the file name below.
        QVERIFY(pdfinspect::barcodes(pdf).contains("CODE-128:4711"));
        QCOMPARE(documentFileName("Recibo_Pago_", receipt().displayDocumentNo()),
                 QStringLiteral("Recibo_Pago_4711.pdf"));
    }

    void receiptRollGrowsPastItsHeight()
    {
        // Rows whose texts wrap need more than the 9 mm a row is given: the
        // page grows instead of cutting the barcode off.
        InvoicePaymentReceipt r = receipt();
        // Seven payments in all, with texts too long for their columns, so that the rows outgrow
        // the computed height.
        for (int i = 0; i < 6; ++i)
            r.payments.append({i, QStringLiteral("PAGO-%1-CON-UN-NUMERO-MUY-LARGO-QUE-NO-CABE").arg(i),
                               QStringLiteral("Transferencia bancaria interbancaria de prueba"), 1});
        const QByteArray pdf = buildInvoicePaymentPOSTicket(r);
        // The margin of one point is more than rounding can add, so passing means the page really
        // grew.
        QVERIFY(pdfinspect::info(pdf).pageSize.height() > invoicePaymentRollHeight(r) + 1);
        QVERIFY(pdfinspect::barcodes(pdf).contains("CODE-128:4711"));
    }

    void receiptLetterAndEmptyLists()
    {
        InvoicePaymentReceipt r = receipt();
        // A document number, once trimmed, takes precedence over the allocation id: the barcode
        // must read RC-0042 and not 4711.
        r.documentNo = QStringLiteral("  RC-0042 ");
        r.invoices.clear();
        r.payments.clear();
        const QByteArray pdf = buildInvoicePaymentReceipt(r);
        const auto info = pdfinspect::info(pdf);
        // US Letter: 8.5 by 11 inches at 72 points each.
        QVERIFY(qAbs(info.pageSize.width() - 612) <= 0.5 && qAbs(info.pageSize.height() - 792) <= 0.5);
        const QString text = pdfinspect::text(pdf).simplified();
        // Both tables keep their heading rows without any entries, and the total comes out as
        // 0.00.
        QVERIFY(text.contains("Factura Valor Aplicado"));
        QVERIFY(text.contains("Pago Método Monto"));
        QVERIFY(text.contains("Total aplicado: B/.0.00"));
        QVERIFY(pdfinspect::barcodes(pdf).contains("CODE-128:RC-0042"));
    }

    void closeRollReport()
    {
        // A name of "?" is printed as it stands in this report, and the text must begin with it.
        POS::printerName = QStringLiteral("?");
        POS::printerAddress = QStringLiteral("");
        POS::printerLogo = pngLogo(); // the application's logo: never printed here
        const QByteArray pdf = buildCloseCashPOSTicket(closeRecord());
        const QString text = pdfinspect::layoutText(pdf).simplified();
        QVERIFY(text.startsWith("?"));
        QVERIFY(text.contains("Terminal: Caja 1"));
        QVERIFY(text.contains("Fecha: 05/03/2024 06:30 PM"));
        // The text "12.5" is read as an amount, while "abc" in the next check falls back to zero
        // instead of failing.
        QVERIFY2(text.contains("GRAN TOTAL: B/.12.50"), qPrintable(text));
        QVERIFY2(text.contains("Impuesto: B/.0.00"), qPrintable(text));
        QVERIFY(text.contains("Tarjeta B/.50.00"));
        // A payment without a tender type shows dashes, and its amount comes from "Amount" because
        // "PayAmt" is absent.
        QVERIFY(text.contains("--- B/.7.00"));
        QVERIFY(text.contains("Efectivo B/.-3.10"));
        QVERIFY(qAbs(pdfinspect::info(pdf).pageSize.width() - 212.598) <= 0.5);

        // A record from the list of closes: zeros, no payment section.
        const Json listRecord = Json::parse(R"({"id": 5, "Created": "2024-03-05", "DateTrx": "2024-03-05T18:30:00Z",
            "GrandTotal": 99, "TotalOrders": 3, "C_POS_ID": {"id": 3, "name": "Caja 1"}, "DocStatus": "CO"})");
        const QString list = pdfinspect::layoutText(buildCloseCashPOSTicket(listRecord)).simplified();
        // "TotalOrders" is 3 in this record, but the quantity is not taken from it. Likewise
        // "Created" does not fill in for the missing "DateFrom" below.
        QVERIFY(list.contains("Cantidad: 0"));
        QVERIFY(list.contains("Total Órdenes: B/.0.00"));
        QVERIFY(list.contains("GRAN TOTAL: B/.99.00"));
        QVERIFY(list.contains("Representante: ---"));
        QVERIFY(list.contains("Desde: ---"));
        QVERIFY(!list.contains("MÉTODOS DE PAGO"));
    }

    void closeLetterReport()
    {
        Json record = closeRecord();
        record.erase("DateFrom");
        const QByteArray pdf = buildCloseCashCartaTicket(record);
        const auto info = pdfinspect::info(pdf);
        // Saves the PDF for inspection before the comparison, because a failing QCOMPARE leaves
        // the function at once.
        if (info.pages != 1) {
            QFile dump(QDir::temp().filePath("close_letter.pdf"));
            dump.open(QIODevice::WriteOnly);
            dump.write(pdf);
        }
        QCOMPARE(info.pages, 1);
        QVERIFY(qAbs(info.pageSize.width() - 612) <= 0.5 && qAbs(info.pageSize.height() - 792) <= 0.5);
        const QString text = pdfinspect::text(pdf).simplified();
        QVERIFY(text.contains("Desde Fecha: ---"));
        QVERIFY(text.contains("REPORTE DE CIERRE DE CAJA"));
        QVERIFY(text.contains("B/.12.50"));
        QVERIFY(text.contains("MÉTODOS DE PAGO"));

        // An empty payment list drops the whole section, heading included.
        record["payments"] = Json::array();
        QVERIFY(!pdfinspect::text(buildCloseCashCartaTicket(record)).contains("MÉTODOS DE PAGO"));

        // A payment list longer than the page continues on a second page.
        Json many = Json::array();
        // Enough rows to overflow one Letter page; the numbered names show which rows landed
        // where.
        for (int i = 0; i < 25; ++i)
            many.push_back(
                {{"C_POSTenderType_ID", {{"identifier", QString("Método %1").arg(i).toStdString()}}}, {"PayAmt", i}});
        record["payments"] = many;
        const QByteArray long_ = buildCloseCashCartaTicket(record);
        QCOMPARE(pdfinspect::info(long_).pages, 2);
        // Pages are counted from 1. Finding the last row, number 24, on page 2 shows that the list
        // runs to its end.
        const QString second = pdfinspect::pageText(long_, 2);
        QVERIFY(second.contains("Método 24"));
        QVERIFY(second.contains("Monto")); // heading repeated
    }

    void wrongShapesFail()
    {
        // A fractional count, an object where a list belongs, references that are not objects, and
        // a record that is itself a list. Unlike an unreadable amount, which prints as zero, these
        // must stop both reports with DocumentRecordError.
        for (const char *bad : {R"({"QtyOrders": 1.5})", R"({"payments": {}})", R"({"C_POS_ID": 3})",
                                R"({"SalesRep_ID": "Ana"})", R"([])"}) {
            QVERIFY_THROWS_EXCEPTION(DocumentRecordError, buildCloseCashPOSTicket(Json::parse(bad)));
            QVERIFY_THROWS_EXCEPTION(DocumentRecordError, buildCloseCashCartaTicket(Json::parse(bad)));
        }
    }
};

QUENFOLD_TEST_MAIN(TestReceiptCloseDocuments)
#include "tst_receipt_close_documents.moc"
