/*
 * Pays the chosen invoices in one batch request and works out whether the server did it, refused
 * it or may have done it. postInvoicePaymentBatch authorises, resolves the configuration,
 * validates, builds the operations, stores a record of the batch, sends it, and lets batchVerdict
 * judge the answer before the cashier's message is chosen. Builder and readers share one order: a
 * payment and its trace per method, then the allocation, 2n + 1 entries for n methods. The stored
 * record is marked failed when the payment may have run, and answered when the outcome is known.
 */
#include "views/Home/invoice/invoice_payment_batch.h"

#include "API/end_points.h"
#include "API/server_read.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "views/Auth/sign_in.h"
#include "views/Home/invoice/invoice_allocation.h"
#include "views/Home/invoice/invoice_payment_errors.h"
#include "views/Home/invoice/possibly_sent_batch.h"

namespace invoicepay {

using json::member;

namespace {

const QString kTag = QStringLiteral("postInvoicePaymentBatch");

// The trace and the allocation lines refer to a payment by this text, so it must be unique within
// the batch; buildFifoAllocationLines refuses a repeated method for that reason.
std::string paymentAlias(qint64 methodId) { return "payment_" + std::to_string(methodId); }

Json operation(const char *path, const std::string &alias, Json body)
{
    Json op = Json::object();
    op["method"] = "POST";
    op["path"] = path;
    op["responseAlias"] = alias;
    op["body"] = std::move(body);
    return op;
}

// Turns a position in the reply into words for the cashier. With two methods the allocation is at
// 4, and index 3 gives 3 / 2 + 1 = 2, the trace of payment 2. The allocation is tested first
// because its even index would otherwise read as a third payment.
QString entryLabel(qsizetype index, qsizetype allocationIndex)
{
    if (index == allocationIndex)
        return QStringLiteral("la asignación");
    const qsizetype method = index / 2 + 1;
    return index % 2 ? QStringLiteral("la traza del pago %1").arg(method) : QStringLiteral("el pago %1").arg(method);
}

// One entry of the reply that tells what its operation did: a success with
// the record it made (a map with an id), or a refusal in the server's own
// words.
enum class EntryReading { Made, Refused, Unreadable };
EntryReading readEntry(const Json &entry)
{
    const std::optional<qint64> status = _asInt(member(entry, "statusCode"));
    if (!entry.is_object() || !status)
        return EntryReading::Unreadable;
    const Json body = member(entry, "body");
    if (*status >= 200 && *status < 300) {
        // A success status without a usable id proves no record, so it counts as unreadable and
        // not as a refusal.
        const std::optional<qint64> id = body.is_object() ? _asInt(member(body, "id")) : std::nullopt;
        return id && *id >= 1 ? EntryReading::Made : EntryReading::Unreadable;
    }
    // The entry is dressed up as a response of its own, so that api::writeVerdict applies the same
    // rule to one operation as to a whole answer.
    HttpResponse operationAnswer;
    operationAnswer.status = int(*status);
    operationAnswer.body = json::dump(body);
    return api::writeVerdict(operationAnswer) == api::WriteVerdict::NotSaved ? EntryReading::Refused
                                                                             : EntryReading::Unreadable;
}

// What the batch's answer says about its payments. The server's own answer
// is the list of its operations' entries (the reply), read whole: a 2xx is
// done only with one entry per operation, each with its record; a refused
// batch is rolled back and shows, in its entry, the server's error object of
// the operation that failed. Anything else ([], [{}], entries missing or
// without their status) leaves the batch possibly committed.
api::WriteVerdict batchVerdict(const HttpResponse &response, const Json &reply, qsizetype operations)
{
    const bool answered2xx = response.status >= 200 && response.status < 300;
    // Without a list of entries a 2xx does not tell which operations ran; another status is left
    // to the general rule for writes.
    if (!reply.is_array())
        return answered2xx ? api::WriteVerdict::PossiblyDone : api::writeVerdict(response);
    // A gateway's status says nothing of the server behind it, whatever
    // its body holds.
    if (response.status == 502 || response.status == 504)
        return api::WriteVerdict::PossiblyDone;
    qsizetype made = 0;
    for (const Json &entry : reply) {
        const EntryReading reading = readEntry(entry);
        if (reading == EntryReading::Refused)
            return api::WriteVerdict::NotSaved;
        made += reading == EntryReading::Made ? 1 : 0;
    }
    // Both counts are needed. Two methods make five operations: four good entries are too few, and
    // five good ones among six are not the expected reply either.
    if (answered2xx && made == operations && qsizetype(reply.size()) == operations)
        return api::WriteVerdict::Done;
    return api::WriteVerdict::PossiblyDone;
}

QList<qint64> invoiceIdsOf(const QList<OpenInvoiceRecord> &invoices)
{
    QList<qint64> ids;
    // An unreadable id would be kept as 0, but the batch builder has already refused such an
    // invoice by the time this runs.
    for (const OpenInvoiceRecord &invoice : invoices)
        ids.append(_asInt(member(invoice, "id")).value_or(0));
    return ids;
}

// The caller sets possiblySent itself where the batch went out.
InvoicePaymentBatchResult failed(const QString &message)
{
    InvoicePaymentBatchResult result;
    result.success = false;
    result.message = message;
    return result;
}

} // namespace

// Gives the day in local time, not UTC, so a payment late in the evening keeps the cashier's date.
// Month and day are padded to two digits, whatever the locale.
QString _formatDate(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// Null, empty and blank values all become none, so a caller has one case to test.
std::optional<QString> _optionalText(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    const QString text = json::textOrEmpty(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

Json buildInvoicePaymentPayload(qint64 customerId, qint64 bankAccountId, qint64 currencyId, const QDateTime &date,
                                qint64 organizationId, qint64 receiptDocTypeId, double amount, qint64 tenderTypeId,
                                const QString &tenderTypeCode)
{
    const std::string day = _formatDate(date).toStdString();
    Json body = Json::object();
    body["AD_Org_ID"] = organizationId;
    body["C_BankAccount_ID"] = bankAccountId;
    // The double braces build an object with the single member "id", not an array of two strings.
    body["TenderType"] = Json{{"id", tenderTypeCode.trimmed().toStdString()}};
    body["C_Currency_ID"] = currencyId;
    body["C_POSTenderType_ID"] = tenderTypeId;
    body["C_DocType_ID"] = receiptDocTypeId;
    body["PayAmt"] = _roundMoney(amount);
    body["C_BPartner_ID"] = customerId;
    body["DateTrx"] = day;
    body["DateAcct"] = day;
    // validateInvoicePaymentBatchResponse later demands this same code as the document status of
    // the payments and the allocation.
    body["doc-action"] = "CO";
    return body;
}

Json buildInvoicePaymentBatch(qint64 customerId, qint64 bankAccountId, const InvoicePaymentConfiguration &configuration,
                              const QDateTime &date, const QList<OpenInvoiceRecord> &invoices, qint64 organizationId,
                              const QList<PaymentMethodRecord> &paymentMethods, std::optional<qint64> posId,
                              qint64 salesRepId)
{
    // Runs first because its checks refuse bad ids, amounts, repeated methods and unequal totals;
    // the value_or(0) below is therefore never used as an id.
    const QList<Json> lines = buildFifoAllocationLines(customerId, invoices, organizationId, paymentMethods);
    Json operations = Json::array();
    for (const PaymentMethodRecord &method : paymentMethods) {
        const qint64 methodId = _asInt(member(method, "id")).value_or(0);
        const QString code = json::textOrEmpty(member(method, "tenderTypeID")).trimmed();
        if (code.isEmpty())
            throw InvoiceArgumentError(QStringLiteral("Un método de pago no tiene TenderType configurado."));
        const double amount = _asDouble(member(method, "amount"));
        const std::string alias = paymentAlias(methodId);
        // The payment goes in before the trace that refers to its id. The readers of the reply
        // rely on payments at even and traces at odd positions.
        operations.push_back(operation("v1/windows/payment-and-receipt", alias,
                                       buildInvoicePaymentPayload(customerId, bankAccountId, configuration.currencyId,
                                                                  date, organizationId, configuration.receiptDocTypeId,
                                                                  amount, methodId, code)));
        Json trace = Json::object();
        trace["AD_Org_ID"] = organizationId;
        trace["C_Payment_ID"] = "@" + alias + "$.id@";
        trace["SalesRep_ID"] = salesRepId;
        // Without a POS the member is left out, not sent as null.
        if (posId)
            trace["C_POS_ID"] = *posId;
        operations.push_back(
            operation("v1/models/QVR_POSPaymentTrace", "payment_trace_" + std::to_string(methodId), std::move(trace)));
    }
    // Taken from the same moment as the payments, so all documents of the batch carry one day.
    const std::string day = _formatDate(date).toStdString();
    Json allocation = Json::object();
    allocation["AD_Org_ID"] = organizationId;
    allocation["C_DocType_ID"] = configuration.allocationDocTypeId;
    allocation["C_Currency_ID"] = configuration.currencyId;
    allocation["DateTrx"] = day;
    allocation["DateAcct"] = day;
    allocation["IsManual"] = true;
    allocation["ApprovalAmt"] = 0;
    Json lineList = Json::array();
    for (const Json &line : lines)
        lineList.push_back(line);
    allocation["C_AllocationLine"] = std::move(lineList);
    allocation["doc-action"] = "CO";
    // Last, because its lines refer to the payments by alias, and because the reply's readers look
    // for the allocation in the final entry.
    operations.push_back(operation("v1/models/C_AllocationHdr", "allocation", std::move(allocation)));
    return operations;
}

// Takes the first non-blank text in the order of the keys listed. An object with none of them
// comes back as its whole JSON, so the cashier still sees what the server said.
QString _extractBatchError(const Json &body)
{
    if (!body.is_object())
        return json::textOrEmpty(body).trimmed();
    for (const char *key : {"detail", "summary", "title", "message"}) {
        const QString text = json::textOrEmpty(member(body, key)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString::fromStdString(body.dump());
}

// Returns none when each operation is confirmed, otherwise a message on the first problem in batch
// order. It words the result, while batchVerdict decides whether the batch may have been
// committed.
std::optional<QString> validateInvoicePaymentBatchResponse(const Json &reply, int paymentMethodCount)
{
    if (!reply.is_array() || reply.empty())
        return QStringLiteral(
            "El servidor no devolvió una respuesta batch válida; puede no soportar batch/responseAlias.");
    // Three methods give seven entries, with the allocation at index 6.
    const qsizetype expected = qsizetype(paymentMethodCount) * 2 + 1;
    const qsizetype allocationIndex = expected - 1;
    qsizetype index = 0;
    for (const Json &entry : reply) {
        const QString label = entryLabel(index, allocationIndex);
        if (!entry.is_object())
            return QStringLiteral("Respuesta inválida para %1.").arg(label);
        const std::optional<qint64> status = _asInt(member(entry, "statusCode"));
        if (!status || (*status != 200 && *status != 201 && *status != 202)) {
            const QString error = _extractBatchError(member(entry, "body"));
            return error.isEmpty() ? QStringLiteral("Falló ") + label
                                   : QStringLiteral("Falló %1: %2").arg(label, error);
        }
        const Json body = member(entry, "body");
        if (!body.is_object())
            return label + QStringLiteral(" no devolvió un registro verificable.");
        const std::optional<qint64> id = _asInt(member(body, "id"));
        if (!id || *id < 1)
            return label + QStringLiteral(" no devolvió un ID válido.");
        // Traces carry no document action, so they need an id but no completed status.
        const bool isTrace = index != allocationIndex && index % 2 == 1;
        if (!isTrace) {
            // The status may be plain text or an object; "CO" and {"id": "CO"} read the same.
            Json docStatus = json::firstPresent(body, {"DocStatus", "doc-status"});
            if (docStatus.is_object())
                docStatus = member(docStatus, "id");
            const std::optional<QString> state = _optionalText(docStatus);
            // A missing status is an empty optional, differs from the code and is reported as
            // "desconocido".
            if (state != QStringLiteral("CO"))
                return QStringLiteral("%1 no completó el documento (estado: %2).")
                    .arg(label, state.value_or(QStringLiteral("desconocido")));
        }
        ++index;
    }
    // The count is compared after the entries, so a batch that stopped at its second operation
    // reports that operation's error and not merely a short reply.
    if (qsizetype(reply.size()) == expected)
        return std::nullopt;
    return QStringLiteral("El servidor devolvió %1 operaciones exitosas; se esperaban %2. El batch se detuvo antes de "
                          "completar todas las operaciones.")
        .arg(reply.size())
        .arg(expected);
}

// Expects a reply that validateInvoicePaymentBatchResponse has accepted. It checks the length
// again, because it reads entries by position, but takes an absent id as 0 without complaint.
InvoicePaymentReceipt buildInvoicePaymentReceiptFromBatch(const QString &customerAddress, qint64 customerId,
                                                          const QString &customerName, const QString &customerTaxId,
                                                          const QDateTime &date, const Json &reply,
                                                          const QList<OpenInvoiceRecord> &invoices,
                                                          const QList<PaymentMethodRecord> &paymentMethods,
                                                          std::optional<qint64> posId, qint64 salesRepId,
                                                          const QString &salesRepName)
{
    const size_t expected = size_t(paymentMethods.size()) * 2 + 1;
    if (!reply.is_array() || reply.size() != expected)
        throw InvoiceArgumentError(
            QStringLiteral("No se puede construir el recibo desde una respuesta batch inválida."));
    // Within range thanks to the length check above; the allocation is the final entry.
    const Json allocation = member(reply[expected - 1], "body");

    InvoicePaymentReceipt receipt;
    for (qsizetype i = 0; i < paymentMethods.size(); ++i) {
        const PaymentMethodRecord &method = paymentMethods[i];
        // Skips the traces: the second method, i = 1, has its payment at entry 2.
        const Json body = member(reply[size_t(i) * 2], "body");
        InvoicePaymentReceiptPayment payment;
        payment.id = _asInt(member(body, "id")).value_or(0);
        const Json number = json::firstPresent(body, {"DocumentNo", "documentNo"});
        // The id stands in when the server gave no document number.
        payment.documentNo = number.is_null() ? QString::number(payment.id) : json::textOrEmpty(number);
        const Json name = json::firstPresent(method, {"name", "Name", "identifier"});
        payment.methodName = name.is_null() ? QStringLiteral("Pago") : json::textOrEmpty(name);
        // What the cashier typed, not the server's PayAmt.
        payment.amount = _roundMoney(_asDouble(member(method, "amount")));
        receipt.payments.append(payment);
    }
    for (const OpenInvoiceRecord &record : invoices) {
        InvoicePaymentReceiptInvoice invoice;
        invoice.id = _asInt(member(record, "id")).value_or(0);
        // Falls back to the invoice's id, so that the receipt can still name it.
        invoice.documentNo = json::textOrEmpty(json::firstPresent(record, {"documentNo", "DocumentNo", "id"}));
        invoice.originalAmount = _roundMoney(_asDouble(json::firstPresent(record, {"grandTotal", "GrandTotal"})));
        invoice.appliedAmount = _roundMoney(_asDouble(member(record, "amountToPay")));
        receipt.invoices.append(invoice);
    }
    receipt.allocationId = _asInt(member(allocation, "id")).value_or(0);
    // Stays empty when the number is missing; unlike a payment, the allocation does not fall back
    // to its id.
    receipt.documentNo = _optionalText(json::firstPresent(allocation, {"DocumentNo", "documentNo"}));
    receipt.date = date;
    receipt.customerId = customerId;
    receipt.customerName = customerName;
    receipt.customerTaxId = customerTaxId;
    receipt.customerAddress = customerAddress;
    receipt.salesRepId = salesRepId;
    receipt.salesRepName = salesRepName;
    receipt.posId = posId;
    receipt.hasTraceConflict = false;
    return receipt;
}

// The parameters are taken by value because the coroutine goes on using them after it suspends,
// when the caller's own objects may be gone. Exceptions raised in the try block come back as a
// failed result.
QCoro::Task<InvoicePaymentBatchResult> postInvoicePaymentBatch(InvoicePaymentBatchRequest request,
                                                               ScreenContext context, api::WriteSession write)
{
    const PossiblySentBatches batchesOut;
    // Bound to the list of the sign-in the payment began with: its answer
    // settles it there, even after a log-out, a change of client or a
    // sign-in to another server.
    std::optional<PossiblySentBatch> outgoing;
    // These flags tell the handlers how far the work got: stored means the batch's record is on
    // disk, sent that the request is out with no answer yet, and checkingContext that
    // _validateInvoiceContext is running.
    bool stored = false;
    bool sent = false;
    bool checkingContext = false;
    try {
        QCoro::Task<> authorizing = authorizeWhileSessionLasts(context, write);
        co_await std::move(authorizing);
        QCoro::Task<InvoicePaymentConfiguration> resolving
            = resolveInvoicePaymentConfiguration(request.bankAccountId, context, write);
        const InvoicePaymentConfiguration configuration = co_await std::move(resolving);
        checkingContext = true;
        _validateInvoiceContext(configuration.currencyId, request.invoices, request.organizationId);
        // Cleared at once, so an InvoiceArgumentError from the batch builder is not taken for one
        // from the context check.
        checkingContext = false;
        // Read once for the whole batch; separate readings around midnight could give its
        // documents different days.
        const QDateTime now = Clock::now();
        const Json operations = buildInvoicePaymentBatch(request.customerId, request.bankAccountId, configuration, now,
                                                         request.invoices, request.organizationId,
                                                         request.paymentMethods, request.posId, request.salesRepId);
        // Without a token nothing is sent.
        if (!write.hasToken())
            throw std::runtime_error("sin valor de autorización");
        const QByteArray method = QByteArrayLiteral("POST");
        const QUrl url = write.onItsServer(QUrl(EndPoints::batch()));
        const QByteArray contentType = serverread::contentTypeUtf8;
        // Built before the record is stored, so a failure while building or serialising leaves
        // nothing on disk to settle.
        const QByteArray payload = json::dump(operations);
        // On disk before the first byte goes out: a crash or a kill from here
        // on leaves the customer refused until the invoices are read again.
        outgoing = batchesOut.sending(request.customerId, invoiceIdsOf(request.invoices), write.list());
        if (!batchesOut.store(*outgoing)) {
            // Not on disk, not sent: nothing of it may hold the customer.
            batchesOut.forget(*outgoing);
            // Thrown while stored is still false, so the handler leaves the forgotten record
            // alone.
            throw InvoicePaymentException(tx(QStringLiteral("invoicePaymentNotStored")));
        }
        stored = true;
        // Set before the send, so an exception during the wait is examined as a possibly completed
        // payment.
        sent = true;
        // Sent once: a lost answer is reported, never followed by a second
        // batch that could pay the same invoices twice. A 401 ran nothing:
        // after a new sign-in of its own session the batch goes once more.
        QCoro::Task<HttpResponse> sending = write.send(method, url, contentType, payload);
        const HttpResponse response = co_await std::move(sending);
        // The answer is in hand, so a later exception is no longer taken for a lost reply.
        sent = false;

        // A reply that is empty or not JSON is no batch reply at all.
        Json reply;
        // If parsing fails, reply stays null, which batchVerdict handles as an answer without a
        // list.
        if (!response.body.isEmpty()) {
            if (const std::optional<Json> parsed = json::tryParse(response.body))
                reply = *parsed;
        }
        const bool answered2xx = response.status >= 200 && response.status < 300;
        const qsizetype operationCount = qsizetype(operations.size());
        if (batchVerdict(response, reply, operationCount) == api::WriteVerdict::PossiblyDone) {
            batchesOut.markFailed(*outgoing);
            // Not the server's own answer (a proxy's page, a cut body, a
            // gateway time-out, a reply short of its entries): the batch may
            // have committed, so nothing here may suggest sending it again.
            // A proxy's page is no batch reply: it goes to the log, not to
            // the cashier.
            QString message = QStringLiteral("Error en el batch (%1).").arg(response.status);
            QString logged = QStringLiteral("Error en el batch (%1): %2").arg(response.status).arg(response.logText());
            // Three cases: a 2xx without a list gets the validator's wording, a 2xx with an
            // incomplete list gets the "unconfirmed" text, and any other status keeps the short
            // message with its number.
            if (answered2xx && !reply.is_array()) {
                // The server answered, with no reply that can be read.
                message
                    = validateInvoicePaymentBatchResponse(reply, int(request.paymentMethods.size())).value_or(message);
                logged = message;
            } else if (answered2xx) {
                // Entries missing or unreadable: not one of them a refusal.
                message = tx(QStringLiteral("invoicePaymentUnconfirmed"));
                const std::optional<QString> unconfirmed
                    = validateInvoicePaymentBatchResponse(reply, int(request.paymentMethods.size()));
                logged = QStringLiteral("%1 %2 (%3): %4")
                             .arg(message, unconfirmed.value_or(QString()))
                             .arg(response.status)
                             .arg(response.logText());
            }
            CurrentLogMessage::add(logged, kTag, QStringLiteral("ERROR"));
            // Added after logging, so the advice to look at the history reaches the cashier but
            // not the log.
            message += QLatin1Char(' ') + tx(QStringLiteral("invoicePaymentCheckHistory"));
            InvoicePaymentBatchResult result = failed(message);
            // Tells the caller that sending again could pay the invoices twice.
            result.possiblySent = true;
            co_return result;
        }
        std::optional<QString> message = validateInvoicePaymentBatchResponse(reply, int(request.paymentMethods.size()));
        // Needs both: the validator can object to a 2xx reply, for example when a document was
        // created but not completed.
        if (answered2xx && !message) {
            // The receipt shows when the answer arrived, not the time read for the batch.
            const QDateTime arrived = Clock::now();
            InvoicePaymentReceipt receipt = buildInvoicePaymentReceiptFromBatch(
                request.customerAddress, request.customerId, request.customerName, request.customerTaxId, arrived,
                reply, request.invoices, request.paymentMethods, request.posId, request.salesRepId,
                request.salesRepName);
            InvoicePaymentBatchResult result;
            result.success = true;
            result.response = reply;
            result.allocationId = receipt.allocationId;
            result.allocationDocumentNo = receipt.documentNo;
            result.payments = receipt.payments;
            // Moved last, since the lines above still copy from the receipt.
            result.receipt = std::move(receipt);
            batchesOut.answered(*outgoing);
            co_return result;
        }
        // The server's own answer: refused, or made what it says.
        batchesOut.answered(*outgoing);
        if (!message)
            message = QStringLiteral("Error en el batch (%1): %2").arg(response.status).arg(response.logText());
        CurrentLogMessage::add(*message, kTag, QStringLiteral("ERROR"));
        InvoicePaymentBatchResult result = failed(*message);
        co_return result;
    } catch (const std::exception &failure) {
        // A handler cannot co_await, so the record is settled here with plain calls.
        const QString text = failureText(failure);
        CurrentLogMessage::add(QStringLiteral("Excepción en pago y asignación: ") + text, kTag,
                               QStringLiteral("ERROR"));
        QString message = text;
        // The app's own check of the chosen invoices: the cashier reads its
        // message, not the form of the exception that carried it.
        if (const auto *refused = dynamic_cast<const InvoiceArgumentError *>(&failure); refused && checkingContext)
            message = refused->message();
        // A failure before the send, such as a missing token, cannot have paid anything. After it,
        // the kind of exception decides whether the server may have run the batch.
        const bool possiblySent = sent && http::writeMayHaveRun(failure);
        if (possiblySent)
            message += QLatin1Char(' ') + tx(QStringLiteral("invoicePaymentCheckHistory"));
        // The record follows the same decision as the message: failed when the payment is in
        // doubt, answered when it surely did not run. With nothing stored there is nothing to
        // settle.
        if (stored && possiblySent)
            batchesOut.markFailed(*outgoing);
        else if (stored)
            batchesOut.answered(*outgoing);
        InvoicePaymentBatchResult result = failed(message);
        result.possiblySent = possiblySent;
        co_return result;
    } catch (...) {
        const QString text = QStringLiteral("error desconocido");
        CurrentLogMessage::add(QStringLiteral("Excepción en pago y asignación: ") + text, kTag,
                               QStringLiteral("ERROR"));
        // Nothing tells what happened to a batch that went out.
        if (stored && sent)
            batchesOut.markFailed(*outgoing);
        else if (stored)
            batchesOut.answered(*outgoing);
        InvoicePaymentBatchResult result = failed(text);
        // An unknown exception cannot be examined, so a batch still waiting for its answer is
        // reported as possibly paid.
        result.possiblySent = stored && sent;
        co_return result;
    }
}

} // namespace invoicepay
