#include "support/fake_electronic_invoices.h"

#include <QRegularExpression>

void installFakeElectronicInvoices(FakeIdempiere &fake, bool autoInvoice)
{
    if (!fake.hasTable(QStringLiteral("C_Invoice")))
        fake.declareTable(QStringLiteral("C_Invoice"));
    if (!fake.hasTable(QStringLiteral("FE_InvoiceResponseLog")))
        fake.declareTable(QStringLiteral("FE_InvoiceResponseLog"));
    if (!autoInvoice)
        return;
    QObject::connect(&fake.server(), &FakeServer::requestReceived, &fake, [&fake](const FakeRequest &request) {
        if (request.method != "GET" || request.path != QLatin1String("/api/v1/models/C_Invoice"))
            return;
        static const QRegularExpression byOrder(QStringLiteral("^C_Order_ID eq (\\d+)$"));
        const auto m = byOrder.match(request.query(QStringLiteral("$filter")).trimmed());
        if (!m.hasMatch())
            return;
        const qint64 orderId = m.captured(1).toLongLong();
        const Json order = fake.record(QStringLiteral("C_Order"), orderId);
        if (!order.is_object())
            return;
        const Json status = order.value("DocStatus", Json());
        const bool completed = (status.is_object() && status.value("id", Json()) == "CO") || status == "CO";
        if (!completed)
            return;
        for (const Json &invoice : fake.records(QStringLiteral("C_Invoice"))) {
            const Json ref = invoice.value("C_Order_ID", Json());
            if ((ref.is_object() && ref.value("id", Json()) == orderId) || ref == orderId)
                return;
        }
        const QString number = QString::fromStdString(order.value("DocumentNo", std::string("0")));
        addElectronicInvoice(fake, orderId, number,
                             QStringLiteral("https://fe.demo.example/consulta?cufe=FE0120000") + number);
    });
}

qint64 addElectronicInvoice(FakeIdempiere &fake, qint64 orderId, const QString &documentNo, const QString &qrUrl,
                            qint64 logId)
{
    const qint64 invoiceId = fake.insert(QStringLiteral("C_Invoice"),
                                         Json{{"C_Order_ID", orderId},
                                              {"DocumentNo", documentNo.toStdString()},
                                              {"FE_FiscalInvoiceNumber", documentNo.toStdString()},
                                              {"IsSOTrx", true}});
    const std::string cufe = "FE012000000" + documentNo.toStdString() + "2024";
    Json log{{"C_Invoice_ID", invoiceId},
             {"FE_ResponseCode", "00"},
             {"FE_ResponseMessage", "Autorizado el uso de la Factura Electrónica"},
             {"FE_ResponseCUFE", cufe},
             {"FE_NroProtocoloAutorizacion", "2024" + documentNo.toStdString()},
             {"FE_ResponseQR", qrUrl.toStdString()}};
    if (logId > 0)
        log["id"] = logId;
    fake.insert(QStringLiteral("FE_InvoiceResponseLog"), log);
    return invoiceId;
}
