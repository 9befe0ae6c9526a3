#include "views/Home/bpartner/bpartner_form_service.h"

#include "API/action_result.h"
#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/paged_read.h"
#include "API/pending_catalogue_write.h"
#include "API/server_read.h"
#include "API/token.h"
#include "API/write_answer.h"
#include "platform/json_read.h"
#include "platform/query.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "shared/format/failure_text.h"
#include "shared/localization/localization.h"
#include "views/Auth/sign_in.h"
#include "views/Home/bpartner/bpartner_repository.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kJsonUtf8 = QByteArrayLiteral("application/json; charset=UTF-8");

// Without an access token nothing is sent.
void requireToken()
{
    if (!Token::authorization)
        throw std::runtime_error("No hay token de acceso");
}

QCoro::Task<HttpResponse> getAuthorized(QUrl url, QByteArray contentType)
{
    requireToken();
    const HttpResponse result = co_await api::authorizedGet(std::move(url), std::move(contentType));
    co_return result;
}

QCoro::Task<HttpResponse> postAuthorized(QUrl url, QByteArray contentType, Json body)
{
    requireToken();
    const HttpResponse result
        = co_await api::authorizedPostJson(std::move(url), std::move(contentType), std::move(body));
    co_return result;
}

QCoro::Task<HttpResponse> putAuthorized(QUrl url, QByteArray contentType, Json body)
{
    requireToken();
    const HttpResponse result
        = co_await api::authorizedPutJson(std::move(url), std::move(contentType), std::move(body));
    co_return result;
}

// Whether some row has exactly `text` in `column`. Text with ', ( or ) is
// looked for through the wildcard form and compared here; other text keeps
// the plain "eq" test and its row count. Nothing when the server refused
// (printed with the prefix, unless it is empty).
QCoro::Task<std::optional<bool>> exactTextTaken(QString table, QString column, QString text, QString extraFilter,
                                                QString failurePrefix)
{
    QString filter = query::exactTextTerm(column, text);
    if (!extraFilter.isEmpty())
        filter += QStringLiteral(" and ") + extraFilter;
    query::Url base = query::Url(EndPoints::model(table)).filter(filter);
    if (!query::needsWildcard(text)) {
        const QUrl target = base.url();
        const HttpResponse r = co_await getAuthorized(target, kJson);
        if (r.status != 200) {
            if (!failurePrefix.isEmpty())
                CurrentLogMessage::console(failurePrefix + QStringLiteral("%1, %2").arg(r.status).arg(r.logText()));
            co_return std::nullopt;
        }
        co_return json::integer(r.json(), "row-count").value_or(0) > 0;
    }
    base.select(column);
    const serverread::PageFetch fetch = [](QUrl url) { return getAuthorized(std::move(url), kJson); };
    const serverread::PageDecode decode = [](const HttpResponse &r) { return r.json(); };
    const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
    if (all.failed) {
        if (!failurePrefix.isEmpty())
            CurrentLogMessage::console(failurePrefix
                                       + QStringLiteral("%1, %2").arg(all.failed->status).arg(all.failed->logText()));
        co_return std::nullopt;
    }
    const std::string wanted = text.toStdString();
    for (const Json &row : all.records)
        if (row.is_object() && row.value(column.toStdString(), Json()) == Json(wanted))
            co_return true;
    co_return false;
}

std::string s(const QString &text) { return text.toStdString(); }

Json created(const Json &record)
{
    return Json{{"success", true}, {"message", "Cliente creado con éxito."}, {"bpartner", record}};
}

Json updated(const Json &record) { return Json{{"success", true}, {"bpartner", record}}; }

Json addressNotUpdated(const Json &record)
{
    return Json{{"success", false}, {"message", kAddressNotUpdatedMessage}, {"bpartner", record}};
}

Json nameEntry(const Json &row)
{
    const bool map = row.is_object();
    Json name = map && row.contains("Name") && !row["Name"].is_null() ? row["Name"] : Json("");
    return Json{{"id", map ? row.value("id", Json()) : Json()}, {"name", name}};
}

