#include "views/Auth/pos_loader.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/paged_read.h"
#include "API/pos.h"
#include "API/server_read.h"
#include "API/sign_in_requests.h"
#include "API/session_state.h"
#include "API/token.h"
#include "platform/clock.h"
#include "platform/query.h"
#include "shared/current_log_message.h"
#include "views/Auth/sign_in.h"

#include <stdexcept>

namespace {

const QString posLoadLogLevel = QStringLiteral("ERROR");

using serverread::contentTypeJson;
using serverread::contentTypeUtf8;

// A failure with a message of our own; logged with "Exception: " before it.
class LoadFailure : public std::runtime_error
{
public:
    explicit LoadFailure(const QString &message)
        : std::runtime_error(("Exception: " + message).toStdString())
    {}
};

std::optional<qint64> refIdOf(const Json &row, const char *key) { return json::refId(row, key); }

// The expanded document type: id, name, electronic-invoice kind, sales sub-type.
struct DocType
{
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<QString> fe;
    std::optional<QString> subType;
};

DocType docTypeOf(const Json &row, const char *key)
{
    DocType out;
    if (!row.is_object())
        return out;
    auto it = row.find(key);
    if (it == row.end() || !it->is_object())
        return out;
    out.id = json::integer(*it, "id");
    out.name = serverread::optText(*it, "Name");
    out.fe = serverread::refIdentifier(*it, "FE_tipoDocumento");
    out.subType = serverread::refIdText(*it, "DocSubTypeSO");
    return out;
}

Json docTypeEntry(qint64 id, const std::optional<QString> &name, const std::optional<QString> &subType,
                  const std::optional<QString> &fe)
{
    Json entry{{"id", QString::number(id).toStdString()},
               {"name", name.value_or(QString()).toStdString()},
               {"DocSubTypeSO", subType.value_or(QString()).toStdString()},
               {"FE_tipoDocumento", nullptr}};
    if (fe)
        entry["FE_tipoDocumento"] = fe->toStdString();
    return entry;
}

std::optional<qint64> bankAccountOf(const Json &row)
{
    if (!row.is_object())
        return std::nullopt;
    auto it = row.find("C_BankAccount_ID");
    if (it == row.end())
        return std::nullopt;
    if (it->is_object())
        return json::integer(*it, "id");
    if (it->is_number())
        return json::integer(*it);
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok, 10);
        if (ok)
            return v;
    }
    return std::nullopt;
}

} // namespace

QString priceListVersionsExpand() { return QStringLiteral("M_PriceList_Version($orderby=ValidFrom desc)"); }

std::optional<qint64> versionInForce(const Json &versions, const QDate &today)
{
    if (!versions.is_array())
        return std::nullopt;
    std::optional<qint64> chosen;
    QDate chosenFrom;
    bool chosenDated = false;
    for (const Json &version : versions) {
        const auto id = json::integer(version, "id");
        if (!id)
            continue;
        // "yyyy-MM-dd" or a date-time: the date part decides.
        const QDate from = QDate::fromString(json::text(version, "ValidFrom").left(10), Qt::ISODate);
        if (from.isValid() && from > today)
            continue;
        const bool better = !chosen || (from.isValid() && (!chosenDated || from > chosenFrom));
        if (better) {
            chosen = id;
            chosenFrom = from;
            chosenDated = from.isValid();
        }
    }
    return chosen;
}

QCoro::Task<std::optional<qint64>> getMPriceListVersion(qint64 priceListId, bool renewOn401)
{
    const QString tag = QStringLiteral("_getMPriceListVersion");
    try {
        const QUrl url = query::Url(EndPoints::mPriceList())
                             .filter(QStringLiteral("M_PriceList_ID eq ") + QString::number(priceListId))
                             .expand(priceListVersionsExpand())
                             .url();
        // No co_await inside ?: ("Coroutine rules" in ARCHITECTURE.md).
        HttpResponse r;
        if (renewOn401)
            r = co_await api::authorizedGet(url, contentTypeJson);
        else
            r = co_await signinhttp::signInGet(url, contentTypeJson);
        if (r.status == 200) {
            const Json page = serverread::decodeDeclared(r);
            const Json &row = serverread::firstRecord(page);
            auto it = row.find("M_PriceList_Version");
            if (it == row.end() || !it->is_array() || it->empty())
                co_return std::nullopt;
            co_return versionInForce(*it, Clock::now().date());
        }
        CurrentLogMessage::add(QStringLiteral("Error en _getMPriceListVersion: ") + serverread::statusAndLogText(r),
                               tag, posLoadLogLevel);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Error en _getMPriceListVersion: ") + QString::fromUtf8(e.what()), tag,
                               posLoadLogLevel);
    }
    co_return std::nullopt;
}

