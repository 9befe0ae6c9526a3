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
#include "views/Home/bpartner/bpartner_service.h"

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

// Whether some row has exactly `text` in `column`, read under `session`.
// Text with ', ( or ) is looked for through the wildcard form and compared
// here; other text keeps the plain "eq" test and its row count. Nothing when
// the server refused (printed with the prefix, unless it is empty).
QCoro::Task<std::optional<bool>> exactTextTaken(api::WriteSession session, QString table, QString column, QString text,
                                                QString extraFilter, QString failurePrefix)
{
    QString filter = query::exactTextTerm(column, text);
    if (!extraFilter.isEmpty())
        filter += QStringLiteral(" and ") + extraFilter;
    query::Url base = query::Url(EndPoints::model(table)).filter(filter);
    if (!query::needsWildcard(text)) {
        const QUrl target = base.url();
        const HttpResponse r = co_await session.get(target, kJson);
        if (r.status != 200) {
            if (!failurePrefix.isEmpty())
                CurrentLogMessage::console(failurePrefix + QStringLiteral("%1, %2").arg(r.status).arg(r.logText()));
            co_return std::nullopt;
        }
        co_return json::integer(r.json(), "row-count").value_or(0) > 0;
    }
    base.select(column);
    const serverread::PageFetch fetch = [session](QUrl url) { return session.get(std::move(url), kJson); };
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

// Reads the customer back under the save's sign-in and stores it in the
// catalogue's cache. A save whose session has ended reads nothing more: the
// cache is the session signed in now's, which the next sync fills.
QCoro::Task<std::optional<BPartnerRecord>> readBack(api::CatalogueSave save, qint64 id)
{
    if (save.sessionEnded()) {
        CurrentLogMessage::console(QStringLiteral("La sesión del cliente %1 terminó: no se lee para caché.").arg(id));
        co_return std::nullopt;
    }
    const QUrl url = bpartner::customerByIdUrl(id);
    const HttpResponse response = co_await save.read(url, serverread::contentTypeUtf8);
    if (save.sessionEnded())
        co_return std::nullopt;
    QCoro::Task<std::optional<BPartnerRecord>> storing = BPartnerRepository::instance().storeReadById(response);
    const std::optional<BPartnerRecord> stored = co_await std::move(storing);
    co_return stored;
}

// Reads the new customer back into the cache (the fallback record when the
// read raises) and gives the record the result carries.
QCoro::Task<Json> storeCreated(api::CatalogueSave save, Json answer, NewBPartner customer)
{
    Json record = answer;
    if (!answer.is_object() || !answer.contains("id") || !answer["id"].is_number_integer())
        co_return record;
    const qint64 id = answer["id"].get<qint64>();
    std::optional<QString> readBackError;
    try {
        if (auto fresh = co_await readBack(save, id))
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
        if (!save.sessionEnded())
            co_await BPartnerRepository::instance().upsert(fallback);
        record = fallback;
    }
    co_return record;
}

using api::CatalogueOutcome;
using CustomerEnd = api::CatalogueOutcome::End;

CatalogueOutcome customerOutcome(CustomerEnd end, const Json &result, const QString &notice = {})
{
    CatalogueOutcome out;
    out.end = end;
    out.result = result;
    out.notice = notice;
    return out;
}

// The write's answer was not the server's own: it may be on the server (or
// land later), and the next try decides from the time its record names.
CatalogueOutcome mayHaveLanded(const api::PendingCatalogueWrites &pending, const api::PendingCatalogueWrite &write,
                               const QString &notice)
{
    const std::optional<api::PendingCatalogueWrite> kept = pending.storedAs(write);
    CatalogueOutcome out = customerOutcome(CustomerEnd::PossiblyDone, Json{{"success", false}}, notice);
    out.checksAgainAt = kept.value_or(write).settlesAt(pending.run());
    out.awaited = kept;
    return out;
}

// The preferences did not take the record: nothing was sent.
CatalogueOutcome sendNotRecorded()
{
    return customerOutcome(CustomerEnd::NotDone, Json{{"success", false}}, QStringLiteral("catalogueSendNotRecorded"));
}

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
QCoro::Task<qint64> newestBPartnerIdOf(api::WriteSession session, NewBPartner customer)
{
    const std::pair<QString, QString> term = identityColumn(customer);
    query::Url base = query::Url(EndPoints::model(QStringLiteral("C_BPartner")))
                          .filter(query::exactTextTerm(term.first, term.second));
    base.orderBy(QStringLiteral("C_BPartner_ID desc")).top(1);
    const QUrl target = base.url();
    const HttpResponse r = co_await session.get(target, kJson);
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

// Looks for the customer a recorded create may have made, by what it sent,
// among the customers newer than the newest of that identity before its
// first send: an older customer of the same name or tax id is never taken.
QCoro::Task<api::IdentityLookUp> findSentBPartner(api::WriteSession session, NewBPartner sent,
                                                  api::PendingCatalogueWrite write)
{
    const bool byTaxId = !sent.taxId.isEmpty();
    const std::pair<QString, QString> term = identityColumn(sent);
    const QString column = term.first;
    const QString value = term.second;
    const QString filter = query::exactTextTerm(column, value) + QStringLiteral(" and C_BPartner_ID gt ")
        + QString::number(write.newestIdBefore);
    query::Url base = query::Url(EndPoints::model(QStringLiteral("C_BPartner"))).filter(filter);
    base.expand(QStringLiteral("AD_User")).orderBy(QStringLiteral("C_BPartner_ID"));
    const serverread::PageFetch fetch = [session](QUrl url) { return session.get(std::move(url), kJson); };
    // A page whose rows cannot be read fails the look-up: read as "not
    // there", it would send the create a second time.
    const serverread::PageDecode decode = [](const HttpResponse &r) {
        Json page = serverread::decodeDeclared(r);
        serverread::strictRecords(page, serverread::AbsentRecords::EmptyUnlessNull);
        return page;
    };
    api::IdentityLookUp out;
    out.newestId = write.newestIdBefore;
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
            out.newestId = std::max(out.newestId, *id);
            // Without a tax id the create sent none, and its contact had the
            // typed e-mail or none.
            if (out.found
                || (!byTaxId && (!json::textOrEmpty(row, "TaxID").isEmpty() || !contactsAsSent(row, sent.email))))
                continue;
            out.found = row;
        }
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción al buscar el cliente sin respuesta: ")
                                   + QString::fromUtf8(e.what()));
        out.failed = true;
        out.cause = shortFailure(QString::fromUtf8(e.what()));
    }
    co_return out;
}

