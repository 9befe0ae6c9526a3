/*
 * Reads the records a full sign-in needs once the access token is set: the user, the
 * organization's ticket data, two chart ids and whether tender types exist. Each read builds an
 * address, waits for the answer, decodes it and stores the result in shared state or returns it to
 * usuarioAuth. Most turn failures into a log entry and an empty or false result, while
 * _posTenderExists lets exceptions through to its caller. UserData::id and Token::organizationId
 * must be set beforehand.
 */
#include "views/Auth/sign_in_reads.h"

#include "API/base.h"
#include "API/end_points.h"
#include "API/pos.h"
#include "API/server_read.h"
#include "API/sign_in_requests.h"
#include "API/token.h"
#include "API/user_data.h"
#include "platform/query.h"
#include "shared/current_log_message.h"

#include <QFile>
#include <stdexcept>

// The assets live in the core library's resources; a static library needs them registered once.
static void registerAssets() { Q_INIT_RESOURCE(resources); }

namespace {

const QString signInReadLogLevel = QStringLiteral("ERROR");

// Gives the bundled logo's bytes, or an empty array when the resource cannot be opened.
QByteArray builtInLogo()
{
    // The comma expression runs registerAssets and yields true; as a static local it is evaluated
    // on the first call only, before the file is opened.
    static const bool registered = (registerAssets(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/assets/img/logo.png"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

namespace session {

// A missing id, a status other than 200 and a malformed answer are all logged and end as false.
// The user fields are written only after a record has been found.
QCoro::Task<bool> _loadUserData()
{
    const QString tag = QStringLiteral("_loadUserData");
    try {
        if (!UserData::id)
            throw std::runtime_error("UserData::id ausente");
        const QUrl url = GetUserData{*UserData::id}.endPoint();
        const HttpResponse r = co_await signinhttp::signInGet(url, serverread::contentTypeUtf8);
        if (r.status == 200) {
            const Json page = serverread::decodeUtf8(r);
            // `row` refers into `page`, so the decoded page has to stay a named local for as long
            // as the row is used.
            const Json &row = serverread::firstRecord(page);
            UserData::uu = serverread::optText(row, "uid");
            UserData::name = serverread::optText(row, "Name");
            UserData::email = serverread::optText(row, "EMail");
            co_return true;
        }
        CurrentLogMessage::add(QStringLiteral("Error al cargar loadUserData, codigo: ") + QString::number(r.status)
                                   + QStringLiteral(", detalle: ") + r.logText(),
                               tag, signInReadLogLevel);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción en _loadUserData: ") + QString::fromUtf8(e.what()), tag,
                               signInReadLogLevel);
    }
    co_return false;
}

// Fills the ticket header from the organization's record. Failures are logged and give false.
QCoro::Task<bool> _loadPOSPrinterData()
{
    const QString tag = QStringLiteral("_loadPOSPrinterData");
    try {
        if (!Token::organizationId)
            throw std::runtime_error("Token::organizationId ausente");
        // The expand brings the address lines back inside the same record, which saves a second
        // request for the location.
        const QUrl url = query::Url(EndPoints::adOrgInfo())
                             .filter(QStringLiteral("AD_Org_ID eq ") + QString::number(*Token::organizationId))
                             .expand(QStringLiteral("C_Location_ID"))
                             .url();
        const HttpResponse r = co_await signinhttp::signInGet(url, serverread::contentTypeUtf8);
        if (r.status != 200) {
            CurrentLogMessage::add(QStringLiteral("Error al cargar _loadPOSPrinterData, codigo: ")
                                       + QString::number(r.status) + QStringLiteral(", detalle: ") + r.logText(),
                                   tag, signInReadLogLevel);
            co_return false;
        }
        // Copied rather than bound by reference, because the decoded page is a temporary that is
        // gone after this statement.
        const Json row = serverread::firstRecord(serverread::decodeUtf8(r));
        if (!row.is_object())
            throw std::runtime_error("registro inválido");

        // Everything is worked out first so a malformed row leaves the ticket data as it was.
        QString address;
        // If the location is absent or came back as something other than an object, the address
        // stays empty and the rest is still loaded.
        if (row.contains("C_Location_ID") && row.at("C_Location_ID").is_object()) {
            const Json &location = row.at("C_Location_ID");
            address = serverread::optText(location, "Address1").value_or(QString());
            // Absent lines are skipped without leaving a stray comma: "Calle 1" in Address1 and
            // "Local 4" in Address3 give "Calle 1, Local 4".
            for (const char *line : {"Address2", "Address3", "Address4"}) {
                if (const auto text = serverread::optText(location, line))
                    address += QStringLiteral(", ") + *text;
            }
        }
        // Phone2 takes precedence; Phone is used only when the former has no text.
        std::optional<QString> phone = serverread::optText(row, "Phone2");
        if (!phone)
            phone = serverread::optText(row, "Phone");

        // Stays empty when the record has no logo object or no data in it, and the built-in logo
        // is then used below.
        std::optional<QByteArray> customLogo;
        if (row.contains("Logo_ID") && row.at("Logo_ID").is_object()) {
            if (const auto data = serverread::optText(row.at("Logo_ID"), "data")) {
                const auto decoded = QByteArray::fromBase64Encoding(data->toLatin1());
                if (!decoded)
                    throw std::runtime_error("logo con Base64 inválido");
                customLogo = *decoded;
            }
        }

        POS::orgInfoUid = serverread::optText(row, "uid");
        POS::printerName = serverread::refIdentifier(row, "AD_Client_ID");
        POS::printerAddress = address;
        POS::printerPhone = phone;
        POS::printerTaxId = serverread::optText(row, "TaxID");
        POS::printerDv = serverread::optText(row, "dv");
        POS::printerEmail = serverread::optText(row, "EMail");
        if (customLogo) {
            POS::printerLogo = *customLogo;
            POS::printerLogoIsCustom = true;
        } else {
            POS::printerLogo = builtInLogo();
        }
        co_return true;
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción en _loadPOSPrinterData: ") + QString::fromUtf8(e.what()), tag,
                               signInReadLogLevel);
    }
    co_return false;
}

// Looks a chart up by its exact name and takes the first match. No match gives nothing without a
// log entry, whereas a failed request or an unreadable id gives nothing and is logged.
QCoro::Task<std::optional<qint64>> _getChartIDByName(QString name)
{
    const QString tag = QStringLiteral("_getChartIDByName");
    const QString prefix = QStringLiteral("Error en _getChartIDByName para ") + name + QStringLiteral(": ");
    try {
        const QUrl url = query::Url(EndPoints::adChart())
                             .filter(QStringLiteral("Name eq '") + query::doubleQuotes(name) + QStringLiteral("'"))
                             .url();
        const HttpResponse r = co_await signinhttp::signInGet(url, serverread::contentTypeJson);
        if (r.status == 200) {
            const Json rows = serverread::records(serverread::decodeUtf8(r));
            if (rows.empty())
                co_return std::nullopt;
            const auto id = json::integer(rows.front().at("id"));
            if (!id)
                throw std::runtime_error("id inválido");
            co_return id;
        }
        CurrentLogMessage::add(prefix + QString::number(r.status) + QStringLiteral(", ") + r.logText(), tag,
                               signInReadLogLevel);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(prefix + QString::fromUtf8(e.what()), tag, signInReadLogLevel);
    }
    co_return std::nullopt;
}

// The two lookups run one after the other and independently: a failed one leaves its own id empty
// and the other is still tried.
QCoro::Task<> _loadChartIDs()
{
    const QString bySalesRep = QStringLiteral("Sales YTD By SalesRep");
    Charts::salesYTDBySalesRepID = co_await _getChartIDByName(bySalesRep);
    const QString byCategory = QStringLiteral("Sales Per Day By Product Category");
    Charts::salesPerDayByProductCategoryID = co_await _getChartIDByName(byCategory);
}

// Tells whether the server has any tender type, judged by the answer's row count: 0 gives false, 3
// gives true. A status other than 200 is logged and counts as false, but an exception leaves this
// coroutine and makes usuarioAuth drop the time stamp and fail.
QCoro::Task<bool> _posTenderExists()
{
    const QUrl url = query::strictUrl(EndPoints::cPOSTenderType());
    const HttpResponse r = co_await signinhttp::signInGet(url, serverread::contentTypeJson);
    if (r.status == 200) {
        const Json page = serverread::decodeDeclared(r);
        const auto count = json::integer(page.at("row-count"));
        if (!count)
            throw std::runtime_error("row-count inválido");
        co_return *count > 0;
    }
    CurrentLogMessage::add(QStringLiteral("Error al verificar existencia de PosTenderExists: ")
                               + QString::number(r.status) + QStringLiteral(", ") + r.logText(),
                           QStringLiteral("_posTenderExists"), signInReadLogLevel);
    co_return false;
}

void _loadAppVersion()
{
    // Both macros must expand to string literals, as QStringLiteral accepts nothing else; "1.2.3"
    // and "45" would give "1.2.3+45".
    Base::appVersion = QStringLiteral(QUENFOLD_VERSION) + QStringLiteral("+") + QStringLiteral(QUENFOLD_BUILD_NUMBER);
}

} // namespace session
