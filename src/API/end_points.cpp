/*
 * Joins server addresses out of a base URL held in static optionals and fixed path texts. Models,
 * processes, charts and sign-in lookups start from base(), the payment calls from yappyBase(). The
 * request records at the end hand their ids to query::Url, which returns a finished QUrl, while
 * the other getters return plain text. A base has to be set before a getter is called, since an
 * absent one raises no error and only yields a path without a host.
 */
#include "API/end_points.h"

#include "platform/query.h"

std::optional<QString> EndPoints::baseURL;
std::optional<QString> EndPoints::yappyBaseURL;
// Both ids stay absent until other code assigns them, and chart() passes that absence on to its
// caller.
std::optional<qint64> Charts::salesYTDBySalesRepID;
std::optional<qint64> Charts::salesPerDayByProductCategoryID;

namespace {
// value_or() keeps an absent base from throwing: the getters then return a bare path such as
// "/api/v1/models/C_Tax".
QString base() { return EndPoints::baseURL.value_or(QString()); }
QString yappyBase() { return EndPoints::yappyBaseURL.value_or(QString()); }
// QString::number writes plain digits with no locale grouping, so 1000000 stays "1000000" inside a
// path or a filter.
QString number(qint64 n) { return QString::number(n); }
} // namespace

// The table name goes in unchanged, so its case and underscores must be exactly the server's. A
// base that ends in "/" gives "//api/v1/models/...".
QString EndPoints::model(const QString &table) { return base() + QStringLiteral("/api/v1/models/") + table; }

QString EndPoints::adChart() { return model(QStringLiteral("AD_Chart")); }
QString EndPoints::adOrg() { return model(QStringLiteral("AD_Org")); }
QString EndPoints::adOrgInfo() { return model(QStringLiteral("AD_OrgInfo")); }
QString EndPoints::adSequence() { return model(QStringLiteral("AD_Sequence")); }
QString EndPoints::adUser() { return model(QStringLiteral("AD_User")); }
QString EndPoints::cAllocationHdr() { return model(QStringLiteral("C_AllocationHdr")); }
QString EndPoints::cBankAccount() { return model(QStringLiteral("C_BankAccount")); }
QString EndPoints::cBPartner() { return model(QStringLiteral("C_BPartner")); }
QString EndPoints::cBPartnerLocation() { return model(QStringLiteral("C_BPartner_Location")); }
QString EndPoints::cBPGroup() { return model(QStringLiteral("C_BP_Group")); }
QString EndPoints::cCharge() { return model(QStringLiteral("C_Charge")); }
QString EndPoints::cCity() { return model(QStringLiteral("C_City")); }
QString EndPoints::cCountry() { return model(QStringLiteral("C_Country")); }
QString EndPoints::cDocType() { return model(QStringLiteral("C_DocType")); }
QString EndPoints::cInvoice() { return model(QStringLiteral("C_Invoice")); }
QString EndPoints::cLocation() { return model(QStringLiteral("C_Location")); }
QString EndPoints::cOrder() { return model(QStringLiteral("C_Order")); }
QString EndPoints::cPayment() { return model(QStringLiteral("C_Payment")); }
// Returns the path of the whole payment term table, not of one id, whatever the name suggests.
QString EndPoints::cPaymentTermID() { return model(QStringLiteral("C_PaymentTerm")); }
QString EndPoints::cPos() { return model(QStringLiteral("C_POS")); }
QString EndPoints::cPOSTenderType() { return model(QStringLiteral("C_POSTenderType")); }
QString EndPoints::cTax() { return model(QStringLiteral("C_Tax")); }
QString EndPoints::cTaxCategory() { return model(QStringLiteral("C_TaxCategory")); }
QString EndPoints::fePAC() { return model(QStringLiteral("FE_PAC")); }
QString EndPoints::fePACConfig() { return model(QStringLiteral("FE_PAC_Config")); }
QString EndPoints::lcoTaxIdType() { return model(QStringLiteral("LCO_TaxIdType")); }
QString EndPoints::mPriceList() { return model(QStringLiteral("M_PriceList")); }
QString EndPoints::mProduct() { return model(QStringLiteral("M_Product")); }
QString EndPoints::mProductCategory() { return model(QStringLiteral("M_Product_Category")); }
QString EndPoints::mProductPrice() { return model(QStringLiteral("M_ProductPrice")); }
QString EndPoints::qvrCloseCash() { return model(QStringLiteral("QVR_CloseCash")); }
QString EndPoints::qvrPOSPaymentTrace() { return model(QStringLiteral("QVR_POSPaymentTrace")); }
QString EndPoints::qvrPOSPrinterConfig() { return model(QStringLiteral("QVR_POSPrinterConfig")); }
QString EndPoints::qvrYappyConf() { return model(QStringLiteral("QVR_YappyConf")); }
QString EndPoints::qvrYappyGroup() { return model(QStringLiteral("QVR_YappyGroup")); }
QString EndPoints::rvPosProductSearch() { return model(QStringLiteral("RV_POS_Product_Search")); }