Json contactBody(const QString &name, const QString &email) { return Json{{"Name", s(name)}, {"EMail", s(email)}}; }

Json oneKey(const char *key, const QString &value) { return Json{{key, s(value)}}; }

QUrl modelUrl(const QString &table, qint64 id)
{
    return query::strictUrl(EndPoints::model(table) + QLatin1Char('/') + QString::number(id));
}

QCoro::Task<std::optional<std::vector<Json>>> lookupNames(ScreenContext context, QString url, QString exceptionPrefix)
{
    try {
        co_await usuarioAuth(context);
        const QUrl target = query::strictUrl(url);
        const HttpResponse r = co_await getAuthorized(target, kJsonUtf8);
        if (r.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error: %1, %2").arg(r.status).arg(r.logText()));
            co_return std::nullopt;
        }
        const Json body = json::parse(r.utf8().toUtf8());
        if (!body.is_object() || !body.contains("records") || !body["records"].is_array()) {
            CurrentLogMessage::console(QStringLiteral("Error: formato inesperado de la respuesta."));
            co_return std::nullopt;
        }
        std::vector<Json> out;
        for (const Json &row : body["records"])
            out.push_back(nameEntry(row));
        co_return out;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(exceptionPrefix + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

void warnCacheEnrichment(qint64 id, const QString &error)
{
    CurrentLogMessage::add(QStringLiteral("No se pudo enriquecer el cliente %1 para caché: %2").arg(id).arg(error),
                           QStringLiteral("bpartnerCache"), QStringLiteral("WARNING"));
}

// Reads the new customer back into the cache (the fallback record when the
// read raises) and gives the record the result carries.
QCoro::Task<Json> storeCreated(ScreenContext context, Json answer, NewBPartner customer)
{
    Json record = answer;
    if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer())
        co_return record;
    const qint64 id = answer["id"].get<qint64>();
    std::optional<QString> readBackError;
    try {
        if (auto fresh = co_await BPartnerRepository::instance().refreshById(context, id))
            record = *fresh;
    } catch (const std::exception &e) {
        readBackError = QString::fromUtf8(e.what());
    }
    if (readBackError) {
        warnCacheEnrichment(id, *readBackError);
        Json fallback = answer;
        fallback["id"] = id;
        if (answer.contains("Name")) {
            fallback["name"] = answer["Name"];
        } else {
            fallback["name"] = Json(s(customer.name));
        }
        if (answer.contains("TaxID")) {
            fallback["TaxID"] = answer["TaxID"];
        } else {
            fallback["TaxID"] = Json(s(customer.taxId));
        }
        if (answer.contains("dv")) {
            fallback["dv"] = answer["dv"];
        } else {
            fallback["dv"] = Json(s(customer.dv));
        }
        fallback["email"] = s(customer.email);
        fallback["location"] = s(customer.address);
        fallback["locationName"] = s(customer.address);
        fallback["hasLocation"] = true;
        co_await BPartnerRepository::instance().upsert(fallback);
        record = fallback;
    }
    co_return record;
}

std::string timeText(const QDateTime &at) { return at.toUTC().toString(Qt::ISODateWithMs).toStdString(); }

// A failure that says from what time the next try decides.
Json waitingFailure(const char *flag, const QString &textKey, const QDateTime &checksAgainAt)
{
    const QString time = checksAgainAt.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    return Json{{"success", false},
                {"message", s(tx(textKey, {{QStringLiteral("time"), time}}))},
                {flag, true},
                {"checksAgainAt", timeText(checksAgainAt)}};
}

Json possiblyCreated(const QDateTime &checksAgainAt)
{
    return waitingFailure("possiblyCreated", QStringLiteral("customerPossiblyCreated"), checksAgainAt);
}

Json mayStillLand(const QDateTime &checksAgainAt)
{
    return waitingFailure("mayStillLand", QStringLiteral("customerMayStillAppear"), checksAgainAt);
}

Json sentEarlier(const NewBPartner &sent)
{
    return Json{{"success", false},
                {"message", s(tx(QStringLiteral("customerSentEarlier")))},
                {"sentEarlier", true},
                {"sent", newBPartnerValues(sent)}};
}

Json checkFailed(const QString &cause)
{
    QString message = tx(QStringLiteral("customerCheckFailed"));
    message.replace(QStringLiteral("{cause}"), cause);
    return Json{{"success", false}, {"message", s(message)}, {"checkFailed", true}};
}

Json notRecorded() { return failedAction(tx(QStringLiteral("customerSendNotRecorded"))); }

// Whether a found customer's contacts carry what the create sent: the
// e-mail, or (none sent) no e-mail at all.
bool contactsAsSent(const Json &row, const QString &email)
{
    const Json contacts = json::member(row, "AD_User");
    bool anyEmail = false;
    if (contacts.is_array())
        for (const Json &contact : contacts) {
            const QString text = json::textOrEmpty(contact, "EMail");
            if (!email.isEmpty() && text == email)
                return true;
            anyEmail = anyEmail || !text.isEmpty();
        }
    return email.isEmpty() && !anyEmail;
}

// The column and value a customer of this identity is read by.
std::pair<QString, QString> identityColumn(const NewBPartner &customer)
{
    if (!customer.taxId.isEmpty())
        return {QStringLiteral("TaxID"), customer.taxId};
    return {QStringLiteral("Name"), customer.name};
}

// The newest id of a customer of this identity on the server now (0: none).
// A failed read raises: without it no look-up could tell the create's
// customer from an older one, so nothing is sent.
QCoro::Task<qint64> newestBPartnerIdOf(NewBPartner customer)
{
    const std::pair<QString, QString> term = identityColumn(customer);
    query::Url base = query::Url(EndPoints::model(QStringLiteral("C_BPartner")))
                          .filter(query::exactTextTerm(term.first, term.second));
    base.orderBy(QStringLiteral("C_BPartner_ID desc")).top(1);
    const QUrl target = base.url();
    const HttpResponse r = co_await getAuthorized(target, kJson);
    if (r.status != 200)
        throw std::runtime_error(
            QStringLiteral("No se pudo leer el cliente más reciente: %1").arg(r.status).toStdString());
    const Json page = serverread::decodeDeclared(r);
    const Json rows = serverread::strictRecords(page, serverread::AbsentRecords::EmptyUnlessNull);
    qint64 newest = 0;
    for (const Json &row : rows) {
        const std::optional<qint64> id = json::integer(row, "id");
        if (!id)
            throw std::runtime_error("El cliente más reciente no trae un id entero");
        newest = std::max(newest, *id);
    }
    co_return newest;
}

// What looking for a recorded create's customer gave.
struct SentCreateLookUp
{
    bool failed = false;
    QString cause; // why it failed, in a few words of the interface's language
    std::optional<Json> found; // the customer's row
};

// Looks for the customer a recorded create may have made, by what it sent,
// among the customers newer than the newest of that identity before its
// first send: an older customer of the same name or tax id is never taken.
QCoro::Task<SentCreateLookUp> findSentBPartner(NewBPartner sent, api::PendingCatalogueWrite write)
{
    const bool byTaxId = !sent.taxId.isEmpty();
    const std::pair<QString, QString> term = identityColumn(sent);
    const QString column = term.first;
    const QString value = term.second;
    const QString filter = query::exactTextTerm(column, value) + QStringLiteral(" and C_BPartner_ID gt ")
        + QString::number(write.newestIdBefore);
    query::Url base = query::Url(EndPoints::model(QStringLiteral("C_BPartner"))).filter(filter);
    base.expand(QStringLiteral("AD_User")).orderBy(QStringLiteral("C_BPartner_ID"));
    const serverread::PageFetch fetch = [](QUrl url) { return getAuthorized(std::move(url), kJson); };
    // A page whose rows cannot be read fails the look-up: read as "not
    // there", it would send the create a second time.
    const serverread::PageDecode decode = [](const HttpResponse &r) {
        Json page = serverread::decodeDeclared(r);
        serverread::strictRecords(page, serverread::AbsentRecords::EmptyUnlessNull);
        return page;
    };
    SentCreateLookUp out;
    try {
        const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
        if (all.failed) {
            CurrentLogMessage::console(QStringLiteral("Error al buscar el cliente sin respuesta: %1, %2")
                                           .arg(all.failed->status)
                                           .arg(all.failed->logText()));
            out.failed = true;
            out.cause = tx(QStringLiteral("customerCheckRefused"))
                            .replace(QStringLiteral("{status}"), QString::number(all.failed->status));
            co_return out;
        }
        const std::string wanted = value.toStdString();
        for (const Json &row : all.records) {
            const std::optional<qint64> id = json::integer(row, "id");
            if (!id || !write.mayBe(*id) || row.value(column.toStdString(), Json()) != Json(wanted))
                continue;
            // Without a tax id the create sent none, and its contact had the
            // typed e-mail or none.
            if (!byTaxId && (!json::textOrEmpty(row, "TaxID").isEmpty() || !contactsAsSent(row, sent.email)))
                continue;
            out.found = row;
            break;
        }
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción al buscar el cliente sin respuesta: ")
                                   + QString::fromUtf8(e.what()));
        out.failed = true;
        out.cause = shortFailure(QString::fromUtf8(e.what()));
    }
    co_return out;
}

// A write sent once, and what its answer says of it.
struct SentWrite
{
    HttpResponse answer;
    api::WriteVerdict verdict = api::WriteVerdict::PossiblyDone;
};

// Sends one write; an answer that is lost after the request went out (or
// too large to read) leaves it possibly done, printed with the prefix. A
// failure before it went out raises.
QCoro::Task<SentWrite> sendWrite(QByteArray method, QUrl url, QByteArray contentType, Json body, QString failurePrefix)
{
    SentWrite out;
    try {
        if (method == "PUT")
            out.answer = co_await putAuthorized(url, contentType, body);
        else
            out.answer = co_await postAuthorized(url, contentType, body);
    } catch (const std::exception &e) {
        if (!http::writeMayHaveRun(e))
            throw;
        CurrentLogMessage::console(failurePrefix + QString::fromUtf8(e.what()));
        co_return out;
    }
    out.verdict = api::writeVerdict(out.answer);
    co_return out;
}

} // namespace