// Looks for what an earlier create of this customer (with these very values)
// made. With none recorded there is nothing to look for: the floor of the
// first send is read after the e-mail test, right before its record.
QCoro::Task<api::IdentityLookUp> lookUpSentBPartner(api::WriteSession session, NewBPartner customer,
                                                    std::optional<api::PendingCatalogueWrite> earlier)
{
    if (!earlier) {
        const api::IdentityLookUp none;
        co_return none;
    }
    const api::IdentityLookUp found = co_await findSentBPartner(session, customer, *earlier);
    co_return found;
}

// One write of a customer's create or edit, sent under its record.
QCoro::Task<api::SentCatalogueWrite> sendCustomerWrite(api::CatalogueSave save, api::PendingCatalogueWrite write,
                                                       QByteArray method, QUrl url, QByteArray contentType, Json body,
                                                       QString failurePrefix, api::RecordRole role)
{
    const api::CatalogueRequest request{std::move(method), std::move(url), std::move(contentType), std::move(body),
                                        std::move(failurePrefix)};
    const api::SentCatalogueWrite sent = co_await save.send(std::move(write), request, role);
    co_return sent;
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

namespace {

// How both customer bodies begin: the name, then the tax id and the check
// digit when they are typed.
Json customerBodyNamed(const QString &name, const QString &taxId, const QString &dv)
{
    Json body = Json::object();
    body["Name"] = s(name);
    if (!taxId.isEmpty())
        body["TaxID"] = s(taxId);
    if (!dv.isEmpty())
        body["dv"] = s(dv);
    return body;
}

} // namespace

Json bpartnerCreateBody(const NewBPartner &c, qint64 locationId)
{
    Json body = customerBodyNamed(c.name, c.taxId, c.dv);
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
    Json body = customerBodyNamed(c.name, c.taxId, c.dv);
    body["C_BP_Group_ID"] = Json{{"id", c.groupId}};
    body["LCO_TaxIdType_ID"] = Json{{"id", c.taxTypeId}};
    body["TipoClienteFE"] = s(c.customerTypeCode);
    return body;
}

namespace {

QCoro::Task<bool> userExistsUnder(api::WriteSession session, QString email)
{
    const QString table = QStringLiteral("AD_User");
    const QString column = QStringLiteral("EMail");
    const QString noExtraFilter;
    const QString errorPrefix = QStringLiteral("Error al verificar usuario: ");
    const auto taken = co_await exactTextTaken(session, table, column, email, noExtraFilter, errorPrefix);
    co_return taken.value_or(false);
}

} // namespace

QCoro::Task<bool> userExists(QString email) { return userExistsUnder(api::WriteSession::signedIn(), std::move(email)); }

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
    return api::catalogue::customerIdentity(customer.taxId, customer.name, customer.email);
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

namespace {

using SaveNext = api::SaveBegun::Next;

// Before a customer's record: the e-mail test, then the floor of a later
// look-up, read right before the record: without it no look-up could tell
// this create's customer from an older one, so nothing is sent, not even
// its address. An earlier send's look-up read it already.
QCoro::Task<api::BeforeRecord> beforeCustomerRecord(api::WriteSession session, NewBPartner customer,
                                                    api::CreateGoesOut goesOut)
{
    api::BeforeRecord out;
    out.floor = goesOut.floor;
    if (!customer.email.isEmpty()) {
        QCoro::Task<bool> testing = userExistsUnder(session, customer.email);
        if (co_await std::move(testing)) {
            out.stop = customerOutcome(CustomerEnd::NotDone,
                                       failedAction(QStringLiteral("Ya existe un usuario con este correo.")));
            co_return out;
        }
    }
    if (!goesOut.consulted) {
        QCoro::Task<qint64> reading = newestBPartnerIdOf(session, customer);
        out.floor = co_await std::move(reading);
    }
    co_return out;
}

QCoro::Task<CatalogueOutcome> createCustomer(api::CatalogueSave save, ScreenContext context, NewBPartner customer,
                                             std::optional<api::PendingCatalogueWrite> awaited)
{
    const api::PendingCatalogueWrites &pending = save.records();
    const QString identity = bpartnerIdentity(customer);
    const Json values = newBPartnerValues(customer);
    try {
        co_await usuarioAuth(context);
        // An earlier create of this customer first: the checks below would
        // refuse its customer as another's (its e-mail is its own contact's).
        api::CreateOfKind ofKind;
        ofKind.kind = api::catalogue::kCustomer;
        ofKind.identity = identity;
        ofKind.values = values;
        ofKind.awaited = awaited;
        const api::WriteSession session = save.session();
        ofKind.lookUp = [session, customer](std::optional<api::PendingCatalogueWrite> earlier) {
            return lookUpSentBPartner(session, customer, std::move(earlier));
        };
        ofKind.beforeRecord = [session, customer](api::CreateGoesOut goesOut) {
            return beforeCustomerRecord(session, customer, goesOut);
        };
        QCoro::Task<api::SaveBegun> beginning = save.beginCreate(ofKind);
        const api::SaveBegun begun = co_await std::move(beginning);
        if (begun.next == SaveNext::take) {
            const Json row = *begun.found;
            const Json record = co_await storeCreated(save, row, customer);
            pending.remove(api::catalogue::kCustomer, identity);
            const CatalogueOutcome taken = customerOutcome(CustomerEnd::Done, created(record));
            co_return taken;
        }
        if (begun.next == SaveNext::stopped) {
            const CatalogueOutcome stopped = *begun.stop;
            co_return stopped;
        }
        if (begun.next == SaveNext::notRecorded) {
            const CatalogueOutcome notRecorded = sendNotRecorded();
            co_return notRecorded;
        }
        if (begun.next != SaveNext::send) {
            // Nothing is sent; the fields keep what the earlier send wrote.
            CatalogueOutcome stopped = customerOutcome(CustomerEnd::Waiting, Json{{"success", false}},
                                                       QStringLiteral("customerMayStillAppear"));
            stopped.checksAgainAt = begun.checksAgainAt;
            if (begun.next == SaveNext::differs) {
                stopped = customerOutcome(CustomerEnd::DiffersFromSent, Json{{"success", false}},
                                          QStringLiteral("customerSentEarlier"));
            } else if (begun.next == SaveNext::checkFailed) {
                stopped = customerOutcome(CustomerEnd::CheckFailed, Json{{"success", false}},
                                          QStringLiteral("customerCheckFailed"));
                stopped.cause = begun.cause;
            }
            if (begun.record)
                stopped.recorded = begun.record->sentValues;
            stopped.awaited = begun.record;
            co_return stopped;
        }
        const QByteArray post("POST");
        const api::PendingCatalogueWrite create = *begun.record;

        // The address goes first: any answer but its record clears the
        // create's, which never left.
        const QUrl locationUrl = query::strictUrl(EndPoints::cLocation());
        const Json locationBody = oneKey("Address1", customer.address);
        const QString locationPrefix = QStringLiteral("Error al crear location: ");
        const api::SentCatalogueWrite location = co_await sendCustomerWrite(
            save, create, post, locationUrl, kJson, locationBody, locationPrefix, api::RecordRole::goesFirst);
        if (location.verdict != api::WriteVerdict::Done) {
            const CatalogueOutcome refused
                = customerOutcome(CustomerEnd::NotDone, failedAction(QStringLiteral("Error al crear la dirección.")));
            co_return refused;
        }
        const std::optional<qint64> locationId = json::integer(location.saved, "id");
        if (!locationId) {
            // The customer never left: its record goes.
            pending.answered(create, true);
            throw std::runtime_error("La dirección creada no trae un id entero");
        }
        // Its time stamp tells how the server writes times.
        ServerClock::learnFromWrite(locationUrl, location.answer, json::text(location.saved, "Created"));

        const QUrl partnerUrl = query::strictUrl(EndPoints::model(QStringLiteral("C_BPartner")));
        const Json partnerBody = bpartnerCreateBody(customer, *locationId);
        const QString partnerPrefix = QStringLiteral("Error al crear el tercero: ");
        const api::SentCatalogueWrite sentCreate = co_await sendCustomerWrite(
            save, create, post, partnerUrl, kJson, partnerBody, partnerPrefix, api::RecordRole::lastWrite);
        if (sentCreate.verdict == api::WriteVerdict::NotSaved) {
            const CatalogueOutcome refused
                = customerOutcome(CustomerEnd::NotDone, failedAction(QStringLiteral("Error al crear el cliente.")));
            co_return refused;
        }
        if (sentCreate.verdict == api::WriteVerdict::PossiblyDone) {
            // The customer may be on the server: the next try looks for it.
            CatalogueOutcome mayExist = mayHaveLanded(pending, create, QStringLiteral("customerPossiblyCreated"));
            mayExist.recorded = values;
            co_return mayExist;
        }
        ServerClock::learnFromWrite(partnerUrl, sentCreate.answer, json::text(sentCreate.saved, "Created"));
        const Json record = co_await storeCreated(save, sentCreate.saved, customer);
        const CatalogueOutcome done = customerOutcome(CustomerEnd::Done, created(record));
        co_return done;
    } catch (const std::exception &e) {
        // Raised before the customer went out (its record is gone then).
        CurrentLogMessage::console(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()));
    }
    const CatalogueOutcome failed
        = customerOutcome(CustomerEnd::NotDone, failedAction(QStringLiteral("Error inesperado al crear el cliente.")));
    co_return failed;
}

// Before an edit's record: a tax id another customer holds stops it.
QCoro::Task<std::optional<CatalogueOutcome>> taxIdInUse(api::WriteSession session, BPartnerChanges c)
{
    const QString table = QStringLiteral("C_BPartner");
    const QString column = QStringLiteral("TaxID");
    const QString otherPartners = QStringLiteral("C_BPartner_ID neq ") + QString::number(c.id);
    const QString noErrorPrefix;
    const auto taken = co_await exactTextTaken(session, table, column, c.taxId, otherPartners, noErrorPrefix);
    std::optional<CatalogueOutcome> stop;
    if (taken.value_or(false))
        stop = customerOutcome(CustomerEnd::NotDone,
                               failedAction(QStringLiteral("La identificación ya está en uso por otro cliente.")));
    co_return stop;
}

QCoro::Task<CatalogueOutcome> editCustomer(api::CatalogueSave save, ScreenContext context, BPartnerChanges c)
{
    const api::PendingCatalogueWrites &pending = save.records();
    const QString identity = api::catalogue::editIdentity(c.id);
    try {
        co_await usuarioAuth(context);

        // Another edit of this customer in this run goes first, until its
        // record is written: the tax-id check lies between. An earlier update
        // whose answer was lost may still land: a second one sent now could
        // be overwritten by it.
        api::EditOfKind ofKind;
        ofKind.kind = api::catalogue::kCustomerEdit;
        ofKind.identity = identity;
        ofKind.values = Json{{"customer", bpartnerUpdateBody(c)}};
        const api::WriteSession session = save.session();
        ofKind.beforeRecord = [session, c] { return taxIdInUse(session, c); };
        QCoro::Task<api::SaveBegun> beginning = save.beginEdit(ofKind);
        const api::SaveBegun begun = co_await std::move(beginning);
        if (begun.next == SaveNext::wait) {
            CatalogueOutcome waits
                = customerOutcome(CustomerEnd::Waiting, Json{{"success", false}}, QStringLiteral("customerEditWaits"));
            waits.checksAgainAt = begun.checksAgainAt;
            co_return waits;
        }
        if (begun.next == SaveNext::stopped) {
            const CatalogueOutcome refused = *begun.stop;
            co_return refused;
        }
        if (begun.next != SaveNext::send) {
            const CatalogueOutcome notRecorded = sendNotRecorded();
            co_return notRecorded;
        }
        const api::PendingCatalogueWrite edit = *begun.record;
        const QByteArray put("PUT");
        const api::RecordRole more = api::RecordRole::moreFollow;
        // The customer, its contact, its partner location and the address
        // that one names, in this order. A refused customer ends the update
        // with nothing written. Once it is on the server, a refused contact
        // ends it (nothing after it is sent), a refused location or address
        // is reported, and a PUT possibly done ends it: each after the cache
        // has read back what landed, so that lists show the new values, and
        // none reads as success. A request refused for the save's token once
        // its session has ended (no renewal then) is a refusal like any other.
        struct Change
        {
            QUrl url;
            QByteArray contentType;
            Json body;
            QString failurePrefix;
            QString refusedText; // empty: the refusal is reported after the read-back
            bool namesAddress = false;
            bool isContact = false;
        };
        std::vector<Change> changes{{modelUrl(QStringLiteral("C_BPartner"), c.id), kJsonUtf8, bpartnerUpdateBody(c),
                                     QStringLiteral("Error PUT C_BPartner: "),
                                     QStringLiteral("Error al actualizar el cliente.")}};
        if (c.userId)
            changes.push_back({modelUrl(QStringLiteral("AD_User"), *c.userId), kJson, contactBody(c.name, c.email),
                               QStringLiteral("Error PUT AD_User: "), QString(), false, true});
        if (c.locationId && !c.address.trimmed().isEmpty())
            changes.push_back(
                {query::strictUrl(EndPoints::cBPartnerLocation() + QLatin1Char('/') + QString::number(*c.locationId)),
                 kJson, oneKey("Name", c.address), QStringLiteral("Error PUT C_BPartnerLocation: "), QString(), true});
        bool addressFailed = false;
        bool contactFailed = false;
        bool possiblyDone = false;
        for (size_t i = 0; i < changes.size() && !addressFailed && !contactFailed && !possiblyDone; ++i) {
            const Change change = changes[i];
            const api::SentCatalogueWrite sent = co_await sendCustomerWrite(
                save, edit, put, change.url, change.contentType, change.body, change.failurePrefix, more);
            if (sent.verdict == api::WriteVerdict::PossiblyDone) {
                // The customer's own PUT landed when anything follows it:
                // the cache reads it back below.
                if (i == 0) {
                    const CatalogueOutcome result
                        = mayHaveLanded(pending, edit, QStringLiteral("customerPossiblyUpdated"));
                    co_return result;
                }
                possiblyDone = true;
                continue;
            }
            if (sent.verdict == api::WriteVerdict::NotSaved && !change.refusedText.isEmpty()) {
                const CatalogueOutcome result = customerOutcome(CustomerEnd::NotDone, failedAction(change.refusedText));
                co_return result;
            }
            if (sent.verdict == api::WriteVerdict::NotSaved && change.isContact) {
                contactFailed = true;
                continue;
            }
            addressFailed = sent.verdict == api::WriteVerdict::NotSaved;
            const Json &ref = json::member(sent.saved, "C_Location_ID");
            if (!change.namesAddress || addressFailed || !ref.is_object() || !ref.contains("id"))
                continue;
            const std::optional<qint64> addressId = json::integer(json::member(ref, "id"));
            if (!addressId) {
                // Every update sent was answered readably.
                pending.answered(edit, true);
                throw std::runtime_error("La dirección del cliente no trae un id entero");
            }
            changes.push_back({modelUrl(QStringLiteral("C_Location"), *addressId), kJson, oneKey("Address1", c.address),
                               QStringLiteral("Error actualizando C_Location: "), QString(), false});
        }
        // Every update answered readably: nothing of it can land later.
        if (!possiblyDone)
            pending.answered(edit, true);

        Json record;
        std::optional<QString> readBackError;
        try {
            if (auto fresh = co_await readBack(save, c.id))
                record = *fresh;
        } catch (const std::exception &e) {
            readBackError = QString::fromUtf8(e.what());
        }
        if (readBackError && !save.sessionEnded()) {
            warnCacheEnrichment(c.id, *readBackError);
            Json fallback = Json::object();
            if (auto stored = co_await BPartnerRepository::instance().readById(c.id))
                fallback = *stored;
            fallback["id"] = c.id;
            fallback["Name"] = s(c.name);
            fallback["name"] = s(c.name);
            fallback["TaxID"] = s(c.taxId);
            fallback["dv"] = s(c.dv);
            // What was refused is not the server's: the cache keeps its own.
            if (!contactFailed)
                fallback["email"] = s(c.email);
            if (!addressFailed && !contactFailed) {
                fallback["location"] = s(c.address);
                fallback["locationName"] = s(c.address);
            }
            fallback["C_BP_Group_ID"] = c.groupId;
            fallback["LCO_TaxIdType_ID"] = c.taxTypeId;
            fallback["TipoClienteFE"] = s(c.customerTypeCode);
            fallback["hasLocation"] = c.locationId.has_value();
            co_await BPartnerRepository::instance().upsert(fallback);
            record = fallback;
        }
        if (possiblyDone) {
            const CatalogueOutcome result = mayHaveLanded(pending, edit, QStringLiteral("customerPossiblyUpdated"));
            co_return result;
        }
        if (addressFailed || contactFailed) {
            // The customer's other changes are kept; the form says, in its
            // language, which are not.
            QString notice = QStringLiteral("customerAddressNotUpdated");
            if (contactFailed)
                notice = QStringLiteral("customerContactNotUpdated");
            const CatalogueOutcome result
                = customerOutcome(CustomerEnd::PartlyDone, Json{{"success", false}, {"bpartner", record}}, notice);
            co_return result;
        }
        const CatalogueOutcome result = customerOutcome(CustomerEnd::Done, updated(record));
        co_return result;
    } catch (const std::exception &e) {
        // Raised before an update went out (its record is gone then), or
        // after all were answered.
        CurrentLogMessage::console(QStringLiteral("Excepción en putBPartner: ") + QString::fromUtf8(e.what()));
        const CatalogueOutcome result = customerOutcome(
            CustomerEnd::NotDone, failedAction(QStringLiteral("Excepción: ") + QString::fromUtf8(e.what())));
        co_return result;
    }
}

} // namespace

QCoro::Task<CatalogueOutcome> postBPartner(ScreenContext context, NewBPartner customer,
                                           std::optional<api::PendingCatalogueWrite> awaited)
{
    // The sign-in and the list the create began in, to its last step.
    const api::CatalogueSave save = api::CatalogueSave::signedIn();
    QCoro::Task<CatalogueOutcome> creating = createCustomer(save, context, std::move(customer), std::move(awaited));
    const CatalogueOutcome ended = co_await std::move(creating);
    const CatalogueOutcome out = save.ends(ended);
    co_return out;
}

QCoro::Task<CatalogueOutcome> putBPartner(ScreenContext context, BPartnerChanges changes)
{
    // The sign-in and the list the edit began in, to its last step.
    const api::CatalogueSave save = api::CatalogueSave::signedIn();
    QCoro::Task<CatalogueOutcome> editing = editCustomer(save, context, std::move(changes));
    const CatalogueOutcome ended = co_await std::move(editing);
    const CatalogueOutcome out = save.ends(ended);
    co_return out;
}
