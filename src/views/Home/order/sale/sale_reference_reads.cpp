/*
 * Fetches what the sale screen books with and looks up: tender types, taxes, document actions,
 * sellers, customers and document numbers. The direct reads share one path: an authorised GET is
 * awaited, its status is tested, and the body is checked before it becomes rows or a value.
 * Exceptions are caught inside each coroutine, turned into text, logged after the try block and
 * answered with the function's failure value. Customer reads go through BPartnerRepository
 * instead. fetchDocumentActions assigns POS::documentActions itself, while the tax read hands its
 * categories back to the caller. An id from getDocNoSequenceID is what getDocNoSequence takes.
 */
#include "views/Home/order/sale/sale_reference_reads.h"

#include "API/end_points.h"
#include "API/paged_read.h"
#include "API/server_read.h"
#include "API/token.h"
#include "platform/async.h"
#include "shared/current_log_message.h"
#include "shared/localization/localization.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/order/order_http.h"
#include "views/Home/order/sale/tax_record.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <algorithm>
#include <QMap>

namespace {

const QString kReferenceLogLevel = QStringLiteral("ERROR");

// A refused answer, worded as the log line shows it.
std::runtime_error refused(const QString &message, int status)
{
    // The status is joined straight to the message, so the caller's text has to end in its own
    // separator: a 500 on the tender types reads "Exception: Error al cargar métodos de pago:
    // 500".
    return std::runtime_error((QStringLiteral("Exception: ") + message + QString::number(status)).toStdString());
}

// A default ReferenceRead means an answered, empty list, so a failure has to be marked by the
// flag; the rows and the taxes by category stay empty.
ReferenceRead failedRead()
{
    ReferenceRead read;
    read.failed = true;
    return read;
}

} // namespace

// Exact, case-sensitive match, row by row: "Complete" gives {"code": "CO", "name": "Completar"},
// while "complete" gives none.
std::optional<QMap<QString, QString>> documentActionEntry(const QString &identifier)
{
    // The columns are identifier, code and Spanish name; the table is built once, on the first
    // call. fetchDocumentActions drops identifiers that have no row here, so an action must be
    // listed to be offered.
    static const QList<std::array<const char *, 3>> table = {
        {"Complete", "CO", "Completar"},
        {"<None>", "DR", "Borrador"},
        {"Prepare", "PR", "Preparar"},
        {"Approve", "AP", "Aprobar"},
        {"Reject", "RJ", "Rechazar"},
        {"Close", "CL", "Cerrar"},
        {"Void", "VO", "Anular"},
        {"WaitComplete", "WC", "Esperar Completar"},
        {"Unlock", "XL", "Desbloquear"},
        {"Invalidate", "IN", "Invalidar"},
        {"ReverseCorrect", "RC", "Reversar Correcto"},
        {"ReverseAccrual", "RA", "Reversar Devengo"},
        {"ReActivate", "RE", "Reactivar"},
        {"Post", "PO", "Contabilizar"},
        {"UnPost", "UP", "Descontabilizar"},
        {"Schedule", "SC", "Programar"},
        {"Release", "RL", "Liberar"},
        {"Confirm", "CF", "Confirmar"},
        {"Start", "ST", "Iniciar"},
        {"Finish", "FI", "Finalizar"},
        {"ApprovePromotion", "APr", "Aprobar Promoción"},
    };
    // Names are decoded as UTF-8 because one holds an accented letter ("Aprobar Promoción");
    // identifiers and codes are plain ASCII.
    for (const auto &row : table)
        if (identifier == QLatin1String(row[0]))
            return QMap<QString, QString>{{QStringLiteral("code"), QString::fromLatin1(row[1])},
                                          {QStringLiteral("name"), QString::fromUtf8(row[2])}};
    return std::nullopt;
}

// Codes listed in ownText are translated through tx by their key, the rest fall back to the stored
// name: "CO" is looked up as docActionComplete, "VO" shows "Anular". An action without a code
// finds no key and so shows its name too.
QString documentActionText(const QMap<QString, QString> &action)
{
    static const QMap<QString, QString> ownText = {{QStringLiteral("DR"), QStringLiteral("docActionDraft")},
                                                   {QStringLiteral("PR"), QStringLiteral("docActionPrepare")},
                                                   {QStringLiteral("CO"), QStringLiteral("docActionComplete")}};
    const QString key = ownText.value(action.value(QStringLiteral("code")));
    return key.isEmpty() ? action.value(QStringLiteral("name")) : tx(key);
}