QCoro::Task<> fetchTaxs()
{
    try {
        const query::Url base(EndPoints::cTax());
        const serverread::PageFetch fetch
            = [](QUrl url) { return signinhttp::signInGet(std::move(url), contentTypeUtf8); };
        const serverread::PageDecode decode = [](const HttpResponse &r) {
            Json page = serverread::decodeUtf8(r);
            if (!page.is_object() || !page.contains("records") || !page.at("records").is_array())
                throw std::runtime_error("respuesta sin records");
            return page;
        };
        const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
        if (all.failed)
            throw std::runtime_error(
                ("Error al cargar los impuestos: " + QString::number(all.failed->status)).toStdString());
        POS::principalTaxs = POS::taxesByCategory(all.records);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción al obtener impuesto: ") + QString::fromUtf8(e.what()),
                               QStringLiteral("fetchTaxs"), posLoadLogLevel);
    }
}

namespace session {

QCoro::Task<> _loadDiscountTaxConfig()
{
    if (!POS::discountChargeID)
        co_return;
    try {
        const qint64 chargeId = *POS::discountChargeID;
        const QUrl chargeUrl = query::Url(EndPoints::cCharge())
                                   .filter(QStringLiteral("C_Charge_ID eq ") + QString::number(chargeId))
                                   .select(QStringLiteral("C_TaxCategory_ID"))
                                   .url();
        const HttpResponse charge = co_await signinhttp::signInGet(chargeUrl, contentTypeUtf8);
        if (charge.status != 200)
            throw LoadFailure(QStringLiteral("No se pudo consultar C_Charge: ") + QString::number(charge.status)
                              + QStringLiteral(" ") + charge.logText());
        const Json chargePage = serverread::decodeUtf8(charge);
        const Json chargeRows = serverread::records(chargePage);
        std::optional<qint64> categoryId;
        if (!chargeRows.empty() && chargeRows.front().is_object()) {
            const Json &row = chargeRows.front();
            auto it = row.find("C_TaxCategory_ID");
            if (it != row.end()) {
                Json value;
                if (!it->is_object()) {
                    value = *it;
                } else if (it->contains("id")) {
                    value = it->at("id");
                }
                if (value.is_number())
                    categoryId = json::integer(value);
            }
        }
        if (!categoryId)
            throw LoadFailure(QStringLiteral("El charge ") + QString::number(chargeId)
                              + QStringLiteral(" no tiene C_TaxCategory_ID configurado."));

        const QUrl categoryUrl = query::Url(EndPoints::cTaxCategory())
                                     .filter(QStringLiteral("C_TaxCategory_ID eq ") + QString::number(*categoryId))
                                     .select(QStringLiteral("Name"))
                                     .expand(QStringLiteral("C_Tax($select=Name,Rate)"))
                                     .url();
        const HttpResponse category = co_await signinhttp::signInGet(categoryUrl, contentTypeUtf8);
        if (category.status != 200)
            throw LoadFailure(QStringLiteral("No se pudo consultar C_TaxCategory: ") + QString::number(category.status)
                              + QStringLiteral(" ") + category.logText());
        const Json categoryRows = serverread::records(serverread::decodeUtf8(category));
        Json taxes = Json::array();
        if (!categoryRows.empty() && categoryRows.front().is_object()) {
            auto it = categoryRows.front().find("C_Tax");
            if (it != categoryRows.front().end() && it->is_array())
                taxes = *it;
        }
        if (taxes.empty())
            throw LoadFailure(QStringLiteral("La categoría ") + QString::number(*categoryId)
                              + QStringLiteral(" no tiene impuestos configurados."));
        const Json &tax = taxes.front();
        std::optional<qint64> taxId;
        std::optional<double> rate;
        if (tax.is_object()) {
            if (tax.contains("id") && tax.at("id").is_number())
                taxId = json::integer(tax.at("id"));
            if (tax.contains("Rate"))
                rate = json::number(tax.at("Rate"));
        }
        if (!taxId || !rate)
            throw LoadFailure(QStringLiteral("El primer impuesto de la categoría ") + QString::number(*categoryId)
                              + QStringLiteral(" no tiene ID o Rate válido."));
        POS::discountTaxID = *taxId;
        POS::discountTaxRate = *rate;
    } catch (const std::exception &e) {
        POS::discountTaxID.reset();
        POS::discountTaxRate.reset();
        CurrentLogMessage::add(QStringLiteral("Configuración fiscal del descuento no disponible: ")
                                   + QString::fromUtf8(e.what()),
                               QStringLiteral("_loadDiscountTaxConfig"), posLoadLogLevel);
    }
}

QCoro::Task<> _loadDynamicPOSPrinterConfig()
{
    if (!POS::isPOSMode || !POS::cPosID)
        co_return;
    try {
        const QUrl url = query::Url(EndPoints::qvrPOSPrinterConfig())
                             .filter(QStringLiteral("C_POS_ID eq ") + QString::number(*POS::cPosID))
                             .url();
        const HttpResponse r = co_await signinhttp::signInGet(url, contentTypeUtf8);
        if (r.status != 200)
            co_return;
        const Json rows = serverread::records(serverread::decodeUtf8(r));
        if (rows.empty())
            co_return;
        const Json &row = rows.front();
        POS::printerHeader1 = serverread::optText(row, "Header1");
        POS::printerHeader2 = serverread::optText(row, "Header2");
        POS::printerHeader3 = serverread::optText(row, "Header3");
        POS::printerHeader4 = serverread::optText(row, "Header4");
        POS::printerFooter1 = serverread::optText(row, "Footer1");
        POS::printerFooter2 = serverread::optText(row, "Footer2");
        POS::printerFooter3 = serverread::optText(row, "Footer3");
        POS::printerFooter4 = serverread::optText(row, "Footer4");
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Excepción en _loadDynamicPOSPrinterConfig: ")
                                   + QString::fromUtf8(e.what()),
                               QStringLiteral("_loadDynamicPOSPrinterConfig"), posLoadLogLevel);
    }
}

