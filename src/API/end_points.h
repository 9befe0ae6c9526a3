#pragma once
// Server paths. Getters compute the text afresh from the current base URL on
// every call, so a change of server applies to the next request.
// The getters concatenate as they stand (no slash added or removed).
#include <QString>
#include <QUrl>
#include <optional>

class EndPoints
{
public:
    EndPoints() = delete;

    static std::optional<QString> baseURL;
    static std::optional<QString> yappyBaseURL;

    // Model paths: baseURL + "/api/v1/models/" + table.
    static QString adChart();
    static QString adOrg();
    static QString adOrgInfo();
    static QString adSequence();
    static QString adUser();
    static QString cAllocationHdr();
    static QString cBankAccount();
    static QString cBPartner();
    static QString cBPartnerLocation();
    static QString cBPGroup();
    static QString cCharge();
    static QString cCity();
    static QString cCountry();
    static QString cDocType();
    static QString cInvoice();
    static QString cLocation();
    static QString cOrder();
    static QString cPayment();
    static QString cPaymentTermID();
    static QString cPos();
    static QString cPOSTenderType();
    static QString cTax();
    static QString cTaxCategory();
    static QString fePAC();
    static QString fePACConfig();
    static QString lcoTaxIdType();
    static QString mPriceList();
    static QString mProduct();
    static QString mProductCategory();
    static QString mProductPrice();
    static QString qvrCloseCash();
    static QString qvrPOSPaymentTrace();
    static QString qvrPOSPrinterConfig();
    static QString qvrYappyConf();
    static QString qvrYappyGroup();
    static QString rvPosProductSearch();

    static QString postUserAuth();
    // Fixed texts with their own query (no typed values inside).
    static QString batch();
    static QString salesRep();

    // Relative to yappyBaseURL, not to the server.
    static QString yappyDevice();
    static QString yappyQRGeneratorDYN();
    // The caller appends "/" and the transaction id.
    static QString yappyTransaction();

    // baseURL + "/api/v1/models/" + table.
    static QString model(const QString &table);
};

class Processes
{
public:
    Processes() = delete;
    static QString orderExecuteDocAction();
    static QString createCreditMemo();
    static QString syncFE();
    static QString qvrCloseCashProcess();
    static QString changePassword();
};

class Charts
{
public:
    Charts() = delete;
    static std::optional<qint64> salesYTDBySalesRepID;
    static std::optional<qint64> salesPerDayByProductCategoryID;

    // Absent while the chart id is absent.
    static std::optional<QString> salesYTDBySalesRep();
    static std::optional<QString> salesPerDayByProductCategory();
};

// Request records: built by the caller, used once. `endPoint()` gives the
// URL with its query options percent-encoded.
struct GetRol
{
    qint64 clientId = 0;
    QUrl endPoint() const;
};

struct GetOrganization
{
    qint64 clientId = 0;
    qint64 roleId = 0;
    QUrl endPoint() const;
};

struct GetWarehouse
{
    qint64 clientId = 0;
    qint64 roleId = 0;
    qint64 organizationId = 0;
    QUrl endPoint() const;
};

struct GetUserData
{
    qint64 userId = 0;
    QUrl endPoint() const;
};

struct GetDocumentActions
{
    qint64 roleId = 0;
    qint64 docTypeId = 0;
    QUrl endPoint() const;
};
