#include "views/Home/bpartner/bpartner_form_service.h"

#include "API/action_result.h"
#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/paged_read.h"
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

Json possiblyCreated(const QDateTime &firstSentServerAt)
{
    return Json{{"success", false},
                {"message", s(tx(QStringLiteral("customerPossiblyCreated")))},
                {"possiblyCreated", true},
                {"firstSentServerAt", s(firstSentServerAt.toUTC().toString(Qt::ISODateWithMs))}};
}

Json checkFailed(const QString &cause)
{
    QString message = tx(QStringLiteral("customerCheckFailed"));
    message.replace(QStringLiteral("{cause}"), cause);
    return Json{{"success", false}, {"message", s(message)}, {"checkFailed", true}};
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

// What looking for an unanswered create's customer gave.
struct UnansweredCreateLookUp
{
    bool failed = false;
    QString cause; // why it failed, in a few words of the interface's language
    std::optional<Json> found; // the customer's row
};

// Looks for the customer an unanswered create may have made, by what it
// sent, among the customers created since it first left (a minute's margin,
// on the server's clock): another customer of the same name is not taken.
QCoro::Task<UnansweredCreateLookUp> findUnansweredBPartner(UnansweredBPartnerCreate unanswered)
{
    const NewBPartner sent = unanswered.sent;
    const bool byTaxId = !sent.taxId.isEmpty();
    QString column = QStringLiteral("Name");
    QString value = sent.name;
    if (byTaxId) {
        column = QStringLiteral("TaxID");
        value = sent.taxId;
    }
    const QString filter = query::exactTextTerm(column, value) + QStringLiteral(" and Created ge '")
        + api::createdSinceText(unanswered.firstSentServerAt) + QLatin1Char('\'');
    query::Url base = query::Url(EndPoints::model(QStringLiteral("C_BPartner"))).filter(filter);
    base.expand(QStringLiteral("AD_User")).orderBy(QStringLiteral("Created"));
    const serverread::PageFetch fetch = [](QUrl url) { return getAuthorized(std::move(url), kJson); };
    // A page whose rows cannot be read fails the look-up: read as "not
    // there", it would send the create a second time.
    const serverread::PageDecode decode = [](const HttpResponse &r) {
        Json page = serverread::decodeDeclared(r);
        serverread::strictRecords(page, serverread::AbsentRecords::EmptyUnlessNull);
        return page;
    };
    UnansweredCreateLookUp out;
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
            if (!row.is_object() || row.value(column.toStdString(), Json()) != Json(wanted))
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

QCoro::Task<Json> postBPartner(ScreenContext context, NewBPartner customer,
                               std::optional<UnansweredBPartnerCreate> unanswered)
{
    try {
        co_await usuarioAuth(context);
        // The earlier create's customer first: the checks below would refuse
        // it as another customer's (its e-mail is taken by its own contact).
        if (unanswered) {
            const UnansweredBPartnerCreate earlier = *unanswered;
            const UnansweredCreateLookUp lookUp = co_await findUnansweredBPartner(earlier);
            if (lookUp.failed) {
                const Json result = checkFailed(lookUp.cause);
                co_return result;
            }
            if (lookUp.found) {
                const Json row = *lookUp.found;
                const NewBPartner sent = earlier.sent;
                const Json record = co_await storeCreated(context, row, sent);
                const Json result = created(record);
                co_return result;
            }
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
        // Its time stamp tells how the server writes times, which the look-up
        // after a lost answer of the customer's create filters by.
        ServerClock::learnFromWrite(locationUrl, location, json::text(locationAnswer, "Created"));

        const QUrl partnerUrl = query::strictUrl(EndPoints::model(QStringLiteral("C_BPartner")));
        const Json partnerBody = bpartnerCreateBody(customer, locationId);
        QDateTime firstSentServerAt = ServerClock::now();
        if (unanswered && unanswered->firstSentServerAt.isValid() && unanswered->firstSentServerAt < firstSentServerAt)
            firstSentServerAt = unanswered->firstSentServerAt;
        HttpResponse createdAnswer;
        bool answerLost = false;
        try {
            createdAnswer = co_await postAuthorized(partnerUrl, kJson, partnerBody);
        } catch (const HttpNoAnswerError &e) {
            CurrentLogMessage::console(QStringLiteral("Error al crear el tercero: ") + QString::fromUtf8(e.what()));
            answerLost = true;
        } catch (const HttpTimeoutError &e) {
            if (!e.requestSent())
                throw;
            CurrentLogMessage::console(QStringLiteral("Error al crear el tercero: ") + QString::fromUtf8(e.what()));
            answerLost = true;
        }
        if (!answerLost) {
            const api::WriteVerdict verdict = api::writeVerdict(createdAnswer);
            if (verdict != api::WriteVerdict::Done) {
                CurrentLogMessage::console(QStringLiteral("Error al crear el tercero: %1").arg(createdAnswer.status));
                CurrentLogMessage::console(createdAnswer.logText());
            }
            if (verdict == api::WriteVerdict::NotSaved) {
                const Json result = failedAction(QStringLiteral("Error al crear el cliente."));
                co_return result;
            }
            answerLost = verdict == api::WriteVerdict::PossiblyDone;
        }
        if (answerLost) {
            // The customer may be on the server: the next try looks for it.
            const Json result = possiblyCreated(firstSentServerAt);
            co_return result;
        }
        const Json answer = createdAnswer.json();
        ServerClock::learnFromWrite(partnerUrl, createdAnswer, json::text(answer, "Created"));
        const Json record = co_await storeCreated(context, answer, customer);
        const Json result = created(record);
        co_return result;
    } catch (const std::exception &e) {
        CurrentLogMessage::console(QStringLiteral("Excepción general: ") + QString::fromUtf8(e.what()));
        const Json result = failedAction(QStringLiteral("Error inesperado al crear el cliente."));
        co_return result;
    }
}

QCoro::Task<Json> putBPartner(ScreenContext context, BPartnerChanges c)
{
    try {
        co_await usuarioAuth(context);

        const QString table = QStringLiteral("C_BPartner");
        const QString column = QStringLiteral("TaxID");
        const QString otherPartners = QStringLiteral("C_BPartner_ID neq ") + QString::number(c.id);
        const QString noErrorPrefix;
        const auto taken = co_await exactTextTaken(table, column, c.taxId, otherPartners, noErrorPrefix);
        if (taken.value_or(false)) {
            const Json result = failedAction(QStringLiteral("La identificación ya está en uso por otro cliente."));
            co_return result;
        }

        const QUrl customerUrl = modelUrl(QStringLiteral("C_BPartner"), c.id);
        const Json customerBody = bpartnerUpdateBody(c);
        const HttpResponse customer = co_await putAuthorized(customerUrl, kJsonUtf8, customerBody);
        if (customer.status != 200) {
            CurrentLogMessage::console(QStringLiteral("Error PUT C_BPartner: ") + customer.logText());
            const Json result = failedAction(QStringLiteral("Error al actualizar el cliente."));
            co_return result;
        }

        if (c.userId) {
            const QUrl contactUrl = modelUrl(QStringLiteral("AD_User"), *c.userId);
            const Json contactFields = contactBody(c.name, c.email);
            const HttpResponse contact = co_await putAuthorized(contactUrl, kJson, contactFields);
            if (contact.status != 200) {
                CurrentLogMessage::console(QStringLiteral("Error PUT AD_User: ") + contact.logText());
                const Json result = failedAction(QStringLiteral("Error al actualizar el usuario del cliente."));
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
            const HttpResponse partnerLocation = co_await putAuthorized(partnerLocationUrl, kJson, partnerLocationBody);
            if (partnerLocation.status == 200) {
                const Json answer = partnerLocation.json();
                const Json *ref
                    = answer.is_object() && answer.contains("C_Location_ID") ? &answer["C_Location_ID"] : nullptr;
                if (ref && ref->is_object() && ref->contains("id")) {
                    const auto addressId = json::integer((*ref)["id"]);
                    if (!addressId)
                        throw std::runtime_error("La dirección del cliente no trae un id entero");
                    const QUrl addressUrl = modelUrl(QStringLiteral("C_Location"), *addressId);
                    const Json addressBody = oneKey("Address1", c.address);
                    const HttpResponse address = co_await putAuthorized(addressUrl, kJson, addressBody);
                    if (address.status != 200) {
                        CurrentLogMessage::console(QStringLiteral("Error actualizando C_Location: ")
                                                   + address.logText());
                        addressFailed = true;
                    }
                }
            } else {
                CurrentLogMessage::console(QStringLiteral("Error PUT C_BPartnerLocation: ")
                                           + partnerLocation.logText());
                addressFailed = true;
            }
        }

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
        CurrentLogMessage::console(QStringLiteral("Excepción en putBPartner: ") + QString::fromUtf8(e.what()));
        const Json result = failedAction(QStringLiteral("Excepción: ") + QString::fromUtf8(e.what()));
        co_return result;
    }
}
