/*
 * Gives the static members of Token, Base and POS their one definition and starting value, and
 * turns the server's tax rows into a map by category. The optional members start empty, so a
 * reader has to handle the case where nothing has filled them yet. Apart from the three constant
 * texts, this is plain process-wide state that other code can change, with no lock here.
 */
#include "API/pos.h"
#include "API/token.h"
#include "API/base.h"
#include "platform/json_read.h"

const QString Token::tokenType = QStringLiteral("Bearer");
std::optional<QString> Token::preAuthorization;
std::optional<QString> Token::authorization;
// While this is empty, WriteListOwner::signedIn binds records to the list of client 0.
std::optional<qint64> Token::clientId;
std::optional<qint64> Token::roleId;
std::optional<qint64> Token::organizationId;
std::optional<qint64> Token::warehouseId;

const QString Base::title = QStringLiteral("Demo Quenfold");
std::optional<QString> Base::appVersion;

std::optional<qint64> POS::cPosID;
bool POS::isPOSMode = false;
bool POS::isModifyPrice = false;
bool POS::multiplePayments = false;
std::optional<qint64> POS::priceListID;
std::optional<qint64> POS::priceListVersionID;
std::optional<qint64> POS::paymentTermID;
std::optional<qint64> POS::bankAccountID;
std::optional<qint64> POS::warehouseID;
std::optional<qint64> POS::docTypeID;
std::optional<QString> POS::docTypeName;
std::optional<QString> POS::docTypeFE;
std::optional<QString> POS::docSubTypeSO;
std::optional<qint64> POS::refundDocTypeID;
std::optional<QString> POS::refundDocTypeName;
std::optional<QString> POS::refundDocTypeFE;
std::optional<QString> POS::refundDocSubTypeSO;
std::optional<qint64> POS::defaultCustomerID;
std::optional<QString> POS::defaultCustomerName;
std::optional<qint64> POS::discountChargeID;
std::optional<qint64> POS::discountTaxID;
std::optional<double> POS::discountTaxRate;
const QString POS::currencySymbol = QStringLiteral("$");
QList<Json> POS::docTypesComplete;
QMap<qint64, TaxRecord> POS::principalTaxs;
QList<QMap<QString, QString>> POS::documentActions;

std::optional<QString> POS::orgInfoUid;
std::optional<QString> POS::printerName;
std::optional<QString> POS::printerAddress;
std::optional<QString> POS::printerTaxId;
std::optional<QString> POS::printerDv;
std::optional<QString> POS::printerPhone;
std::optional<QString> POS::printerEmail;
std::optional<QByteArray> POS::printerLogo;
bool POS::printerLogoIsCustom = false;
std::optional<QString> POS::printerHeader1;
std::optional<QString> POS::printerHeader2;
std::optional<QString> POS::printerHeader3;
std::optional<QString> POS::printerHeader4;
std::optional<QString> POS::printerFooter1;
std::optional<QString> POS::printerFooter2;
std::optional<QString> POS::printerFooter3;
std::optional<QString> POS::printerFooter4;

std::optional<qint64> POS::yappyConfID;
std::optional<QString> POS::yappyGroup;
std::optional<QString> POS::yappyReceiptUnit;
std::optional<QString> POS::yappyApiKey;
std::optional<QString> POS::yappySecretKey;
std::optional<QString> POS::yappyToken;

QMap<qint64, TaxRecord> POS::taxesByCategory(const Json &taxRows)
{
    QMap<qint64, TaxRecord> taxes;
    // Anything but an array gives an empty map, which a caller cannot tell from an array without
    // usable rows.
    if (!taxRows.is_array())
        return taxes;
    for (const Json &row : taxRows) {
        const auto category = json::refId(row, "C_TaxCategory_ID");
        if (!category)
            continue;
        // Reading a missing key with at would fail, so an absent member becomes null first: each
        // record has all six members, with the server's values in the types they came in.
        auto field = [&row](const char *key) -> Json { return row.contains(key) ? row.at(key) : Json(); };
        // Inserting replaces an existing key: of two rows with category 5 the later one stays,
        // whatever its IsDefault says.
        taxes.insert(*category,
                     TaxRecord{{"id", field("id")},
                               {"name", field("Name")},
                               {"rate", field("Rate")},
                               {"istaxexempt", field("IsTaxExempt")},
                               {"issalestax", field("IsSalesTax")},
                               {"isdefault", field("IsDefault")}});
    }
    return taxes;
}