QCoro::Task<> _getYappyEndPoint()
{
    const QString tag = QStringLiteral("_getYappyEndPoint");
    try {
        const QUrl url
            = query::Url(EndPoints::qvrYappyConf())
                  .filter(QStringLiteral("QVR_YappyConf_ID eq ") + QString::number(POS::yappyConfID.value_or(0)))
                  .select(QStringLiteral("Name,QVR_YappyEndPoint,QVR_IsYappyTest"))
                  .url();
        const HttpResponse r = co_await signinhttp::signInGet(url, contentTypeJson);
        if (r.status == 200) {
            const Json page = serverread::decodeDeclared(r);
            const Json &row = serverread::firstRecord(page);
            EndPoints::yappyBaseURL = QString::fromStdString(row.at("QVR_YappyEndPoint").get<std::string>());
            co_return;
        }
        CurrentLogMessage::add(QStringLiteral("Error en _getYappyEndPoint: ") + serverread::statusAndLogText(r), tag,
                               posLoadLogLevel);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Error en _getYappyEndPoint: ") + QString::fromUtf8(e.what()), tag,
                               posLoadLogLevel);
    }
}

QCoro::Task<> _getYappyKeys()
{
    const QString tag = QStringLiteral("_getYappyKeys");
    try {
        const QUrl url
            = query::Url(EndPoints::qvrYappyGroup())
                  .filter(QStringLiteral("QVR_YappyConf_ID eq ") + QString::number(POS::yappyConfID.value_or(0)))
                  .select(QStringLiteral("Name,Value,QVR_API_Key,QVR_Secret_Key"))
                  .url();
        const HttpResponse r = co_await signinhttp::signInGet(url, contentTypeJson);
        if (r.status == 200) {
            const Json page = serverread::decodeDeclared(r);
            const Json &row = serverread::firstRecord(page);
            // Both are read before either is written, so a malformed answer changes nothing.
            const QString apiKey = QString::fromStdString(row.at("QVR_API_Key").get<std::string>());
            const QString secretKey = QString::fromStdString(row.at("QVR_Secret_Key").get<std::string>());
            POS::yappyApiKey = apiKey;
            POS::yappySecretKey = secretKey;
            co_return;
        }
        CurrentLogMessage::add(QStringLiteral("Error en _getYappyKeys: ") + serverread::statusAndLogText(r), tag,
                               posLoadLogLevel);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Error en _getYappyKeys: ") + QString::fromUtf8(e.what()), tag,
                               posLoadLogLevel);
    }
}

