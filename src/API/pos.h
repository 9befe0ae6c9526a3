#pragma once
// Terminal and point-of-sale configuration, ticket data of the organisation
// and the payment service's settings. The payment-service keys live in
// memory only: never stored, never logged.
#include "platform/json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// {"id", "name", "rate", "istaxexempt", "issalestax", "isdefault"} as the server sent them.
using TaxRecord = Json;

class POS
{
public:
    POS() = delete;

    // Terminal and configuration.
    static std::optional<qint64> cPosID;
    static bool isPOSMode;
    static bool isModifyPrice;
    static bool multiplePayments;
    static std::optional<qint64> priceListID;
    static std::optional<qint64> priceListVersionID;
    static std::optional<qint64> paymentTermID;
    static std::optional<qint64> bankAccountID;
    static std::optional<qint64> warehouseID;
    static std::optional<qint64> docTypeID;
    static std::optional<QString> docTypeName;
    static std::optional<QString> docTypeFE;
    static std::optional<QString> docSubTypeSO;
    static std::optional<qint64> refundDocTypeID;
    static std::optional<QString> refundDocTypeName;
    static std::optional<QString> refundDocTypeFE;
    static std::optional<QString> refundDocSubTypeSO;
    static std::optional<qint64> defaultCustomerID;
    static std::optional<QString> defaultCustomerName;
    static std::optional<qint64> discountChargeID;
    static std::optional<qint64> discountTaxID;
    static std::optional<double> discountTaxRate;
    static const QString currencySymbol;
    // Each {"id" (text), "name" (text), "DocSubTypeSO" (text), "FE_tipoDocumento" (text or null)}.
    static QList<Json> docTypesComplete;
    // Tax category id -> its one tax.
    static QMap<qint64, TaxRecord> principalTaxs;
    // The taxes by category, as principalTaxs holds them, of the server's
    // C_Tax rows (a tax without a category cannot be looked up by one).
    static QMap<qint64, TaxRecord> taxesByCategory(const Json &taxRows);
    // Each {"code", "name"}.
    static QList<QMap<QString, QString>> documentActions;

    // Ticket data of the organisation.
    static std::optional<QString> orgInfoUid;
    static std::optional<QString> printerName;
    static std::optional<QString> printerAddress;
    static std::optional<QString> printerTaxId;
    static std::optional<QString> printerDv;
    static std::optional<QString> printerPhone;
    static std::optional<QString> printerEmail;
    static std::optional<QByteArray> printerLogo;
    static bool printerLogoIsCustom;
    static std::optional<QString> printerHeader1;
    static std::optional<QString> printerHeader2;
    static std::optional<QString> printerHeader3;
    static std::optional<QString> printerHeader4;
    static std::optional<QString> printerFooter1;
    static std::optional<QString> printerFooter2;
    static std::optional<QString> printerFooter3;
    static std::optional<QString> printerFooter4;

    // Payment service (memory only).
    static std::optional<qint64> yappyConfID;
    static std::optional<QString> yappyGroup;
    static std::optional<QString> yappyReceiptUnit;
    static std::optional<QString> yappyApiKey;
    static std::optional<QString> yappySecretKey;
    static std::optional<QString> yappyToken;
};