namespace TipoClienteFE {

const std::vector<Json> &options()
{
    static const std::vector<Json> list{
        Json{{"id", 1}, {"name", "Contribuyente"}},
        Json{{"id", 2}, {"name", "Consumidor Final"}},
        Json{{"id", 3}, {"name", "Gobierno"}},
        Json{{"id", 4}, {"name", "Extranjero"}},
    };
    return list;
}

QString code(int id) { return QStringLiteral("0") + QString::number(id); }

std::optional<int> idOfCode(const Json &code)
{
    if (code.is_number_integer())
        return int(code.get<qint64>());
    if (!code.is_string())
        return std::nullopt;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString text = QString::fromStdString(code.get<std::string>());
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toInt();
}

} // namespace TipoClienteFE

bool isValidEmail(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    // One line only: a line break never matches.
    return !text.contains(QLatin1Char('\n')) && pattern.match(text).hasMatch();
}

Json bpartnerCreateBody(const NewBPartner &c, qint64 locationId)
{
    Json body = Json::object();
    body["Name"] = s(c.name);
    if (!c.taxId.isEmpty())
        body["TaxID"] = s(c.taxId);
    if (!c.dv.isEmpty())
        body["dv"] = s(c.dv);
    body["IsCustomer"] = true;
    body["LCO_TaxIdType_ID"] = c.taxTypeId;
    body["C_BP_Group_ID"] = c.groupId;
    body["TipoClienteFE"] = s(c.customerTypeCode);
    Json contact = Json::object();
    contact["Name"] = s(c.name);
    if (!c.email.isEmpty())
        contact["EMail"] = s(c.email);
    contact["IsBillTo"] = true;
    body["AD_User"] = Json::array({contact});
    body["C_BPartner_Location"] = Json::array({Json{{"Name", s(c.address)}, {"C_Location_ID", locationId}}});
    return body;
}