namespace {
QCoro::Task<std::optional<qint64>> firstId(QUrl url, QString name)
{
    const QString prefix = QStringLiteral("Error en ") + name + QStringLiteral(": ");
    try {
        const HttpResponse r = co_await signinhttp::signInGet(url, contentTypeJson);
        if (r.status == 200) {
            const Json page = serverread::decodeDeclared(r);
            const Json &row = serverread::firstRecord(page);
            const auto id = json::integer(row.at("id"));
            if (!id)
                throw std::runtime_error("id inválido");
            co_return id;
        }
        CurrentLogMessage::add(prefix + serverread::statusAndLogText(r), name, posLoadLogLevel);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(prefix + QString::fromUtf8(e.what()), name, posLoadLogLevel);
    }
    co_return std::nullopt;
}
} // namespace

QCoro::Task<std::optional<qint64>> _getMPriceListID()
{
    return firstId(query::Url(EndPoints::model(QStringLiteral("M_PriceList")))
                       .filter(QStringLiteral("IsSOPriceList eq true AND IsDefault eq true"))
                       .url(),
                   QStringLiteral("_getMPriceListID"));
}

QCoro::Task<std::optional<qint64>> _getcPaymentTermID()
{
    return firstId(query::Url(EndPoints::cPaymentTermID()).filter(QStringLiteral("IsDefault eq true")).url(),
                   QStringLiteral("_getcPaymentTermID"));
}

QCoro::Task<> _getCDocTypeComplete()
{
    const QString tag = QStringLiteral("_getCDocTypeComplete");
    try {
        const query::Url base = query::Url(EndPoints::cDocType())
                                    .filter(QStringLiteral("DocBaseType eq 'SOO'"))
                                    .orderBy(QStringLiteral("Name"))
                                    .select(QStringLiteral("Name,DocSubTypeSO,FE_tipoDocumento"));
        const serverread::PageFetch fetch
            = [](QUrl url) { return signinhttp::signInGet(std::move(url), contentTypeJson); };
        const serverread::PageDecode decode = [](const HttpResponse &r) {
            Json page = serverread::decodeDeclared(r);
            if (!page.is_object() || !page.contains("records") || !page.at("records").is_array())
                throw std::runtime_error("respuesta sin records");
            return page;
        };
        const serverread::AllPages all = co_await serverread::readAllPages(base, fetch, decode);
        if (!all.failed) {
            QList<Json> list;
            for (const Json &row : all.records) {
                const auto id = json::integer(row.at("id"));
                if (!id)
                    throw std::runtime_error("id inválido");
                list.append(docTypeEntry(*id, serverread::optText(row, "Name"),
                                         serverread::refIdText(row, "DocSubTypeSO"),
                                         serverread::refIdentifier(row, "FE_tipoDocumento")));
            }
            POS::docTypesComplete = list;
            co_return;
        }
        CurrentLogMessage::add(QStringLiteral("Error en _getCDocTypeComplete: ")
                                   + serverread::statusAndLogText(*all.failed),
                               tag, posLoadLogLevel);
    } catch (const std::exception &e) {
        CurrentLogMessage::add(QStringLiteral("Error en _getCDocTypeComplete: ") + QString::fromUtf8(e.what()), tag,
                               posLoadLogLevel);
    }
}

