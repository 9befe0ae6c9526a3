// Writes every printed document, in Spanish and English, to a folder as
// <document>_<language>.pdf and one PNG per page, from sample records.
#include "API/fe_session.h"
#include "API/pos.h"
#include "shared/localization/localization.h"
#include "views/Home/invoice/invoice_payment_print_generator.h"
#include "views/Home/order/tickets/my_order_print_generator.h"
#include "views/Home/report/close_cash_print_carta_funtions.h"
#include "views/Home/report/close_cash_print_pos_funtions.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <cstdio>
#include <functional>

namespace {

Json sampleOrder()
{
    Json lines = Json::array();
    const char *names[]
        = {"1001_Coca Cola 600 ml", "1002_Pan de molde integral", "1003_Leche entera 1 L", "1004_Arroz 5 lb"};
    const double prices[] = {1.25, 2.10, 1.65, 3.40};
    const double quantities[] = {2, 1, 1.5, 1};
    for (int i = 0; i < 4; ++i)
        lines.push_back({{"M_Product_ID", {{"id", 1001 + i}, {"identifier", names[i]}}},
                         {"QtyOrdered", i == 2 ? Json(quantities[i]) : Json(qint64(quantities[i]))},
                         {"PriceActual", prices[i]},
                         {"LineNetAmt", prices[i] * quantities[i]},
                         {"Discount", i == 1 ? 10 : 0},
                         {"C_Tax_ID", {{"Name", "ITBMS"}, {"Rate", i == 3 ? 0 : 7}}}});
    return {{"id", 1},
            {"DocumentNo", "000123"},
            {"DateOrdered", "2024-03-05T14:07:00Z"},
            {"GrandTotal", 11.43},
            {"TotalLines", 10.975},
            {"doctypetarget", {{"id", 5}, {"name", "Orden POS"}, {"FE_tipoDocumento", "Factura"}}},
            {"SalesRep_ID", {{"id", 9}, {"name", "Ana Cajera"}}},
            {"bpartner", {{"name", "Juan Pérez"}, {"taxID", "8-123-456"}, {"location", "Calle 50, Ciudad de Panamá"}}},
            {"C_OrderLine", lines},
            {"payments", Json::array({{{"C_POSTenderType_ID", {{"identifier", "Efectivo"}}}, {"PayAmt", 11.43}}})}};
}

const Json feInfo = Json{{"cufe", "FE01200000000123-2024-0305"},
                         {"protocolo", "2024000123"},
                         {"url", "https://fe.example.test/consulta?cufe=FE01200000000123"},
                         {"cInvoiceID", 7},
                         {"invoice", Json::object()}};

InvoicePaymentReceipt sampleReceipt()
{
    InvoicePaymentReceipt r;
    r.allocationId = 4711;
    r.documentNo = QStringLiteral("RC-0042");
    r.date = QDateTime(QDate(2024, 3, 5), QTime(14, 5));
    r.customerName = QStringLiteral("Juan Pérez");
    r.customerTaxId = QStringLiteral("8-123-456");
    r.salesRepName = QStringLiteral("Ana Cajera");
    r.invoices = {{1, QStringLiteral("F-001"), 120, 120}, {2, QStringLiteral("F-002"), 80.5, 40.25}};
    r.payments = {{3, QStringLiteral("P-9"), QStringLiteral("Efectivo"), 100},
                  {4, QStringLiteral("P-10"), QStringLiteral("Tarjeta"), 60.25}};
    return r;
}

Json sampleClose()
{
    return Json::parse(R"({"id": 41, "DateFrom": "2024-03-04T08:00:00Z", "DateTrx": "2024-03-05T18:30:00Z",
        "GrandTotal": 1502.4, "QtyOrders": 57, "QtyReturns": 2, "TaxBaseAmt": 1300, "TaxAmt": 91,
        "ExemptAmt": 120, "TotalOrdersAmt": 1511, "ReturnTaxBaseAmt": 8, "ReturnTaxAmt": 0.56,
        "ReturnExemptAmt": 0, "TotalReturnsAmt": 8.56,
        "C_POS_ID": {"id": 3, "name": "Caja 1"}, "SalesRep_ID": {"id": 9, "name": "Ana Cajera"},
        "payments": [{"C_POSTenderType_ID": {"id": 1, "identifier": "Efectivo"}, "PayAmt": 902.4},
                     {"C_POSTenderType_ID": {"id": 2, "identifier": "Tarjeta"}, "PayAmt": 500},
                     {"C_POSTenderType_ID": {"id": 3, "identifier": "Yappy"}, "PayAmt": 100}]})");
}