Json bpartnerUpdateBody(const BPartnerChanges &c)
{
    Json body = Json::object();
    body["Name"] = s(c.name);
    if (!c.taxId.isEmpty())
        body["TaxID"] = s(c.taxId);
    if (!c.dv.isEmpty())
        body["dv"] = s(c.dv);
    body["C_BP_Group_ID"] = Json{{"id", c.groupId}};
    body["LCO_TaxIdType_ID"] = Json{{"id", c.taxTypeId}};
    body["TipoClienteFE"] = s(c.customerTypeCode);
    return body;
}

QCoro::Task<bool> userExists(QString email)
{
    const QString table = QStringLiteral("AD_User");
    const QString column = QStringLiteral("EMail");
    const QString noExtraFilter;
    const QString errorPrefix = QStringLiteral("Error al verificar usuario: ");
    const auto taken = co_await exactTextTaken(table, column, email, noExtraFilter, errorPrefix);
    co_return taken.value_or(false);
}

QCoro::Task<std::optional<std::vector<Json>>> getCBPGroup(ScreenContext context)
{
    return lookupNames(context, EndPoints::cBPGroup(), QStringLiteral("Error al obtener grupo de terceros: "));
}

QCoro::Task<std::optional<std::vector<Json>>> getCTaxTypeID(ScreenContext context)
{
    return lookupNames(context, EndPoints::lcoTaxIdType(), QStringLiteral("Error al obtener tipo de identificacion: "));
}

