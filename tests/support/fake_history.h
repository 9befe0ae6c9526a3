#pragma once
// The order history's side of the fake server: sales orders with every
// expansion the history reads, the three document processes, and knobs for
// the answers a test wants to see refused or cut short.
#include "support/fake_delivery.h"
#include "support/fake_idempiere.h"

#include <QList>
#include <QString>
#include <optional>

struct FakeHistoryPayment
{
    qint64 tenderTypeId = 0;
    double amount = 0;
};

// One sales order as the history lists it.
struct FakeHistoryOrder
{
    qint64 clientId = 1000000;
    qint64 customerId = 0;
    qint64 organizationId = 0;
    qint64 salesRepUserId = 0;
    qint64 docTypeId = 0;
    QString docStatus = QStringLiteral("CO");
    // "yyyy-MM-ddTHH:mm:ssZ"
    QString created;
    std::optional<QString> documentNo;
    // Column maps of C_OrderLine (M_Product_ID, QtyOrdered, PriceActual,
    // C_Tax_ID, ...); LineNetAmt is computed when absent.
    QList<Json> lines;
    // A completed invoice of the whole order.
    bool invoiced = false;
    QList<FakeHistoryPayment> payments;
    std::optional<qint64> refOrderId;
};

class FakeHistory
{
public:
    struct Knobs
    {
        // orderexecutedocaction: answer 200 {"isError": true}, or this status.
        bool completeIsError = false;
        int completeStatus = 200;
        // qvr-invoicecreatecreditmemo: answer 200 {"isError": true}.
        bool creditMemoIsError = false;
        // C_Order reads leave out "row-count".
        bool dropRowCount = false;
        // How the answer of a process that ran reaches the terminal (a cut
        // body, a gateway's page, a map without "isError", ...); as the
        // server wrote it when unset.
        FakeDelivery deliver;
    };

    // Declares the tables and references, installs the process routes.
    explicit FakeHistory(FakeIdempiere &fake);

    qint64 addOrder(const FakeHistoryOrder &order);
    // What the credit-memo process does with its request `body`: a credit
    // note of the invoice; false when there is no such invoice.
    bool createCreditNote(const Json &body);
    // `count` customers whose names all contain `text`.
    QList<qint64> addCustomersNamed(const QString &text, int count);

    Knobs knobs;

private:
    FakeIdempiere &m_fake;
    int m_documentNo = 5000;
};