// One request, with the rows kept in the order of the answer. They are collected in a local that
// is given back only once each row has been converted, so a row that throws turns the whole read
// into a failed one.
QCoro::Task<ReferenceRead> fetchPaymentMethods()
{
    QString failure;
    try {
        const QUrl url = orderhttp::model(QStringLiteral("C_POSTenderType"))
                             .select(QStringLiteral("Name,TenderType,Value"))
                             .orderBy(QStringLiteral("Value"))
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
        if (r.status != 200)
            throw refused(QStringLiteral("Error al cargar métodos de pago: "), r.status);
        ReferenceRead read;
        // Malformed asks for an answer without its records list to be refused, so that it is not
        // taken for a server with no tender types.
        const Json rows = serverread::strictRecords(orderhttp::decode(r), serverread::AbsentRecords::Malformed);
        for (const Json &row : rows)
            read.rows.append(sale::paymentMethodFromRow(row));
        co_return read;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("Excepción al obtener métodos de pago: ") + failure,
                           QStringLiteral("fetchPaymentMethods"), kReferenceLogLevel);
    const ReferenceRead failed = failedRead();
    co_return failed;
}

// Reads page after page through readAllPages, which gets the request and the decoding as
// callbacks. One failed page fails the whole read: a partial list of taxes is not returned.
QCoro::Task<ReferenceRead> fetchTax()
{
    QString failure;
    try {
        // Every page: the sign-in reads them all and products take their
        // tax from there, so a tax on a later page is one a line may carry.
        const query::Url base = orderhttp::model(QStringLiteral("C_Tax"));
        const serverread::PageFetch fetch
            = [](QUrl url) { return api::authorizedGet(std::move(url), orderhttp::kJsonUtf8); };
        // strictRecords is called here for its check alone and its result is not used; the page
        // goes back whole, not just its records.
        const serverread::PageDecode decode = [](const HttpResponse &r) {
            Json page = orderhttp::decode(r);
            serverread::strictRecords(page, serverread::AbsentRecords::Malformed);
            return page;
        };
        const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
        // A refused page is reported in the result, not thrown, so it is thrown here to reach the
        // same logging as the other failures.
        if (all.failed)
            throw refused(QStringLiteral("Error al cargar los impuestos: "), all.failed->status);
        ReferenceRead read;
        for (const Json &row : all.records)
            read.rows.append(sale::taxFromRow(row));
        // The sign-in's taxes by category, which products take their tax
        // from, may have failed: the screen adds these to them.
        read.taxesByCategory = POS::taxesByCategory(all.records);
        co_return read;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("Excepción al obtener impuesto: ") + failure, QStringLiteral("fetchTax"),
                           kReferenceLogLevel);
    const ReferenceRead failed = failedRead();
    co_return failed;
}

// Works on a local list and assigns it to POS::documentActions in one step, after the last row. An
// exception before that point leaves the old list in place; a readable answer with no known action
// replaces it with an empty list and still returns true.
QCoro::Task<bool> fetchDocumentActions(qint64 docTypeId)
{
    QString failure;
    try {
        // The role is dereferenced for the URL below, so it must be set; a missing role or server
        // address is logged with its own text and no request is sent.
        if (!Token::roleId)
            throw std::runtime_error("sin rol en la sesión");
        if (!EndPoints::baseURL)
            throw std::runtime_error("sin URL del servidor");
        const QUrl url = GetDocumentActions{*Token::roleId, docTypeId}.endPoint();
        const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJson);
        if (r.status != 200)
            throw std::runtime_error(QString::number(r.status).toStdString());
        QList<QMap<QString, QString>> actions;
        const Json rows = serverread::strictRecords(orderhttp::decode(r), serverread::AbsentRecords::Malformed);
        for (const Json &row : rows) {
            // value() throws on anything but an object, so an odd row is skipped here before it is
            // read. The sellers' read fails as a whole on such a row instead.
            if (!row.is_object())
                continue;
            const QString identifier = json::text(row.value("AD_Ref_List_ID", Json()), "identifier");
            const auto entry = documentActionEntry(identifier);
            if (!entry)
                continue;
            // Each code is kept once, where it was first met: rows for CO, VO and CO give CO, VO.
            const bool seen = std::any_of(actions.begin(), actions.end(), [&](const auto &a) {
                return a.value(QStringLiteral("code")) == entry->value(QStringLiteral("code"));
            });
            if (!seen)
                actions.append(*entry);
        }
        POS::documentActions = actions;
        co_return true;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("Error al obtener acciones de documento: ") + failure,
                           QStringLiteral("fetchDocumentActions"), kReferenceLogLevel);
    co_return false;
}