QString bpartnerIdentity(const NewBPartner &customer)
{
    if (!customer.taxId.isEmpty())
        return QStringLiteral("TaxID ") + customer.taxId;
    return QString::fromUtf8(json::dump(Json::array({"Name", s(customer.name), s(customer.email)})));
}

Json newBPartnerValues(const NewBPartner &c)
{
    return Json{{"name", s(c.name)},
                {"address", s(c.address)},
                {"email", s(c.email)},
                {"taxId", s(c.taxId)},
                {"dv", s(c.dv)},
                {"groupId", c.groupId},
                {"taxTypeId", c.taxTypeId},
                {"customerTypeCode", s(c.customerTypeCode)}};
}

std::optional<NewBPartner> newBPartnerFromValues(const Json &values)
{
    const std::optional<qint64> groupId = json::integer(values, "groupId");
    const std::optional<qint64> taxTypeId = json::integer(values, "taxTypeId");
    if (!values.is_object() || !groupId || !taxTypeId)
        return std::nullopt;
    for (const char *key : {"name", "address", "email", "taxId", "dv", "customerTypeCode"})
        if (!json::member(values, key).is_string())
            return std::nullopt;
    NewBPartner c;
    c.name = json::text(values, "name");
    c.address = json::text(values, "address");
    c.email = json::text(values, "email");
    c.taxId = json::text(values, "taxId");
    c.dv = json::text(values, "dv");
    c.groupId = *groupId;
    c.taxTypeId = *taxTypeId;
    c.customerTypeCode = json::text(values, "customerTypeCode");
    return c;
}