QCoro::Task<> _loadPOSData(ScreenContext context)
{
    const QString tag = QStringLiteral("_loadPOSData");
    // The terminal's values stay until its read has answered: a renewed
    // sign-in runs this load while reads of the same session still run, and a
    // product read that ends meanwhile must not find its warehouse gone (it
    // would drop its answer as another catalogue's). Cleared and set again
    // with no wait between them.
    bool cleared = false;
    try {
        QString terminal = QStringLiteral("null");
        if (POS::cPosID)
            terminal = QString::number(*POS::cPosID);
        const QUrl url = query::Url(EndPoints::cPos())
                             .filter(QStringLiteral("C_POS_ID eq ") + terminal)
                             .expand(QStringLiteral("C_DocType_ID,C_DocTypeRefund_ID,C_BankAccount_ID"))
                             .url();
        const HttpResponse r = co_await signinhttp::signInGet(url, contentTypeUtf8);
        SessionState::clearForPOSLoad();
        cleared = true;
        if (r.status != 200) {
            CurrentLogMessage::add(QStringLiteral("Error al cargar loadPOSData, código: ") + QString::number(r.status)
                                       + QStringLiteral(", detalle: ") + r.logText(),
                                   tag, posLoadLogLevel);
            co_return;
        }
        const Json page = serverread::decodeUtf8(r);
        if (!page.is_object())
            throw std::runtime_error("respuesta que no es un objeto");
        const Json rows = serverread::records(page);

        if (rows.empty()) {
            // Back office: the server's defaults.
            if (!POS::priceListID)
                POS::priceListID = co_await _getMPriceListID();
            POS::priceListVersionID = co_await getMPriceListVersion(POS::priceListID.value_or(0));
            POS::paymentTermID = co_await _getcPaymentTermID();
            co_await fetchTaxs();
            co_await _getCDocTypeComplete();
            co_return;
        }

        const Json row = rows.front();
        if (!row.is_object())
            throw std::runtime_error("registro de terminal inválido");
        POS::priceListID = refIdOf(row, "M_PriceList_ID");

        const DocType sales = docTypeOf(row, "C_DocType_ID");
        POS::docTypeID = sales.id;
        POS::docTypeName = sales.name;
        POS::docTypeFE = sales.fe;
        POS::docSubTypeSO = sales.subType;
        const DocType refund = docTypeOf(row, "C_DocTypeRefund_ID");
        POS::refundDocTypeID = refund.id;
        POS::refundDocTypeName = refund.name;
        POS::refundDocTypeFE = refund.fe;
        POS::refundDocSubTypeSO = refund.subType;

        POS::defaultCustomerID = refIdOf(row, "C_BPartnerCashTrx_ID");
        POS::defaultCustomerName = serverread::refIdentifier(row, "C_BPartnerCashTrx_ID");
        POS::warehouseID = refIdOf(row, "M_Warehouse_ID");
        POS::isModifyPrice = row.contains("IsModifyPrice") && row.at("IsModifyPrice").is_boolean()
            && row.at("IsModifyPrice").get<bool>();

        POS::bankAccountID = bankAccountOf(row);

        POS::discountChargeID.reset();
        if (row.contains("POS_Discount_Charge_ID") && row.at("POS_Discount_Charge_ID").is_object()) {
            const Json &charge = row.at("POS_Discount_Charge_ID");
            if (charge.contains("id") && charge.at("id").is_number()) {
                const auto id = json::integer(charge.at("id"));
                if (id && *id >= 1)
                    POS::discountChargeID = id;
            }
        }
        co_await _loadDiscountTaxConfig();

        POS::priceListVersionID = co_await getMPriceListVersion(POS::priceListID.value_or(0));
        co_await fetchTaxs();

        POS::isPOSMode = true;
        co_await _loadDynamicPOSPrinterConfig();

        POS::yappyConfID = refIdOf(row, "QVR_YappyConf_ID");
        POS::yappyGroup = serverread::refIdentifier(row, "QVR_YappyGroup_ID");
        POS::yappyReceiptUnit = serverread::refIdentifier(row, "QVR_YappyReceiptUnit_ID");
        if (POS::yappyConfID && POS::yappyGroup && POS::yappyReceiptUnit) {
            co_await _getYappyEndPoint();
            co_await _getYappyKeys();
        }

        QList<Json> offered;
        if (POS::docTypeID)
            offered.append(docTypeEntry(*POS::docTypeID, POS::docTypeName, POS::docSubTypeSO, POS::docTypeFE));
        if (POS::refundDocTypeID)
            offered.append(docTypeEntry(*POS::refundDocTypeID, POS::refundDocTypeName, POS::refundDocSubTypeSO,
                                        POS::refundDocTypeFE));
        POS::docTypesComplete = offered;
    } catch (const HttpConnectionError &e) {
        if (!cleared)
            SessionState::clearForPOSLoad();
        CurrentLogMessage::add(QStringLiteral("Excepción en loadPOSData: ") + QString::fromUtf8(e.what()), tag,
                               posLoadLogLevel);
        handle401(context);
    } catch (const std::exception &e) {
        if (!cleared)
            SessionState::clearForPOSLoad();
        CurrentLogMessage::add(QStringLiteral("Excepción en loadPOSData: ") + QString::fromUtf8(e.what()), tag,
                               posLoadLogLevel);
    }
}

} // namespace session
