/*
 * Adds the settings endpoints to a FakeIdempiere and seeds the organisation data they work on. The
 * routes for organisation info, countries, ticket lines and the password process check the session
 * first, then read or change the fake's tables, so a later request sees what an earlier one wrote.
 * FakeSettingsKnobs is shared with the test in both directions: it selects faults and answer
 * variants, and it receives the last logo and the number of password changes. seedOrganization()
 * fills the tables row by row, so that each row can refer to the ids of those inserted before it.
 */
#include "support/fake_settings.h"

#include <algorithm>

namespace {

std::string settingsStd(const QString &text) { return text.toStdString(); }

QString nameOf(const Json &row)
{
    // A row without a textual name yields an empty string, so such countries sort before the named
    // ones instead of failing the request.
    return row.contains("Name") && row["Name"].is_string() ? QString::fromStdString(row["Name"].get<std::string>())
                                                           : QString();
}

} // namespace

// The handlers keep references to both arguments, so fake and knobs must live as long as requests
// can arrive. Knobs are read at each request, which lets a test change them between two calls.
void installSettingsRoutes(FakeIdempiere &fake, FakeSettingsKnobs &knobs)
{
    // Only missing tables are declared. seedOrganization() does the same, so the two functions can
    // be called in either order.
    for (const char *table : {"AD_Org", "AD_OrgInfo", "C_Location", "C_Country", "C_City", "QVR_POSPrinterConfig"})
        if (!fake.hasTable(QString::fromLatin1(table)))
            fake.declareTable(QString::fromLatin1(table));
    FakeServer &server = fake.server();

    // AD_OrgInfo by universal id: 404 for an unknown one; the logo is kept decoded.
    server.routeRegex(
        "PUT", QStringLiteral("/api/v1/models/AD_OrgInfo/([^/]+)"), [&fake, &knobs](const FakeRequest &request) {
            if (!fake.sessionOf(request))
                return FakeResponse::unauthorized();
            const QString key = request.match.captured(1);
            // The path carries the universal id, but update() works with the numeric one, so the
            // record is looked up first and its id taken from there.
            const Json found = fake.recordByUid(QStringLiteral("AD_OrgInfo"), key);
            if (!found.is_object())
                return FakeResponse::error(404, QStringLiteral("Not Found"),
                                           QStringLiteral("No record found matching id ") + key);
            const auto body = json::tryParse(request.body);
            if (!body || !body->is_object())
                return FakeResponse::error(400, QStringLiteral("Bad Request"),
                                           QStringLiteral("The body is not a JSON object"));
            Json columns = *body;
            if (columns.contains("Logo_ID")) {
                const Json logo = columns["Logo_ID"];
                // The image arrives as base64 text inside an object. Its decoded bytes go to the
                // knobs, where a test can compare them with the picture it sent.
                if (logo.is_object() && logo.contains("data") && logo["data"].is_string())
                    knobs.lastLogo = QByteArray::fromBase64(QByteArray::fromStdString(logo["data"].get<std::string>()));
                // Taken out before the update, so the table stores just the HasLogo mark and not
                // the encoded image.
                columns.erase("Logo_ID");
                columns["HasLogo"] = true;
            }
            const qint64 id = json::integer(found, "id").value_or(0);
            fake.update(QStringLiteral("AD_OrgInfo"), id, columns);
            // The record is read again after the update, so the answer also carries columns the
            // client did not send.
            return FakeResponse::json(fake.record(QStringLiteral("AD_OrgInfo"), id));
        });

    // Countries ordered by name, 100 a page, with the paging faults.
    server.route("GET", QStringLiteral("/api/v1/models/C_Country"), [&fake, &knobs](const FakeRequest &request) {
        if (!fake.sessionOf(request))
            return FakeResponse::unauthorized();
        // A missing or unreadable $skip counts as 0, the first page.
        const qint64 skip = request.query(QStringLiteral("$skip")).toLongLong();
        // The first page still succeeds under this knob, so the client meets the failure when it
        // already holds part of the list.
        if (knobs.countryPage2Fails && skip >= 100)
            return FakeResponse::error(500, QStringLiteral("Internal Server Error"), QStringLiteral("page failed"));
        std::vector<Json> rows = fake.records(QStringLiteral("C_Country"));
        // Every page request sorts the whole table anew. The stable sort keeps countries of equal
        // name in their table order, so they do not trade places between pages as long as that
        // order holds. Names compare by character code, not by the rules of a language.
        std::stable_sort(rows.begin(), rows.end(), [](const Json &a, const Json &b) { return nameOf(a) < nameOf(b); });
        Json list = Json::array();
        // With 230 rows, a skip of 100 yields rows 100 to 199 and a skip of 200 the last 30. A
        // skip beyond the end yields an empty list, not an error.
        for (qint64 i = skip; i < qint64(rows.size()) && i - skip < 100; ++i) {
            const Json &row = rows[size_t(i)];
            Json out = Json::object();
            out["id"] = row["id"];
            if (row.contains("Name"))
                out["Name"] = row["Name"];
            // A null code stays in the answer: some servers send it that way.
            out["CountryCode"] = row.contains("CountryCode") ? row["CountryCode"] : Json();
            out["model-name"] = "c_country";
            list.push_back(out);
        }
        Json answer = Json::object();
        // Rounds up: 230 rows give 329 / 100 = 3 pages, 200 rows give 2, and an empty table gives
        // 0.
        answer["page-count"] = (qint64(rows.size()) + 99) / 100;
        answer["records-size"] = 100;
        answer["skip-records"] = skip;
        // Without this knob the answer has no total, and a client has to page by the other counts.
        // The array-count below covers this page alone.
        if (knobs.countryRowCount)
            answer["row-count"] = qint64(rows.size());
        answer["array-count"] = qint64(list.size());
        answer["records"] = list;
        return FakeResponse::json(answer);
    });

    // Ticket lines: a PUT may answer 201 like some servers do.
    server.routeRegex("PUT", QStringLiteral("/api/v1/models/QVR_POSPrinterConfig/([0-9]+)"),
                      [&fake, &knobs](const FakeRequest &request) {
                          if (!fake.sessionOf(request))
                              return FakeResponse::unauthorized();
                          const qint64 id = request.match.captured(1).toLongLong();
                          const auto body = json::tryParse(request.body);
                          if (!body || !body->is_object())
                              return FakeResponse::error(400, QStringLiteral("Bad Request"),
                                                         QStringLiteral("The body is not a JSON object"));
                          Json columns = *body;
                          // A reference may come as an object such as {"id": 5}. It is reduced to
                          // the plain id, the form seedOrganization() stores; an object without an
                          // id becomes null.
                          if (columns.contains("C_POS_ID") && columns["C_POS_ID"].is_object())
                              columns["C_POS_ID"] = columns["C_POS_ID"].value("id", Json());
                          if (!fake.update(QStringLiteral("QVR_POSPrinterConfig"), id, columns))
                              return FakeResponse::error(404, QStringLiteral("Not Found"),
                                                         QStringLiteral("No record found matching id %1").arg(id));
                          // The knob changes only the status of a successful update; the refusals
                          // above keep their own.
                          return FakeResponse::json(fake.record(QStringLiteral("QVR_POSPrinterConfig"), id),
                                                    knobs.printerConfigPutStatus);
                      });

    // The password process changes the signed-in user's password.
    server.route(
        "POST", QStringLiteral("/api/v1/processes/setuserpasswordprocesspos"),
        [&fake, &knobs](const FakeRequest &request) {
            const auto session = fake.sessionOf(request);
            if (!session)
                return FakeResponse::unauthorized();
            using A = FakeSettingsKnobs::PasswordAnswer;
            // These three answers return before the body is read, so the password stays as it was
            // and passwordChanges does not move. The other variants go on to the change below.
            switch (knobs.passwordAnswer) {
            case A::ServerError:
                return FakeResponse::error(500, QStringLiteral("Internal Server Error"),
                                           QStringLiteral("process failed"));
            case A::NotJson: return FakeResponse::raw(200, QByteArrayLiteral("<html>proxy</html>"), "text/html");
            case A::IsError:
                return FakeResponse::json(Json{{"isError", true}, {"summary", settingsStd(knobs.passwordErrorSummary)}});
            default: break;
            }
            const auto body = json::tryParse(request.body);
            // This refusal travels with status 200, so a client has to look at isError and not at
            // the status alone.
            if (!body || !body->is_object() || !(*body)["Password"].is_string())
                return FakeResponse::json(Json{{"isError", true}, {"summary", "Password requerido"}});
            fake.setUserPassword(session->userId, QString::fromStdString((*body)["Password"].get<std::string>()));
            ++knobs.passwordChanges;
            // The password has already changed at this point. This variant differs in its answer:
            // a 201 without the isError key.
            if (knobs.passwordAnswer == A::CreatedWithoutIsError)
                return FakeResponse::json(Json{{"summary", "OK"}}, 201);
            const Json answer = {{"AD_PInstance_ID", 1000000},
                                 {"process", "setuserpasswordprocesspos"},
                                 {"summary", "Contraseña actualizada"},
                                 {"isError", false}};
            // The callback gets the finished answer and decides what is sent in its place. As it
            // runs after the change, a test can lose the answer to a password change that did take
            // effect.
            if (knobs.passwordDelivery)
                return knobs.passwordDelivery(answer);
            return FakeResponse::json(answer);
        });
}