QString EndPoints::postUserAuth() { return base() + QStringLiteral("/api/v1/auth/tokens"); }
// The text already contains "?", so a further option would have to be joined with "&".
QString EndPoints::batch() { return base() + QStringLiteral("/api/v1/batch?transaction=true"); }
// Written out as one text instead of going through query::Url, so the spaces and "$" signs are
// still raw here. It keeps partners whose IsSalesRep is true and expands their users to the name
// alone.
QString EndPoints::salesRep()
{
    return base()
        + QStringLiteral("/api/v1/models/"
                         "C_BPartner?$expand=AD_User($select=Name)&$select=Name,IsSalesRep&$filter=IsSalesRep eq true");
}

// No "/api/v1" is put in for these three, so any prefix the service needs has to be part of
// yappyBaseURL.
QString EndPoints::yappyDevice() { return yappyBase() + QStringLiteral("/session/device"); }
QString EndPoints::yappyQRGeneratorDYN() { return yappyBase() + QStringLiteral("/qr/generate/DYN"); }
QString EndPoints::yappyTransaction() { return yappyBase() + QStringLiteral("/transaction"); }

namespace {
// The slugs below mix hyphens, underscores and run-together words. They are sent exactly as
// written, so they must not be tidied to one style.
QString process(const char *name) { return base() + QStringLiteral("/api/v1/processes/") + QLatin1String(name); }
// An id of 7 gives the base followed by "/api/v1/charts/7/data".
std::optional<QString> chart(const std::optional<qint64> &id)
{
    // This test must precede *id, because dereferencing an empty optional is undefined behaviour.
    if (!id)
        return std::nullopt;
    return base() + QStringLiteral("/api/v1/charts/") + number(*id) + QStringLiteral("/data");
}
} // namespace

QString Processes::orderExecuteDocAction() { return process("orderexecutedocaction"); }
QString Processes::createCreditMemo() { return process("qvr-invoicecreatecreditmemo"); }
QString Processes::syncFE() { return process("factelecsyncinvoice"); }
QString Processes::qvrCloseCashProcess() { return process("qvr_closecash_process"); }
QString Processes::changePassword() { return process("setuserpasswordprocesspos"); }

std::optional<QString> Charts::salesYTDBySalesRep() { return chart(salesYTDBySalesRepID); }
std::optional<QString> Charts::salesPerDayByProductCategory() { return chart(salesPerDayByProductCategoryID); }

// A clientId that was not filled in keeps its default and is sent as client=0, not left out. The
// same holds for the ids of the records below.
QUrl GetRol::endPoint() const
{
    return query::Url(base() + QStringLiteral("/api/v1/auth/roles"))
        .option(QStringLiteral("client"), number(clientId))
        .url();
}

QUrl GetOrganization::endPoint() const
{
    return query::Url(base() + QStringLiteral("/api/v1/auth/organizations"))
        .option(QStringLiteral("client"), number(clientId))
        .option(QStringLiteral("role"), number(roleId))
        .url();
}

// The narrowest of the three sign-in lookups: it needs the client, role and organization already
// chosen.
QUrl GetWarehouse::endPoint() const
{
    return query::Url(base() + QStringLiteral("/api/v1/auth/warehouses"))
        .option(QStringLiteral("client"), number(clientId))
        .option(QStringLiteral("role"), number(roleId))
        .option(QStringLiteral("organization"), number(organizationId))
        .url();
}

// A userId of 101 gives the filter "AD_User_ID eq 101". The id is a number, so it needs no quotes.
QUrl GetUserData::endPoint() const
{
    return query::Url(EndPoints::adUser()).filter(QStringLiteral("AD_User_ID eq ") + number(userId)).url();
}

// Both conditions must hold: role 5 and document type 9 give "AD_Role_ID eq 5 AND C_DocType_ID eq
// 9". Only the action's list id is asked for, so a caller that needs another column must add it to
// the select.
QUrl GetDocumentActions::endPoint() const
{
    return query::Url(EndPoints::model(QStringLiteral("AD_Document_Action_Access")))
        .filter(QStringLiteral("AD_Role_ID eq ") + number(roleId) + QStringLiteral(" AND C_DocType_ID eq ")
                + number(docTypeId))
        .select(QStringLiteral("AD_Ref_List_ID"))
        .url();
}