QCoro::Task<Json> postBPartner(ScreenContext context, NewBPartner customer)
{
    const api::PendingCatalogueWrites pending;
    const QString identity = bpartnerIdentity(customer);
    std::optional<api::PendingCatalogueWrite> write;
    try {
        co_await usuarioAuth(context);
        // An earlier create of this customer first: the checks below would
        // refuse its customer as another's (its e-mail is its own contact's).
        if (const std::optional<api::PendingCatalogueWrite> earlier
            = pending.find(api::catalogue::kCustomer, identity)) {
            const api::PendingCatalogueWrite recorded = *earlier;
            const NewBPartner sent = newBPartnerFromValues(recorded.sentValues).value_or(customer);
            // Taken, it would read as created with values it never wrote.
            if (!(sent == customer)) {
                const Json result = sentEarlier(sent);
                co_return result;
            }
            api::ReadTime read = api::ReadTime::startingNow();
            const SentCreateLookUp lookUp = co_await findSentBPartner(sent, recorded);
            read.answeredNow();
            if (lookUp.failed) {
                const Json result = checkFailed(lookUp.cause);
                co_return result;
            }
            const api::PendingDecision decision = pending.decide(recorded, lookUp.found.has_value(), read);
            if (decision.step == api::PendingDecision::Step::take) {
                const Json row = *lookUp.found;
                const Json record = co_await storeCreated(context, row, sent);
                pending.remove(api::catalogue::kCustomer, identity);
                const Json result = created(record);
                co_return result;
            }
            if (decision.step == api::PendingDecision::Step::wait) {
                const Json result = mayStillLand(decision.checksAgainAt);
                co_return result;
            }
            // Not there after the server's working time: it never will be.
            pending.remove(api::catalogue::kCustomer, identity);
        }

        if (!customer.email.isEmpty() && co_await userExists(customer.email)) {
            const Json result = failedAction(QStringLiteral("Ya existe un usuario con este correo."));
            co_return result;
        }

        // A lost answer here leaves at most an address nobody uses: the
        // customer was not sent.
        const QUrl locationUrl = query::strictUrl(EndPoints::cLocation());
        const Json locationBody = oneKey("Address1", customer.address);
        const HttpResponse location = co_await postAuthorized(locationUrl, kJson, locationBody);
        if (location.status != 201) {
            CurrentLogMessage::console(QStringLiteral("Error al crear location: %1").arg(location.status));
            CurrentLogMessage::console(location.logText());
            const Json result = failedAction(QStringLiteral("Error al crear la dirección."));
            co_return result;
        }
        const Json locationAnswer = location.json();
        if (!locationAnswer.is_object() || !locationAnswer.contains("id") || !locationAnswer["id"].is_number_integer())
            throw std::runtime_error("La dirección creada no trae un id entero");
        const qint64 locationId = locationAnswer["id"].get<qint64>();
        // Its time stamp tells how the server writes times.
        ServerClock::learnFromWrite(locationUrl, location, json::text(locationAnswer, "Created"));

        // On disk before it leaves, with what a look-up needs to tell this
        // create's customer from an older one.
        const qint64 newestBefore = co_await newestBPartnerIdOf(customer);
        const Json sentValues = newBPartnerValues(customer);
        write = pending.sending(api::catalogue::kCustomer, identity, newestBefore, sentValues);
        if (!write) {
            const Json result = notRecorded();
            co_return result;
        }
        const QUrl partnerUrl = query::strictUrl(EndPoints::model(QStringLiteral("C_BPartner")));
        const Json partnerBody = bpartnerCreateBody(customer, locationId);
        const QByteArray method("POST");
        const QString failurePrefix = QStringLiteral("Error al crear el tercero: ");
        const SentWrite sentCreate = co_await sendWrite(method, partnerUrl, kJson, partnerBody, failurePrefix);
        const bool readable = sentCreate.verdict != api::WriteVerdict::PossiblyDone;
        pending.answered(*write, readable);
        const api::PendingCatalogueWrite answeredWrite = *write;
        write.reset();
        if (sentCreate.verdict != api::WriteVerdict::Done && sentCreate.answer.status != 0) {
            CurrentLogMessage::console(failurePrefix + QString::number(sentCreate.answer.status));
            CurrentLogMessage::console(sentCreate.answer.logText());
        }
        if (sentCreate.verdict == api::WriteVerdict::NotSaved) {
            const Json result = failedAction(QStringLiteral("Error al crear el cliente."));
            co_return result;
        }
        if (!readable) {
            // The customer may be on the server: the next try looks for it.
            const std::optional<api::PendingCatalogueWrite> kept = pending.find(api::catalogue::kCustomer, identity);
            const QDateTime checksAgainAt = kept.value_or(answeredWrite).settlesAt(pending.run());
            const Json result = possiblyCreated(checksAgainAt);
            co_return result;
        }
        const Json answer = sentCreate.answer.json();
        ServerClock::learnFromWrite(partnerUrl, sentCreate.answer, json::text(answer, "Created"));
        const Json record = co_await storeCreated(context, answer, customer);
        const Json result = created(record);
        co_return result;
    } catch (const std::exception &e) {
        // Raised before the create went out: nothing of it ran.
        if (write)
            pending.answered(*write, true);
        CurrentLogMessage::console(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()));
        const Json result = failedAction(QStringLiteral("Error inesperado al crear el cliente."));
        co_return result;
    }
}