FakeOrgIds seedOrganization(FakeIdempiere &fake, const FakeOrgSeed &seed)
{
    for (const char *table : {"AD_Org", "AD_OrgInfo", "C_Location", "C_Country", "C_City", "QVR_POSPrinterConfig"})
        if (!fake.hasTable(QString::fromLatin1(table)))
            fake.declareTable(QString::fromLatin1(table));
    FakeOrgIds ids;
    // An organisation that already exists keeps its row and name, while the AD_OrgInfo row further
    // down is inserted at every call.
    if (!fake.record(QStringLiteral("AD_Org"), seed.orgId).is_object())
        fake.insert(QStringLiteral("AD_Org"),
                    Json{{"id", seed.orgId}, {"Name", settingsStd(seed.orgName)}, {"Value", settingsStd(seed.orgName)}});
    Json info{{"AD_Org_ID", seed.orgId}, {"TaxID", settingsStd(seed.taxId)}};
    // Empty optional values leave their column out instead of storing an empty text. TaxID is
    // stored either way.
    if (!seed.dv.isEmpty())
        info["dv"] = settingsStd(seed.dv);
    if (!seed.phone.isEmpty())
        info["Phone2"] = settingsStd(seed.phone);
    if (!seed.email.isEmpty())
        info["EMail"] = settingsStd(seed.email);
    if (seed.withLocation) {
        if (!seed.countryName.isEmpty())
            ids.countryId = fake.insert(QStringLiteral("C_Country"),
                                        Json{{"Name", settingsStd(seed.countryName)}, {"CountryCode", "PA"}});
        // A city row needs its country. With a city name but no country, no C_City row is made,
        // and the name appears only as text in the location's City.
        if (!seed.cityName.isEmpty() && ids.countryId)
            ids.cityId = fake.insert(QStringLiteral("C_City"),
                                     Json{{"Name", settingsStd(seed.cityName)}, {"C_Country_ID", ids.countryId}});
        Json location{{"Address1", settingsStd(seed.address1)}, {"City", settingsStd(seed.cityName)}};
        if (ids.countryId)
            location["C_Country_ID"] = ids.countryId;
        if (ids.cityId)
            location["C_City_ID"] = ids.cityId;
        ids.locationId = fake.insert(QStringLiteral("C_Location"), location);
        // The location has to be inserted before the organisation info, which refers to it by id.
        info["C_Location_ID"] = ids.locationId;
    }
    ids.orgInfoId = fake.insert(QStringLiteral("AD_OrgInfo"), info);
    // insert() returns the numeric id, but the PUT route finds the row by its universal id, so
    // that one is read back from the stored record.
    ids.orgInfoUid
        = QString::fromStdString(fake.record(QStringLiteral("AD_OrgInfo"), ids.orgInfoId).value("uid", std::string()));
    // A ticket configuration is made only for a seed with a terminal id. The unused lines are
    // stored as empty texts, so their keys are present in the row.
    if (seed.posId)
        ids.printerConfigId = fake.insert(QStringLiteral("QVR_POSPrinterConfig"),
                                          Json{{"C_POS_ID", seed.posId},
                                               {"Header1", "Gracias por su compra"},
                                               {"Header2", ""},
                                               {"Header3", ""},
                                               {"Header4", ""},
                                               {"Footer1", "Vuelva pronto"},
                                               {"Footer2", ""},
                                               {"Footer3", ""},
                                               {"Footer4", ""}});
    return ids;
}