void write(const QDir &dir, const QString &name, const QByteArray &pdf)
{
    QFile file(dir.filePath(name + QStringLiteral(".pdf")));
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    for (int page = 0; page < doc.pageCount(); ++page) {
        const QSizeF points = doc.pagePointSize(page);
        const QImage image = doc.render(page, (points * 2).toSize());
        image.save(dir.filePath(name + (doc.pageCount() > 1 ? QStringLiteral("_p%1").arg(page + 1) : QString())
                                + QStringLiteral(".png")));
    }
    std::printf("%s (%d page%s)\n", qPrintable(name), doc.pageCount(), doc.pageCount() == 1 ? "" : "s");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("documents"));
    QDir().mkpath(dir.path());

    hasFEConfig = true;
    feLegalName = QStringLiteral("Proveedor Autorizado S.A.");
    fePACTaxID = QStringLiteral("155-1-2");
    feResolution = QStringLiteral("201-1234");
    feResolutionDate = QDateTime(QDate(2021, 6, 1), QTime(0, 0));
    POS::printerName = QStringLiteral("Minisúper La Esquina");
    POS::printerAddress = QStringLiteral("Calle 50, Ciudad de Panamá");
    POS::printerTaxId = QStringLiteral("155-123-2024");
    POS::printerDv = QStringLiteral("07");
    POS::printerPhone = QStringLiteral("+507 222-3344");
    POS::printerEmail = QStringLiteral("ventas@laesquina.example");
    POS::printerHeader1 = QStringLiteral("Sucursal Central");
    POS::printerFooter1 = QStringLiteral("¡Gracias por su compra!");
    QFile logo(QStringLiteral(":/assets/img/logo.png"));
    if (logo.open(QIODevice::ReadOnly))
        POS::printerLogo = logo.readAll();

    for (const char *language : {"es", "en"}) {
        Localization::instance().setLanguage(QString::fromLatin1(language));
        const QString suffix = QStringLiteral("_") + QString::fromLatin1(language);
        const bool en = QLatin1String(language) == QLatin1String("en");
        const GiftInvoiceLabels gift = en
            ? GiftInvoiceLabels{"Gift receipt", "Order no.", "Date",  "Served by", "Identification",
                                "Customer",     "Address",   "Phone", "Product",   "Qty"}
            : GiftInvoiceLabels{"Factura de regalo", "Orden Nro.", "Fecha",    "Atendido por", "Identificación",
                                "Cliente",           "Dirección",  "Teléfono", "Producto",     "Cant"};
        write(dir, "order_roll" + suffix, buildPOSTicket(sampleOrder(), feInfo));
        write(dir, "order_a4" + suffix, buildOrderTicket(sampleOrder(), feInfo));
        write(dir, "gift_roll" + suffix, _generateGiftInvoice(sampleOrder(), true, gift));
        write(dir, "gift_a4" + suffix, _generateGiftInvoice(sampleOrder(), false, gift));
        write(dir, "receipt_roll" + suffix, buildInvoicePaymentPOSTicket(sampleReceipt()));
        write(dir, "receipt_letter" + suffix, buildInvoicePaymentReceipt(sampleReceipt()));
        write(dir, "close_cash_roll" + suffix, buildCloseCashPOSTicket(sampleClose()));
        write(dir, "close_cash_letter" + suffix, buildCloseCashCartaTicket(sampleClose()));
    }
    return 0;
}