QCoro::Task<Json> putBPartner(ScreenContext context, BPartnerChanges c)
{
    const api::PendingCatalogueWrites pending;
    const QString identity = QString::number(c.id);
    std::optional<api::PendingCatalogueWrite> write;
    try {
        co_await usuarioAuth(context);

        // An earlier update whose answer was lost may still land: a second
        // one sent now could be overwritten by it.
        if (const std::optional<api::PendingCatalogueWrite> earlier
            = pending.find(api::catalogue::kCustomerEdit, identity)) {
            const api::PendingDecision decision = pending.decideEdit(*earlier);
            if (decision.step == api::PendingDecision::Step::wait) {
                const Json result
                    = waitingFailure("editWaits", QStringLiteral("customerEditWaits"), decision.checksAgainAt);
                co_return result;
            }
        }

        const QString table = QStringLiteral("C_BPartner");
        const QString column = QStringLiteral("TaxID");
        const QString otherPartners = QStringLiteral("C_BPartner_ID neq ") + QString::number(c.id);
        const QString noErrorPrefix;
        const auto taken = co_await exactTextTaken(table, column, c.taxId, otherPartners, noErrorPrefix);
        if (taken.value_or(false)) {
            const Json result = failedAction(QStringLiteral("La identificación ya está en uso por otro cliente."));
            co_return result;
        }

        const Json sentValues = Json{{"customer", bpartnerUpdateBody(c)}};
        const qint64 noLookUp = 0;
        write = pending.sending(api::catalogue::kCustomerEdit, identity, noLookUp, sentValues);
        if (!write) {
            const Json result = notRecorded();
            co_return result;
        }
        const QByteArray put("PUT");
        // Any of the updates possibly done: the changes may have been saved.
        auto possiblyUpdated = [&pending, &write]() {
            pending.answered(*write, false);
            const std::optional<api::PendingCatalogueWrite> kept = pending.find(write->kind, write->identity);
            const QDateTime checksAgainAt = kept.value_or(*write).settlesAt(pending.run());
            write.reset();
            return waitingFailure("possiblyUpdated", QStringLiteral("customerPossiblyUpdated"), checksAgainAt);
        };
        // The result that ends the update at a PUT not done for sure; none
        // when it was done.
        auto endingOf = [&pending, &write, &possiblyUpdated](const SentWrite &sent, const QString &logPrefix,
                                                             const QString &refusedText) -> std::optional<Json> {
            if (sent.verdict == api::WriteVerdict::PossiblyDone)
                return possiblyUpdated();
            if (sent.verdict != api::WriteVerdict::NotSaved)
                return std::nullopt;
            CurrentLogMessage::console(logPrefix + sent.answer.logText());
            pending.answered(*write, true);
            write.reset();
            return failedAction(refusedText);
        };

        const QUrl customerUrl = modelUrl(QStringLiteral("C_BPartner"), c.id);
        const Json customerBody = bpartnerUpdateBody(c);
        const QString customerPrefix = QStringLiteral("Error PUT C_BPartner: ");
        const SentWrite customer = co_await sendWrite(put, customerUrl, kJsonUtf8, customerBody, customerPrefix);
        const QString customerRefused = QStringLiteral("Error al actualizar el cliente.");
        if (const std::optional<Json> ending = endingOf(customer, customerPrefix, customerRefused)) {
            const Json result = *ending;
            co_return result;
        }

        if (c.userId) {
            const QUrl contactUrl = modelUrl(QStringLiteral("AD_User"), *c.userId);
            const Json contactFields = contactBody(c.name, c.email);
            const QString contactPrefix = QStringLiteral("Error PUT AD_User: ");
            const SentWrite contact = co_await sendWrite(put, contactUrl, kJson, contactFields, contactPrefix);
            const QString contactRefused = QStringLiteral("Error al actualizar el usuario del cliente.");
            if (const std::optional<Json> ending = endingOf(contact, contactPrefix, contactRefused)) {
                const Json result = *ending;
                co_return result;
            }
        }

        // A refused location or address update must not read as success: the
        // order of the requests and the read-back stay, the result says so.
        bool addressFailed = false;
        if (c.locationId && !c.address.trimmed().isEmpty()) {
            const QUrl partnerLocationUrl
                = query::strictUrl(EndPoints::cBPartnerLocation() + QLatin1Char('/') + QString::number(*c.locationId));
            const Json partnerLocationBody = oneKey("Name", c.address);
            const QString partnerLocationPrefix = QStringLiteral("Error PUT C_BPartnerLocation: ");
            const SentWrite partnerLocation
                = co_await sendWrite(put, partnerLocationUrl, kJson, partnerLocationBody, partnerLocationPrefix);
            if (partnerLocation.verdict == api::WriteVerdict::PossiblyDone) {
                const Json result = possiblyUpdated();
                co_return result;
            }
            if (partnerLocation.verdict == api::WriteVerdict::Done) {
                const Json answer = partnerLocation.answer.json();
                const Json *ref
                    = answer.is_object() && answer.contains("C_Location_ID") ? &answer["C_Location_ID"] : nullptr;
                if (ref && ref->is_object() && ref->contains("id")) {
                    const auto addressId = json::integer((*ref)["id"]);
                    if (!addressId)
                        throw std::runtime_error("La dirección del cliente no trae un id entero");
                    const QUrl addressUrl = modelUrl(QStringLiteral("C_Location"), *addressId);
                    const Json addressBody = oneKey("Address1", c.address);
                    const QString addressPrefix = QStringLiteral("Error actualizando C_Location: ");
                    const SentWrite address = co_await sendWrite(put, addressUrl, kJson, addressBody, addressPrefix);
                    if (address.verdict == api::WriteVerdict::PossiblyDone) {
                        const Json result = possiblyUpdated();
                        co_return result;
                    }
                    if (address.verdict == api::WriteVerdict::NotSaved) {
                        CurrentLogMessage::console(addressPrefix + address.answer.logText());
                        addressFailed = true;
                    }
                }
            } else {
                CurrentLogMessage::console(partnerLocationPrefix + partnerLocation.answer.logText());
                addressFailed = true;
            }
        }
        // Every update answered readably: nothing of it can land later.
        pending.answered(*write, true);
        write.reset();

        Json record;
        std::optional<QString> readBackError;
        try {
            if (auto fresh = co_await BPartnerRepository::instance().refreshById(context, c.id))
                record = *fresh;
        } catch (const std::exception &e) {
            readBackError = QString::fromUtf8(e.what());
        }
        if (readBackError) {
            warnCacheEnrichment(c.id, *readBackError);
            Json fallback = Json::object();
            if (auto stored = co_await BPartnerRepository::instance().readById(c.id))
                fallback = *stored;
            fallback["id"] = c.id;
            fallback["Name"] = s(c.name);
            fallback["name"] = s(c.name);
            fallback["TaxID"] = s(c.taxId);
            fallback["dv"] = s(c.dv);
            fallback["email"] = s(c.email);
            fallback["location"] = s(c.address);
            fallback["locationName"] = s(c.address);
            fallback["C_BP_Group_ID"] = c.groupId;
            fallback["LCO_TaxIdType_ID"] = c.taxTypeId;
            fallback["TipoClienteFE"] = s(c.customerTypeCode);
            fallback["hasLocation"] = c.locationId.has_value();
            co_await BPartnerRepository::instance().upsert(fallback);
            record = fallback;
        }
        if (addressFailed) {
            const Json result = addressNotUpdated(record);
            co_return result;
        }
        const Json result = updated(record);
        co_return result;
    } catch (const std::exception &e) {
        // Raised before an update went out, or after all were answered.
        if (write)
            pending.answered(*write, true);
        CurrentLogMessage::console(QStringLiteral("Excepción en putBPartner: ") + QString::fromUtf8(e.what()));
        const Json result = failedAction(QStringLiteral("Excepción: ") + QString::fromUtf8(e.what()));
        co_return result;
    }
}
