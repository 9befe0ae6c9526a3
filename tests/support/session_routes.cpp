/*
 * Serves a scenario of demo rows from a fake REST server and puts the client's static state back
 * between tests. SessionScenario::shop fills the rows, and installSessionRoutes registers handlers
 * that read them by reference at each request, so a test may change a row after installing and the
 * next answer shows it. The scenario must therefore outlive the routes. resetSessionState and
 * installFakeSessionUi work on the client's side: one clears what a session left in process-wide
 * state, the other swaps the session's screens for a recorder.
 */
#include "session_routes.h"

#include "idempiere_shapes.h"

#include <QRegularExpression>

using namespace shapes;

// Picks one id out of the filter text with a pattern instead of parsing the whole expression: for
// column "C_POS_ID", the text "C_POS_ID eq 12 and IsActive eq true" gives 12. The first match
// counts, and the spacing must be exactly one blank on each side of "eq". Without a match the
// result is -1, so a real id in a scenario must not be -1.
qint64 filterId(const QString &filter, const QString &column)
{
    const QRegularExpression re(QRegularExpression::escape(column) + QStringLiteral(" eq (-?\\d+)"));
    const auto m = re.match(filter);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The rows refer to one another by id, so an id changed in one must be changed in its partners:
// the terminal's discount charge 300 is the charge row, its Yappy ids 400 and 401 are the
// yappyConf and yappyGroup rows, and charge and taxCategory meet in category 107.
SessionScenario SessionScenario::shop()
{
    SessionScenario s;
    s.clients = Json::array({{{"id", 11}, {"name", "Tienda Demo"}}});
    s.roles = Json::array({{{"id", 102}, {"name", "Cajero Ñandú"}}, {{"id", 103}, {"name", "Admin"}}});
    s.organizations = Json::array({{{"id", 11001}, {"name", "Sucursal Centro"}}});
    s.warehouses = Json::array({{{"id", 50000}, {"name", "Bodega"}}, {{"id", 50001}, {"name", "Otra"}}});

    // The sub type serves as both the code and the label of its list value. For FE_tipoDocumento
    // the code stays "01" and only the label changes with the argument.
    auto docType = [](qint64 id, const char *name, const char *sub, const char *fe) {
        Json cols{{"Name", name},
                  {"DocSubTypeSO", listRef("Sales Order Sub Type", sub, sub)},
                  {"FE_tipoDocumento", listRef("Tipo Documento", "01", fe)}};
        return record(id, QStringLiteral("uid-dt-%1").arg(id), cols, QStringLiteral("c_doctype"));
    };
    // The document types and the bank account are nested as whole records, as an expanded column
    // arrives, so their own columns can be read without another request. The other links are plain
    // references. The row takes its id from terminalId, which the C_POS route compares with the
    // filter.
    s.terminal = record(s.terminalId, QStringLiteral("uid-pos"),
                        Json{{"Name", "Caja 1"},
                             {"M_PriceList_ID", ref("Price List", 101, "Ventas", "m_pricelist")},
                             {"C_DocType_ID", docType(135, "POS Order", "WR", "Factura")},
                             {"C_DocTypeRefund_ID", docType(136, "POS Return", "RM", "Nota de Crédito")},
                             {"C_BPartnerCashTrx_ID", ref("Cash BP", 117, "Consumidor Final", "c_bpartner")},
                             {"M_Warehouse_ID", ref("Warehouse", 103, "Bodega", "m_warehouse")},
                             {"IsModifyPrice", true},
                             {"C_BankAccount_ID", record(200, "uid-bank", Json{{"Name", "Caja"}}, "c_bankaccount")},
                             {"POS_Discount_Charge_ID", ref("Discount", 300, "Descuento", "c_charge")},
                             {"QVR_YappyConf_ID", ref("Yappy", 400, "Yappy", "qvr_yappyconf")},
                             {"QVR_YappyGroup_ID", ref("Yappy Group", 401, "GRUPO-1", "qvr_yappygroup")},
                             {"QVR_YappyReceiptUnit_ID", ref("Receipt Unit", 402, "CAJA-1", "qvr_yappyreceiptunit")}},
                        QStringLiteral("c_pos"));
    s.user = record(s.userId, "uid-user", Json{{"Name", "María Pérez"}, {"EMail", "maria@example.com"}}, "ad_user");
    s.orgInfo
        = record(11001, "uid-orginfo",
                 Json{{"AD_Client_ID", ref("Client", 11, "Tienda Demo", "ad_client")},
                      {"C_Location_ID",
                       record(900, "uid-loc", Json{{"Address1", "Calle 50"}, {"Address3", "Piso 2"}}, "c_location")},
                      {"Phone", "555-0100"},
                      {"TaxID", "8-123-456"},
                      {"dv", "77"},
                      {"EMail", "tienda@example.com"}},
                 "ad_orginfo");
    // Taxes 104 and 105 share category 107 and rate 7 and differ in IsSalesTax and IsDefault, so a
    // choice by category or rate alone can land on 104, which comes first. One rate is written as
    // an integer and the other as 7.0, so both kinds of JSON number get read. Tax 106 is the
    // exempt one, in a category of its own.
    s.taxes = {record(104, "uid-t1",
                      Json{{"C_TaxCategory_ID", ref("Cat", 107, "Estándar", "c_taxcategory")},
                           {"Name", "ITBMS 7 viejo"},
                           {"Rate", 7},
                           {"IsTaxExempt", false},
                           {"IsSalesTax", false},
                           {"IsDefault", false}},
                      "c_tax"),
               record(105, "uid-t2",
                      Json{{"C_TaxCategory_ID", ref("Cat", 107, "Estándar", "c_taxcategory")},
                           {"Name", "ITBMS 7%"},
                           {"Rate", 7.0},
                           {"IsTaxExempt", false},
                           {"IsSalesTax", true},
                           {"IsDefault", true}},
                      "c_tax"),
               record(106, "uid-t3",
                      Json{{"C_TaxCategory_ID", ref("Cat", 108, "Exento", "c_taxcategory")},
                           {"Name", "Exento"},
                           {"Rate", 0},
                           {"IsTaxExempt", true},
                           {"IsSalesTax", true},
                           {"IsDefault", false}},
                      "c_tax")};
    // The first row is for organization 0 with provider 7, the second for organization 11001 with
    // provider 8. Since feProvider below has id 8, it belongs to the second row, and taking the
    // first one found would name the wrong provider.
    s.feConfigs
        = {record(5, "uid-fe5",
                  Json{{"AD_Org_ID", ref("Org", 0, "*", "ad_org")}, {"FE_PAC_ID", ref("PAC", 7, "PAC", "fe_pac")}},
                  "fe_pac_config"),
           record(6, "uid-fe6",
                  Json{{"AD_Org_ID", ref("Org", 11001, "Sucursal Centro", "ad_org")},
                       {"FE_PAC_ID", ref("PAC", 8, "PAC2", "fe_pac")}},
                  "fe_pac_config")};
    // The legal name has a blank at each end, so a test can tell whether the client trimmed it.
    s.feProvider = record(8, "uid-pac",
                          Json{{"FE_LegalName", " Proveedor Autorizado S.A. "},
                               {"TaxID", "155-1-2"},
                               {"FE_Resolution", "Res. 201-1234"},
                               {"FE_ResolutionDate", "2021-06-01T00:00:00Z"}},
                          "fe_pac");
    s.charge = record(300, "uid-charge", Json{{"C_TaxCategory_ID", ref("Cat", 107, "Estándar", "c_taxcategory")}},
                      "c_charge");
    // The nested list holds tax 105 alone, although s.taxes has 104 in this category too.
    s.taxCategory = record(
        107, "uid-cat",
        Json{{"Name", "Estándar"},
             {"C_Tax", Json::array({record(105, "uid-t2", Json{{"Name", "ITBMS 7%"}, {"Rate", 7.0}}, "c_tax")})}},
        "c_taxcategory");
    // Two versions are nested in the order 1001, 1002, so picking the first and picking the last
    // give different results.
    s.priceList = record(101, "uid-pl",
                         Json{{"Name", "Ventas"},
                              {"M_PriceList_Version",
                               Json::array({record(1001, "uid-plv1", Json{{"Name", "2024"}}, "m_pricelist_version"),
                                            record(1002, "uid-plv2", Json{{"Name", "2025"}}, "m_pricelist_version")})}},
                         "m_pricelist");
    // Same id as priceList but without versions; the M_PriceList route chooses between the two by
    // the filter.
    s.defaultPriceList = record(101, "uid-pl", Json{{"Name", "Ventas"}}, "m_pricelist");
    s.paymentTerm = record(105, "uid-pt", Json{{"Name", "Contado"}}, "c_paymentterm");
    s.docTypes = {docType(132, "Credit Order", "WI", "Factura"), docType(135, "POS Order", "WR", "Factura"),
                  docType(133, "Standard Order", "SO", "Factura")};
    // Index 2 is type 133, the last in the list above, so reordering that list moves this to
    // another row. Erasing leaves the column missing altogether instead of null.
    s.docTypes[2].erase("FE_tipoDocumento");
    s.printerConfig
        = record(700, "uid-prn", Json{{"Header1", "Bienvenido"}, {"Header2", "RUC 8-123"}, {"Footer1", "Gracias"}},
                 "qvr_posprinterconfig");
    s.yappyConf
        = record(400, "uid-yc",
                 Json{{"Name", "Yappy"}, {"QVR_YappyEndPoint", "https://yappy.example"}, {"QVR_IsYappyTest", true}},
                 "qvr_yappyconf");
    // The keys come from the scenario's own fields, so a test can compare what the client kept
    // with s.yappyApiKey and s.yappySecretKey.
    s.yappyGroup = record(401, "uid-yg",
                          Json{{"Name", "Grupo"},
                               {"Value", "G1"},
                               {"QVR_API_Key", s.yappyApiKey.toStdString()},
                               {"QVR_Secret_Key", s.yappySecretKey.toStdString()}},
                          "qvr_yappygroup");
    s.charts = {record(50001, "uid-ch1", Json{{"Name", "Sales YTD By SalesRep"}}, "ad_chart"),
                record(50002, "uid-ch2", Json{{"Name", "Sales Per Day By Product Category"}}, "ad_chart")};
    return s;
}

namespace {
const QString models = QStringLiteral("/api/v1/models/");
// A null row gives an empty page, so a test sets a scenario member to null to play a record that
// is not found.
FakeResponse one(const Json &row) { return row.is_null() ? pageResponse({}) : pageResponse({row}); }
} // namespace

void installSessionRoutes(FakeServer &server, SessionScenario &s)
{
    // Both steps of the sign-in post to this path. A body with "parameters" is the second step and
    // gets the user id and the access token; another body gets the client list and the preliminary
    // token. User name and password are not looked at.
    server.route("POST", "/api/v1/auth/tokens", [&s](const FakeRequest &req) {
        const Json body = req.json();
        if (body.contains("parameters"))
            return FakeResponse::json(Json{{"userId", s.userId}, {"token", s.accessToken.toStdString()}});
        return FakeResponse::json(Json{{"clients", s.clients}, {"token", s.preToken.toStdString()}});
    });
    server.route("GET", "/api/v1/auth/roles", [&s](const FakeRequest &) {
        return FakeResponse::json(Json{{"roles", s.roles}});
    });
    server.route("GET", "/api/v1/auth/organizations", [&s](const FakeRequest &) {
        return FakeResponse::json(Json{{"organizations", s.organizations}});
    });
    server.route("GET", "/api/v1/auth/warehouses", [&s](const FakeRequest &) {
        return FakeResponse::json(Json{{"warehouses", s.warehouses}});
    });
    // A request for another id, or one without an id comparison, gets an empty page, so a client
    // that asks for the wrong user sees it as missing.
    server.route("GET", models + "AD_User", [&s](const FakeRequest &req) {
        return filterId(req.query("$filter"), "AD_User_ID") == s.userId ? one(s.user) : pageResponse({});
    });
    server.route("GET", models + "FE_PAC_Config", [&s](const FakeRequest &req) {
        const qint64 skip = req.query("$skip").toLongLong();
        // toLongLong gives 0 for text that is no number; as $top that would ask for no rows, hence
        // 100 when it is absent. With the two rows of shop(), $skip=1 and $top=1 return the second
        // row, while the total stays 2.
        const qint64 top = req.hasQuery("$top") ? req.query("$top").toLongLong() : 100;
        return FakeResponse::json(page(s.feConfigs.mid(skip, top), s.feConfigs.size(), skip));
    });
    server.route("GET", models + "FE_PAC", [&s](const FakeRequest &) { return one(s.feProvider); });
    server.route("GET", models + "C_POS", [&s](const FakeRequest &req) {
        return filterId(req.query("$filter"), "C_POS_ID") == s.terminalId ? one(s.terminal) : pageResponse({});
    });
    server.route("GET", models + "C_Charge", [&s](const FakeRequest &) { return one(s.charge); });
    server.route("GET", models + "C_TaxCategory", [&s](const FakeRequest &) { return one(s.taxCategory); });
    server.route("GET", models + "M_PriceList", [&s](const FakeRequest &req) {
        // The column's name anywhere in the filter is enough; the value it is compared with is not
        // checked.
        if (req.query("$filter").contains("IsDefault"))
            return one(s.defaultPriceList);
        return one(s.priceList);
    });
    // The filter is ignored and the whole list returned, so choosing among the taxes is left to
    // the client.
    server.route("GET", models + "C_Tax", [&s](const FakeRequest &) { return pageResponse(s.taxes); });
    server.route("GET", models + "QVR_POSPrinterConfig", [&s](const FakeRequest &) { return one(s.printerConfig); });
    server.route("GET", models + "QVR_YappyConf", [&s](const FakeRequest &) { return one(s.yappyConf); });
    server.route("GET", models + "QVR_YappyGroup", [&s](const FakeRequest &) { return one(s.yappyGroup); });
    server.route("GET", models + "C_PaymentTerm", [&s](const FakeRequest &) { return one(s.paymentTerm); });
    server.route("GET", models + "C_DocType", [&s](const FakeRequest &) { return pageResponse(s.docTypes); });
    server.route("GET", models + "AD_OrgInfo", [&s](const FakeRequest &) { return one(s.orgInfo); });
    // The whole filter must equal the name comparison, such as "Name eq 'Sales YTD By SalesRep'";
    // an added condition or other spacing finds nothing.
    server.route("GET", models + "AD_Chart", [&s](const FakeRequest &req) {
        QList<Json> found;
        for (const Json &c : s.charts)
            if (req.query("$filter")
                == QStringLiteral("Name eq '%1'").arg(QString::fromStdString(c.at("Name").get<std::string>())))
                found.append(c);
        return pageResponse(found);
    });
    server.route("GET", models + "C_POSTenderType", [&s](const FakeRequest &) {
        QList<Json> rows;
        // The ids run up from 1000, so a count of 3 gives 1000, 1001 and 1002, all with the same
        // name. They come in one page whatever $top says.
        for (qint64 i = 0; i < s.tenderTypeCount; ++i)
            rows.append(
                record(1000 + i, QStringLiteral("uid-tt%1").arg(i), Json{{"Name", "Efectivo"}}, "c_postendertype"));
        return pageResponse(rows);
    });
}

#include "API/base.h"
#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/pos.h"
#include "API/session_state.h"
#include "API/token.h"
#include "API/user_data.h"
#include "shared/current_log_message.h"
#include "shared/session_ui.h"
#include "views/Home/order/sale/sale_bookings.h"
#include "API/login_credentials.h"

void resetSessionState()
{
    // The log-out comes first, and the lines after it clear further process-wide values by name. A
    // new static that a session fills needs its own line here if the log-out does not clear it, or
    // it reaches the next test.
    SessionState::logOut();
    POS::cPosID.reset();
    POS::multiplePayments = false;
    POS::printerName.reset();
    POS::printerAddress.reset();
    POS::printerTaxId.reset();
    POS::printerDv.reset();
    POS::printerPhone.reset();
    POS::printerEmail.reset();
    // The eight lines are separate static members, so the loop goes over their addresses to reset
    // the members themselves and not copies.
    for (auto *line : {&POS::printerHeader1, &POS::printerHeader2, &POS::printerHeader3, &POS::printerHeader4,
                       &POS::printerFooter1, &POS::printerFooter2, &POS::printerFooter3, &POS::printerFooter4})
        line->reset();
    POS::yappyConfID.reset();
    POS::yappyGroup.reset();
    POS::yappyReceiptUnit.reset();
    POS::yappyApiKey.reset();
    POS::yappySecretKey.reset();
    POS::yappyToken.reset();
    EndPoints::yappyBaseURL.reset();
    Charts::salesYTDBySalesRepID.reset();
    Charts::salesPerDayByProductCategoryID.reset();
    UserData::uu.reset();
    UserData::clientName.reset();
    Base::appVersion.reset();
    CurrentLogMessage::log.clear();
    // The bookings sit in a single instance that lives as long as the process, so they would carry
    // over to the next test.
    SaleBookings::instance().forgetForTests();
}

// Counts requests for the login screen and keeps warning texts instead of showing anything. The
// results go into an object outside this one, so a test can still read them after the service has
// taken ownership of the fake.
class FakeSessionUi : public SessionUi
{
public:
    explicit FakeSessionUi(SessionUiCalls &calls)
        : m_calls(calls)
    {}
    void showLoginAfterSessionEnd(const ScreenContext &) override { ++m_calls.loginRequests; }
    void showToast(const ScreenContext &, const QString &text, ToastKind kind) override
    {
        // Toasts of other kinds are dropped, so an empty list does not prove that no toast was
        // shown.
        if (kind == ToastKind::Warning)
            m_calls.toasts.append(text);
    }

private:
    SessionUiCalls &m_calls;
};

SessionUiCalls &installFakeSessionUi()
{
    // Static, so the returned reference and the one inside the fake stay valid after this function
    // ends. A second install reuses the same object: it clears the counts, also for a test that
    // still holds the earlier reference.
    static SessionUiCalls calls;
    calls = SessionUiCalls{};
    SessionUi::setCurrent(std::make_unique<FakeSessionUi>(calls));
    return calls;
}
