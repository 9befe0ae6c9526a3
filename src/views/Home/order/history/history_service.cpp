/*
 * Reads the sales order history from the server and sends the later actions on a saved document. A
 * page read turns the search criteria into one filter, resolves customer text to ids in a query of
 * its own, and maps every row through historyOrderFromRow. The writes share one path: post under
 * the given write session, check the status, read the process verdict, and turn whatever was
 * thrown into a logged result. That result keeps a write that surely failed apart from one the
 * server may have carried out, and the difference rests on the exception type raised along the
 * way. Reads of orders and customers raise to their caller instead.
 */
#include "views/Home/order/history/history_service.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/pos.h"
#include "API/server_read.h"
#include "API/user_data.h"
#include "API/write_answer.h"
#include "platform/clock.h"
#include "platform/json_read.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "views/Auth/sign_in.h"

#include <QSet>
#include <initializer_list>
#include <stdexcept>

namespace {

const QByteArray kContentType = QByteArrayLiteral("application/json; charset=UTF-8");

// Relations the server is asked to nest in each order row. historyOrderFromRow reads through them
// with at() and lenientList(), which tolerate absence, so a relation removed here shows up as null
// fields or empty lists and not as an error.
const QString kOrderExpand = QStringLiteral(
    "C_OrderLine($orderby=Created;$expand=C_Tax_ID,M_Product_ID,C_Charge_ID),Bill_Location_ID,C_BPartner_ID,"
    "Bill_User_ID,C_POSPayment,C_DocTypeTarget_ID,Ref_Order_ID,"
    "C_Invoice($select=C_Invoice_ID,RelatedInvoice_ID,DocStatus,C_DocType_ID)");

// toStdString() yields UTF-8 and exceptionDescription() reads what() back as UTF-8, so accented
// messages reach the log intact.
std::runtime_error runtimeError(const QString &message) { return std::runtime_error(message.toStdString()); }

// The member at a dotted path; null when a step is missing or not a map.
Json at(const Json &value, std::initializer_list<const char *> path)
{
    // Walks by pointer, so just the value finally reached is copied. With {"DocStatus": {"id":
    // "DR"}} the path DocStatus, id gives "DR"; with {"DocStatus": "DR"} it gives null, because a
    // string has no members to step into.
    const Json *current = &value;
    for (const char *key : path) {
        if (!current->is_object())
            return Json();
        const auto it = current->find(key);
        if (it == current->end())
            return Json();
        current = &*it;
    }
    return *current;
}

// A missing, null or non-list member becomes an empty list, so callers can loop over the result
// without a check. They also cannot tell an absent list from an empty one.
Json lenientList(const Json &row, const char *key)
{
    const Json value = at(row, {key});
    return value.is_array() ? value : Json::array();
}

std::optional<qint64> referenceInt(const Json &value) { return json::referenceId(value); }

// "row-count" as an integer, else the number of rows received.
qint64 rowCountOr(const Json &answer, qint64 received)
{
    // A missing, null or non-integer count falls back to `received`. The customer loop passes the
    // size of its current page there, so without a usable count it stops after that page.
    const auto it = answer.find("row-count");
    if (it == answer.end() || it->is_null())
        return received;
    bool ok = false;
    const qint64 parsed = json::textOf(*it).toLongLong(&ok);
    return ok ? parsed : received;
}

// A list or a bare value at the top level raises here, which lets callers use find() on the result
// directly.
Json parseObject(const HttpResponse &response)
{
    Json answer = serverread::decodeUtf8(response);
    if (!answer.is_object())
        throw runtimeError(QStringLiteral("respuesta que no es un objeto JSON"));
    return answer;
}

// An exception_ptr can be looked into only by rethrowing it. The pointer must not be null; callers
// pass what current_exception() gave them inside a handler.
QString exceptionDescription(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Exception: error desconocido");
    }
}