// Reads the business partners flagged IsSalesRep with their users expanded. A usable row pairs the
// id of the first user with the partner's own Name, not the user's: a partner "Norte" with users 7
// and 9 gives {"id": 7, "name": "Norte"}.
QCoro::Task<ReferenceRead> fetctSalesRep()
{
    QString failure;
    try {
        if (!EndPoints::baseURL)
            throw std::runtime_error("sin URL del servidor");
        const QUrl url = query::Url(EndPoints::model(QStringLiteral("C_BPartner")))
                             .expand(QStringLiteral("AD_User($select=Name)"))
                             .select(QStringLiteral("Name,IsSalesRep"))
                             .filter(QStringLiteral("IsSalesRep eq true"))
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJsonUtf8);
        if (r.status != 200)
            throw refused(QStringLiteral("Error al cargar los representantes comerciales: "), r.status);
        ReferenceRead reps;
        // Unlike the other reads here, this one asks for an absent records list to count as empty,
        // that is, as no sellers.
        const Json rows = serverread::strictRecords(orderhttp::decode(r), serverread::AbsentRecords::Empty);
        for (const Json &row : rows) {
            if (!row.is_object())
                throw std::runtime_error("fila de representante inválida");
            // A partner without the AD_User key counts as having no users and is left out; a value
            // of another type, null included, fails the whole read.
            const Json users = row.value("AD_User", Json::array());
            if (!users.is_array())
                throw std::runtime_error("\"AD_User\" no es una lista");
            if (users.empty())
                continue;
            // Stays null when the first user is not an object or has no id. The partner is then
            // skipped; its later users are not tried.
            Json id;
            if (users.front().is_object()) {
                id = users.front().value("id", Json());
            }
            const Json name = row.value("Name", Json());
            if (!id.is_null() && !name.is_null())
                reps.rows.append(Json{{"id", id}, {"name", name}});
        }
        co_return reps;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("Excepción al obtener los representantes comerciales: ") + failure,
                           QStringLiteral("fetctSalesRep"), kReferenceLogLevel);
    const ReferenceRead failed = failedRead();
    co_return failed;
}

// The caller gets an empty list both for no match and for a failure; only the log tells the two
// apart.
QCoro::Task<QList<BPartnerRecord>> fetchBPartner(ScreenContext context, QString searchText)
{
    QString failure;
    try {
        const BPartnerPage page = co_await BPartnerRepository::instance().searchCustomers(context, searchText);
        co_return page.records;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("Excepción al obtener terceros: ") + failure, QStringLiteral("fetchBPartner"),
                           kReferenceLogLevel);
    const QList<BPartnerRecord> result{};
    co_return result;
}

// Answers from the stored record when there is one, without waiting for the server; only a
// customer not stored yet makes the caller wait for a refresh. A change on the server can
// therefore show up at a later call, not at this one.
QCoro::Task<bool> fetchBPartnerHasLocation(ScreenContext context, std::optional<qint64> customerId)
{
    // With neither a given nor a default customer the answer is false, and nothing is logged.
    const std::optional<qint64> id = customerId ? customerId : POS::defaultCustomerID;
    if (!id)
        co_return false;
    QString failure;
    try {
        const auto stored = co_await BPartnerRepository::instance().readById(*id);
        if (!stored) {
            // No record after the refresh counts as no address.
            const auto fetched = co_await BPartnerRepository::instance().refreshById(context, *id);
            co_return fetched &&json::boolean(*fetched, "hasLocation");
        }
        // The stored answer stands; the refresh only brings the cache up to date.
        async::spawn(
            [](ScreenContext c, qint64 customer) -> QCoro::Task<> {
                // Context and id are parameters, not captures, so they live in the coroutine's own
                // frame after this function has returned. A failed refresh is dropped without a
                // log line, since the answer given does not depend on it.
                try {
                    co_await BPartnerRepository::instance().refreshById(c, customer);
                } catch (...) {}
            }(context, *id),
            QStringLiteral("fetchBPartnerHasLocation"));
        co_return json::boolean(*stored, "hasLocation");
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("Excepción al validar ubicación del tercero: ") + failure,
                           QStringLiteral("fetchBPartnerHasLocation"), kReferenceLogLevel);
    co_return false;
}

