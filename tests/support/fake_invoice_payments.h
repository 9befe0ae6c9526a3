#pragma once
// Invoice payments on the fake server: customer invoices with their lines
// and allocations, the receipt and allocation document types, the bank
// account's currency, and the batch engine behind "/api/v1/batch", which
// runs payments, payment traces and an allocation in one transaction. Knobs
// make the engine and the reads answer the ways the real server can.
#include "support/fake_idempiere.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct FakeInvoicePaymentKnobs
{
    // ---- Batch replies ----------------------------------------------------
    // Operation k is refused: 400 with entries 0..k, nothing kept.
    std::optional<int> failAt;
    int failStatus = 500;
    QString failDetail = QStringLiteral("Operación rechazada");
    // Operation k's document answers "DR" (the whole batch is undone).
    std::optional<int> draftAt;
    // Operation k's record comes back without "id" (undone).
    std::optional<int> withoutIdAt;
    enum class ReplyShape { List, NotList, Empty };
    ReplyShape replyShape = ReplyShape::List; // NotList and Empty undo the batch
    bool serverErrorWithValidReply = false; // 500 with complete entries, undone
    bool createdStatus = false; // 201 instead of 200, committed
    bool idsAsFloats = false; // "id": 1000134.0
    bool statusCodeAsText = false; // "statusCode": "201"
    bool dropAfterCommit = false; // commits, then closes without answer
    // A committed batch answered 200 with less than one entry per operation.
    enum class CommittedReply {
        Whole,
        EmptyList, // []
        EmptyEntry, // [{}]
        LastMissing, // the allocation's entry left out
        WithoutStatus, // the allocation's entry without "statusCode"
    };
    CommittedReply committedReply = CommittedReply::Whole;

    // ---- Reads ------------------------------------------------------------
    // QVR_POSPaymentTrace reads answer 404 (a server without the table).
    bool tracesNotFound = false;
    // How the bank account read gives "C_Currency_ID".
    enum class BankCurrency { Reference, Number, Absent };
    BankCurrency bankCurrency = BankCurrency::Reference;

    // ---- Engine state -----------------------------------------------------
    int committedBatches = 0;
    qint64 nextId = 5000000;
    int nextDocumentNo = 1;
};

// Declares the tables, references and document types (one "ARR" sales and
// one "CMA" type when there are none) and installs the routes. The knobs live
// as long as the server; change them from the test.
std::shared_ptr<FakeInvoicePaymentKnobs> installInvoicePaymentRoutes(FakeIdempiere &fake);

// 0, 1 or 2 active document types of each base (extra ones are made, the
// rest switched off).
void setFakeInvoicePaymentDocTypes(FakeIdempiere &fake, int receiptTypes, int allocationTypes);

struct FakeCustomerInvoice
{
    qint64 customerId = 0;
    qint64 clientId = 1000000;
    qint64 organizationId = 1000000;
    qint64 currencyId = 100;
    double grandTotal = 0;
    // Earlier allocation lines (not receipts of this system).
    QList<double> paidAmounts;
    std::optional<QString> documentNo;
    std::optional<QString> description;
    QString docStatus = QStringLiteral("CO");
    bool salesSide = true;
    // {"M_Product_ID", "QtyEntered", "PriceEntered"}
    QList<Json> lines;
};
qint64 addFakeCustomerInvoice(FakeIdempiere &fake, const FakeCustomerInvoice &invoice);

// What the engine did with one batch.
struct FakeBatchOutcome
{
    int status = 200;
    Json entries = Json::array();
    bool committed = false;
};
// Runs a batch as the server would (the demo makes its past receipts so).
FakeBatchOutcome runFakeInvoicePaymentBatch(FakeIdempiere &fake, FakeInvoicePaymentKnobs &knobs, const Json &operations,
                                            const std::optional<FakeSession> &session = std::nullopt);