// A write went out and its answer cannot be read (cut, not a map, a
// gateway's page, a process answer without a boolean "isError"): the server
// may have done it.
class UnreadableWriteAnswer : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// True when the failure leaves the write possibly done: sent with no answer,
// or answered with something that is not the server's own readable answer.
bool writeMayHaveBeenDone(std::exception_ptr error)
{
    // Rethrowing a null pointer is undefined, so it has to be ruled out before the try block
    // below.
    if (!error)
        return false;
    if (http::sentWithoutAnswer(error))
        return true;
    // The type decides: UnreadableWriteAnswer means possibly done, while a plain runtime_error,
    // such as the one requireStatus() raises for NotSaved, means not done. Raising the wrong type
    // in a write therefore changes what the caller is told.
    try {
        std::rethrow_exception(error);
    } catch (const UnreadableWriteAnswer &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Throws for an answer that is no success status: a plain failure when the
// server's own error says nothing was saved, else a possibly done one.
void requireStatus(const HttpResponse &response, std::initializer_list<int> accepted, const QString &refusal)
{
    // With {200, 201} accepted, a 201 returns here; a 500 goes on to the verdict, which picks the
    // exception type that writeMayHaveBeenDone() later tells apart.
    for (int status : accepted)
        if (response.status == status)
            return;
    const QString description = refusal + QString::number(response.status);
    if (api::writeVerdict(response) == api::WriteVerdict::NotSaved)
        throw runtimeError(description);
    throw UnreadableWriteAnswer(description.toStdString());
}

// The verdict of a process answered 200, copied as it came. Only a boolean
// "isError" is a verdict: any other answer leaves the process possibly run.
ActionResult processResult(const HttpResponse &response)
{
    const api::ProcessVerdict verdict = api::processVerdict(response);
    // The verdict carries no summary text, so the body is parsed once more to get it. A body that
    // fails this parse is treated like an unreadable verdict.
    const std::optional<Json> answer = json::tryParse(response.body);
    if (verdict == api::ProcessVerdict::Unreadable || !answer)
        throw UnreadableWriteAnswer(
            QStringLiteral("respuesta del proceso sin \"isError\" legible: %1").arg(response.logText()).toStdString());
    ActionResult result = Json::object();
    // "success" says that the process gave a readable verdict, not that it did its work. A process
    // that ran and refused gives success true together with isError true, so callers have to look
    // at both.
    result["success"] = true;
    result["isError"] = verdict == api::ProcessVerdict::Failed;
    result["summary"] = at(*answer, {"summary"});
    return result;
}

ActionResult actionFailure(std::exception_ptr error)
{
    ActionResult result = Json{{"success", false}};
    // The key is left out, not set to false, when the write cannot have been done.
    if (writeMayHaveBeenDone(error))
        result["possiblySent"] = true;
    return result;
}

// Keeps the part before the 'T' of the ISO text, so yyyy-MM-ddTHH:mm:ss becomes yyyy-MM-dd.
QString today() { return Clock::now().toString(Qt::ISODate).section(QLatin1Char('T'), 0, 0); }

} // namespace

OrderRecord historyOrderFromRow(const Json &row)
{
    if (!row.is_object())
        throw runtimeError(QStringLiteral("fila de orden que no es un objeto"));
    // The status is the one mandatory field: every other one below may end up null or empty. It is
    // checked before anything is built.
    const Json status = at(row, {"DocStatus", "id"});
    if (status.is_null())
        throw runtimeError(QStringLiteral("orden sin DocStatus"));
    OrderRecord order = Json::object();
    order["id"] = at(row, {"id"});
    order["AD_Org_ID"] = json::intOrNull(referenceInt(at(row, {"AD_Org_ID"})));
    order["Created"] = at(row, {"Created"});
    order["DocumentNo"] = at(row, {"DocumentNo"});
    order["DateOrdered"] = at(row, {"DateOrdered"});
    order["GrandTotal"] = at(row, {"GrandTotal"});
    order["TotalLines"] = at(row, {"TotalLines"});
    order["refOrderId"] = json::intOrNull(referenceInt(at(row, {"Ref_Order_ID"})));
    Json bpartner = Json::object();
    bpartner["id"] = at(row, {"C_BPartner_ID", "id"});
    bpartner["name"] = at(row, {"C_BPartner_ID", "Name"});
    // The address is the display text of the location nested in the billing location, so it needs
    // both levels in the answer.
    bpartner["location"] = at(row, {"Bill_Location_ID", "C_Location_ID", "identifier"});
    bpartner["taxID"] = at(row, {"C_BPartner_ID", "TaxID"});
    bpartner["phone"] = at(row, {"Bill_User_ID", "Phone"});
    order["bpartner"] = std::move(bpartner);
    Json doctype = Json::object();
    doctype["id"] = at(row, {"C_DocTypeTarget_ID", "id"});
    doctype["FE_tipoDocumento"] = at(row, {"C_DocTypeTarget_ID", "FE_tipoDocumento", "identifier"});
    doctype["name"] = at(row, {"C_DocTypeTarget_ID", "Name"});
    // Copied in whatever form the server sent it, unlike FE_tipoDocumento above, which is reduced
    // to its identifier.
    doctype["subtype"] = at(row, {"C_DocTypeTarget_ID", "DocSubTypeSO"});
    order["doctypetarget"] = std::move(doctype);
    Json salesRep = Json::object();
    salesRep["id"] = at(row, {"SalesRep_ID", "id"});
    salesRep["name"] = at(row, {"SalesRep_ID", "identifier"});
    order["SalesRep_ID"] = std::move(salesRep);
    // The three lists are passed on with their rows unchanged; C_POSPayment is renamed to
    // "payments".
    order["C_OrderLine"] = lenientList(row, "C_OrderLine");
    order["C_Invoice"] = lenientList(row, "C_Invoice");
    order["payments"] = lenientList(row, "C_POSPayment");
    order["DocStatus"] = status;
    return order;
}

QCoro::Task<QList<qint64>> _fetchHistoryCustomerIds(QString customerText)
{
    // Lowercased here and with tolower() in the filter, so the match ignores case. The text is
    // escaped because it is placed between single quotes.
    const QString t = escapeODataText(customerText.toLower());
    const QString filter = QStringLiteral("IsCustomer eq true and (contains(tolower(Name), '") + t
        + QStringLiteral("') or contains(tolower(TaxID), '") + t + QStringLiteral("'))");
    // `ids` keeps the order of arrival and `seen` drops repeats, which reading by offset can
    // produce when rows shift between two requests.
    QList<qint64> ids;
    QSet<qint64> seen;
    qint64 received = 0;
    for (;;) {
        const QUrl url = query::Url(EndPoints::cBPartner())
                             .skip(received)
                             .select(QStringLiteral("C_BPartner_ID"))
                             .filter(filter)
                             .url();
        const HttpResponse response = co_await api::authorizedGet(url, kContentType);
        if (response.status != 200)
            throw runtimeError(QStringLiteral("No se pudieron buscar los terceros (%1).").arg(response.status));
        const Json answer = parseObject(response);
        const Json records = lenientList(answer, "records");
        qint64 pageRows = 0;
        for (const Json &record : records) {
            if (!record.is_object())
                continue;
            // Rows without a usable id still count, because the next skip is measured in rows and
            // not in ids found.
            ++pageRows;
            Json idValue = at(record, {"id"});
            if (idValue.is_null())
                idValue = at(record, {"C_BPartner_ID"});
            if (idValue.is_null())
                continue;
            bool ok = false;
            const qint64 id = json::textOf(idValue).toLongLong(&ok);
            if (ok && !seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
        const qint64 rowCount = rowCountOr(answer, pageRows);
        // An empty page ends the read whatever the count says; otherwise the offset would stand
        // still and the same request would repeat without end.
        if (pageRows == 0)
            co_return ids;
        // With a row count of 250 and pages of 100, `received` goes 100, 200, 250, and the third
        // page ends the loop.
        received += pageRows;
        if (received >= rowCount)
            co_return ids;
    }
}

QCoro::Task<QList<Json>> conversionDocTypes()
{
    // Outside point-of-sale mode the list already held is returned and no request is made.
    if (!POS::isPOSMode)
        co_return POS::docTypesComplete;
    // The handlers below just note the reason; logging and the fall back to the terminal's list
    // happen once, after them.
    QString problem;
    try {
        if (!EndPoints::baseURL)
            throw runtimeError(QStringLiteral("sin URL del servidor"));
        const QUrl url = query::Url(EndPoints::cDocType())
                             .filter(QStringLiteral("DocBaseType eq 'SOO'"))
                             .orderBy(QStringLiteral("Name"))
                             .select(QStringLiteral("Name,DocSubTypeSO,FE_tipoDocumento"))
                             .url();
        const HttpResponse response = co_await api::authorizedGet(url, serverread::contentTypeJson);
        if (response.status != 200)
            throw runtimeError(QStringLiteral("estado %1").arg(response.status));
        // An answer without usable rows returns this list empty. The terminal's list stands in
        // only when something was thrown.
        QList<Json> types;
        for (const Json &row : lenientList(serverread::decodeDeclared(response), "records")) {
            const std::optional<qint64> id = referenceInt(at(row, {"id"}));
            if (!id)
                continue;
            // The id is stored as text. A missing name or subtype becomes an empty string, while a
            // missing FE_tipoDocumento stays null.
            Json entry{{"id", QString::number(*id).toStdString()},
                       {"name", serverread::optText(row, "Name").value_or(QString()).toStdString()},
                       {"DocSubTypeSO", serverread::refIdText(row, "DocSubTypeSO").value_or(QString()).toStdString()},
                       {"FE_tipoDocumento", nullptr}};
            if (const auto fe = serverread::refIdentifier(row, "FE_tipoDocumento"))
                entry["FE_tipoDocumento"] = fe->toStdString();
            types.append(entry);
        }
        co_return types;
    } catch (const std::exception &e) {
        problem = QString::fromUtf8(e.what());
    } catch (...) {
        problem = QStringLiteral("error desconocido");
    }
    CurrentLogMessage::add(QStringLiteral("No se pudieron leer los tipos de documento para convertir: ") + problem,
                           QStringLiteral("conversionDocTypes"), QStringLiteral("WARNING"));
    co_return POS::docTypesComplete;
}

QCoro::Task<PagedResult<OrderRecord>> fetchOrdersPage(ScreenContext context, HistorySearchCriteria criteria,
                                                      qint64 skip)
{
    // The sign-in step is awaited before UserData::id is read for the filter below.
    co_await usuarioAuth(context);
    // Each criterion adds one term and all of them must hold. Own movements of user 7 in
    // organization 3 give "IsSOTrx eq true and SalesRep_ID eq 7 and AD_Org_ID eq 3".
    QStringList terms{QStringLiteral("IsSOTrx eq true")};
    // Without a known user id the term compares with 0 instead of being dropped, so the search
    // does not widen to the orders of everyone.
    if (criteria.onlyMyMovements())
        terms << QStringLiteral("SalesRep_ID eq ") + QString::number(UserData::id.value_or(0));
    if (criteria.organizationId())
        terms << QStringLiteral("AD_Org_ID eq ") + QString::number(*criteria.organizationId());
    if (criteria.docStatus())
        terms << QStringLiteral("DocStatus eq '") + escapeODataText(*criteria.docStatus()) + QLatin1Char('\'');
    const QString documentText = criteria.documentText().trimmed();
    if (!documentText.isEmpty())
        terms << QStringLiteral("contains(tolower(DocumentNo), '") + escapeODataText(documentText.toLower())
                + QStringLiteral("')");
    const QString customerText = criteria.customerText().trimmed();
    if (!customerText.isEmpty()) {
        const QList<qint64> ids = co_await _fetchHistoryCustomerIds(customerText);
        // No matching customer means no matching order, so an empty page is returned without
        // asking for orders. Going on would build an empty "in ()" list.
        if (ids.isEmpty()) {
            const PagedResult<OrderRecord> result{};
            co_return result;
        }
        QStringList idTexts;
        idTexts.reserve(ids.size());
        for (qint64 id : ids)
            idTexts << QString::number(id);
        // Ids 5 and 9 give "C_BPartner_ID in (5,9)".
        terms << QStringLiteral("C_BPartner_ID in (") + idTexts.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    const QUrl url = query::Url(EndPoints::cOrder())
                         .top(kHistoryPageSize)
                         .skip(skip)
                         .filter(terms.join(QStringLiteral(" and ")))
                         .orderBy(QStringLiteral("Created desc"))
                         .expand(kOrderExpand)
                         .url();
    const HttpResponse response = co_await api::authorizedGet(url, kContentType);
    if (response.status != 200)
        throw runtimeError(QStringLiteral("No se pudieron cargar las órdenes (%1).").arg(response.status));
    const Json answer = parseObject(response);
    PagedResult<OrderRecord> page;
    // Rows that are not maps are dropped, but a map without a status makes historyOrderFromRow
    // raise, and that fails the whole page.
    for (const Json &row : lenientList(answer, "records"))
        if (row.is_object())
            page.records.append(historyOrderFromRow(row));
    // Without a usable "row-count" the total covers just the rows of this page.
    page.rowCount = rowCountOr(answer, page.records.size());
    co_return page;
}

QCoro::Task<ActionResult> docComplete(qint64 orderId, api::WriteSession write)
{
    // Declared outside the try block so that the logging and the result after it can still use the
    // exception.
    std::exception_ptr error;
    try {
        Json body = Json::object();
        body["DocAction"] = "CO";
        body["C_Order_ID"] = orderId;
        const QUrl url(Processes::orderExecuteDocAction());
        QCoro::Task<HttpResponse> sending = write.postJson(url, kContentType, body);
        const HttpResponse response = co_await std::move(sending);
        // The status comes first because processResult() looks only at the body. Both raise
        // UnreadableWriteAnswer when the outcome is unknown.
        requireStatus(response, {200}, QStringLiteral("Error al completar documento: "));
        const ActionResult result = processResult(response);
        co_return result;
    } catch (...) {
        error = std::current_exception();
    }
    // Failures before sending and after it both arrive here; actionFailure() tells them apart by
    // the exception.
    CurrentLogMessage::add(QStringLiteral("Error al completar documento:") + exceptionDescription(error),
                           QStringLiteral("docComplete"), QStringLiteral("ERROR"));
    const ActionResult result = actionFailure(error);
    co_return result;
}

QCoro::Task<CreditDocTypeRead> _fetchCreditDocType(api::WriteSession write)
{
    // Lives outside the try block so that a flag set before a throw still reaches the caller
    // through the last co_return.
    CreditDocTypeRead read;
    std::exception_ptr error;
    try {
        const QUrl url = query::Url(EndPoints::cDocType())
                             .filter(QStringLiteral("DocBaseType in ('ARC','APC') and IsSOTrx eq true"))
                             .select(QStringLiteral("Name"))
                             .url();
        QCoro::Task<HttpResponse> reading = write.get(url, kContentType);
        const HttpResponse response = co_await std::move(reading);
        // Has to be set before the status check throws. A 401 while the write's session is still
        // running leaves it false, and the failure then counts as an ordinary failed read.
        read.refusedAfterItsSession = response.status == 401 && write.ended();
        if (response.status != 200)
            throw runtimeError(
                QStringLiteral("Error al cargar Tipo de Documento de Nota Crédito: %1").arg(response.status));
        const Json records = lenientList(parseObject(response), "records");
        // The request asks for no order, so the row used is whichever one the server lists first.
        if (records.empty())
            throw runtimeError(QStringLiteral("sin tipo de documento de nota crédito"));
        read.id = json::int64Of(at(records.front(), {"id"}));
        if (!read.id)
            throw runtimeError(QStringLiteral("id de tipo de documento que no es entero"));
        co_return read;
    } catch (...) {
        error = std::current_exception();
    }
    CurrentLogMessage::add(QStringLiteral("Error al cargar Tipo de Documento de Nota Crédito: ")
                               + exceptionDescription(error),
                           QStringLiteral("_fetchCreditDocType"), QStringLiteral("ERROR"));
    co_return read;
}

QCoro::Task<CreditMemoOutcome> createCreditMemo(qint64 invoiceId, api::WriteSession write)
{
    const QString prefix = QStringLiteral("Error al ejecutar proceso Crear Nota Crédito:");
    const QString tag = QStringLiteral("createCreditMemo");
    std::exception_ptr error;
    try {
        // Without a token nothing is sent, not even the document-type read.
        if (!write.hasToken())
            throw runtimeError(QStringLiteral("sin valor de autorización"));
        QCoro::Task<CreditDocTypeRead> reading = _fetchCreditDocType(write);
        const CreditDocTypeRead docType = co_await std::move(reading);
        // Raised as a plain failure before anything is posted, so the outcome reports neither
        // created nor sentNoAnswer.
        if (docType.refusedAfterItsSession)
            throw runtimeError(QStringLiteral("la sesión de la nota de crédito terminó y el servidor ya no acepta su "
                                              "token: no se envió"));
        Json body = Json::object();
        body["C_Invoice_ID"] = invoiceId;
        // Just the refusal above stops the credit note. After any other failed read the id is
        // empty, and the process is asked with a null document type.
        body["C_DocType_ID"] = json::intOrNull(docType.id);
        body["DateInvoiced"] = today().toStdString();
        body["DateAcct"] = today().toStdString();
        body["DocAction"] = "CO";
        body["IsCreateAllocation"] = true;
        const QUrl url(Processes::createCreditMemo());
        QCoro::Task<HttpResponse> sending = write.postJson(url, kContentType, body);
        const HttpResponse response = co_await std::move(sending);
        // Unlike the other two writes, this one takes 201 as well as 200.
        requireStatus(response, {200, 201}, QStringLiteral("Error al ejecutar proceso Crear Nota Crédito: "));
        // The verdict of every process: made only when "isError" is exactly
        // false. Any other answer (cut, empty, a foreign map, "true" as text)
        // may hide a credit note that was made.
        const api::ProcessVerdict verdict = api::processVerdict(response);
        if (verdict == api::ProcessVerdict::Unreadable)
            throw UnreadableWriteAnswer(
                QStringLiteral("respuesta ilegible (%1): %2").arg(response.status).arg(response.logText()).toStdString());
        // A process that ran and refused the credit note is no success.
        if (verdict == api::ProcessVerdict::Failed) {
            // The body is read again for its summary. When there is none, the log line holds the
            // prefix alone.
            const Json answer = json::tryParse(response.body).value_or(Json());
            const Json summary = at(answer, {"summary"});
            QString summaryText;
            if (!summary.is_null()) {
                summaryText = json::textOf(summary);
            }
            CurrentLogMessage::add(prefix + summaryText, tag, QStringLiteral("ERROR"));
            // Both flags stay false: the process answered clearly, so there is no credit note and
            // no doubt about one.
            const CreditMemoOutcome refused;
            co_return refused;
        }
        const CreditMemoOutcome created{.created = true};
        co_return created;
    } catch (...) {
        error = std::current_exception();
    }
    CurrentLogMessage::add(prefix + exceptionDescription(error), tag, QStringLiteral("ERROR"));
    // True for a lost or unreadable answer, false for a failure before sending or a refusal the
    // server stated itself. The caller needs it to decide whether the order must be read again.
    const CreditMemoOutcome failed{.sentNoAnswer = writeMayHaveBeenDone(error)};
    co_return failed;
}

// Follows the same steps as docComplete, with the invoice id as the whole body. An answer that
// leaves the outcome open gives "possiblySent" here too.
QCoro::Task<ActionResult> syncFEProcess(qint64 invoiceId, api::WriteSession write)
{
    std::exception_ptr error;
    try {
        const Json body = Json{{"C_Invoice_ID", invoiceId}};
        const QUrl url(Processes::syncFE());
        QCoro::Task<HttpResponse> sending = write.postJson(url, kContentType, body);
        const HttpResponse response = co_await std::move(sending);
        requireStatus(response, {200}, QStringLiteral("Error al sincronizar factura electrónica: "));
        // A refusal by the process is returned as a result with isError true and is not logged
        // here; the log below is for thrown failures.
        const ActionResult result = processResult(response);
        co_return result;
    } catch (...) {
        error = std::current_exception();
    }
    CurrentLogMessage::add(QStringLiteral("Error al sincronizar factura electrónica:") + exceptionDescription(error),
                           QStringLiteral("syncFE"), QStringLiteral("ERROR"));
    const ActionResult result = actionFailure(error);
    co_return result;
}