// None stands for a refused request, an unreadable answer, an unknown document type or a type
// without a sequence. The last is a normal answer and is not logged; the others are.
QCoro::Task<std::optional<qint64>> getDocNoSequenceID(qint64 docTypeId)
{
    const QString tag = QStringLiteral("getDocNoSequenceID");
    QString failure;
    try {
        const QUrl url = orderhttp::model(QStringLiteral("C_DocType"))
                             .filter(QStringLiteral("C_DocType_ID eq ") + QString::number(docTypeId))
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJson);
        if (r.status != 200) {
            CurrentLogMessage::add(QStringLiteral("Error en getDocNoSequenceID: %1, ").arg(r.status) + r.utf8(), tag,
                                   kReferenceLogLevel);
            co_return std::nullopt;
        }
        const Json rows = serverread::strictRecords(orderhttp::decode(r), serverread::AbsentRecords::Malformed);
        if (rows.empty() || !rows.front().is_object())
            throw std::runtime_error("el tipo de documento no existe");
        // The iterator points into rows, which has to stay alive and unchanged while it is used.
        const auto sequence = rows.front().find("DocNoSequence_ID");
        if (sequence == rows.front().end() || sequence->is_null())
            co_return std::nullopt;
        Json id = *sequence;
        // The reference may be an object or a bare id: {"id": 12} and 12 both give 12. A string,
        // or a number written with decimals, is rejected by the check below.
        if (sequence->is_object()) {
            id = sequence->value("id", Json());
        }
        if (!id.is_number_integer())
            throw std::runtime_error("id de secuencia inválido");
        co_return id.get<qint64>();
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("Error en getDocNoSequenceID: ") + failure, tag, kReferenceLogLevel);
    co_return std::nullopt;
}

// Gives CurrentNext as text whether it was sent as a string or a number. A refused status is
// logged under the tag _getDocNoSequence and an exception under getDocNoSequence, so a search of
// the log needs both.
QCoro::Task<std::optional<QString>> getDocNoSequence(qint64 sequenceId)
{
    QString failure;
    try {
        const QUrl url = orderhttp::model(QStringLiteral("AD_Sequence"))
                             .filter(QStringLiteral("AD_Sequence_ID eq ") + QString::number(sequenceId))
                             .url();
        const HttpResponse r = co_await api::authorizedGet(url, orderhttp::kJson);
        if (r.status != 200) {
            CurrentLogMessage::add(QStringLiteral("Error en _getDocNoSequence: %1, ").arg(r.status) + r.utf8(),
                                   QStringLiteral("_getDocNoSequence"), kReferenceLogLevel);
            co_return std::nullopt;
        }
        const Json rows = serverread::strictRecords(orderhttp::decode(r), serverread::AbsentRecords::Malformed);
        if (rows.empty() || !rows.front().is_object())
            throw std::runtime_error("la secuencia no existe");
        const Json next = rows.front().value("CurrentNext", Json());
        if (next.is_string()) {
            const std::optional<QString> result = QString::fromStdString(next.get<std::string>());
            co_return result;
        }
        // A whole number sent as a double loses its decimals: 1000123.0 becomes "1000123". Below
        // 9e15 a double holds whole numbers exactly, so the cast to qint64 changes nothing; other
        // doubles fall through to dump().
        if (next.is_number_float()) {
            const double d = next.get<double>();
            if (d == std::trunc(d) && std::fabs(d) < 9e15) {
                const std::optional<QString> result = QString::number(qint64(d));
                co_return result;
            }
        }
        // Has to come before dump(), which would turn null into the text "null".
        if (next.is_null())
            co_return std::nullopt;
        // An integer prints as its digits, 1000123 as "1000123", and a fraction such as 12.5 stays
        // "12.5".
        const std::optional<QString> result = QString::fromStdString(next.dump());
        co_return result;
    } catch (...) {
        failure = orderhttp::errorText(std::current_exception());
    }
    CurrentLogMessage::add(QStringLiteral("Error en getDocNoSequence: ") + failure, QStringLiteral("getDocNoSequence"),
                           kReferenceLogLevel);
    co_return std::nullopt;
}
