/*
 * Turns the session's global settings into the labelled text rows the console shows, and supplies
 * its size texts and log colours. consoleSections() reads the globals at the moment of the call
 * and passes each through a small formatter that settles how missing values look. Row labels are
 * translated during that same call while section titles stay keys, so the list is a snapshot to be
 * built again after a change of language or session.
 */
#include "views/Home/settings/console_values.h"

#include "API/end_points.h"
#include "API/fe_session.h"
#include "API/pos.h"
#include "API/token.h"
#include "API/user_data.h"
#include "shared/localization/localization.h"

namespace {

QString notApplicable() { return tx("notApplicable"); }

// Only rows marked as belonging to the point of sale are affected; the others show in either mode.
bool hidden(bool posOnly) { return posOnly && !POS::isPOSMode; }

QString rateText(double value)
{
    // Whole rates without decimals, others as the shortest text.
    return QString::number(value, 'g', 15);
}

} // namespace

QString formatBytes(qint64 bytes)
{
    // Steps are of 1024: 1023 gives 1023 B, 1536 gives 1.5 KB and 1048576 gives 1.00 MB. The unit
    // is chosen before rounding, so 1048575 still reads 1024.0 KB.
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    const double k = double(bytes) / 1024.0;
    if (k < 1024.0)
        return QString::number(k, 'f', 1) + QStringLiteral(" KB");
    const double m = k / 1024.0;
    if (m < 1024.0)
        return QString::number(m, 'f', 2) + QStringLiteral(" MB");
    return QString::number(m / 1024.0, 'f', 2) + QStringLiteral(" GB");
}

namespace consolevalue {

QString plain(const std::optional<QString> &value, bool posOnly)
{
    // A value of blanks, or the literal word null, counts as missing. The trimming serves only
    // this test; a value that passes is returned with its blanks.
    if (hidden(posOnly) || !value || value->trimmed().isEmpty() || *value == QLatin1String("null"))
        return notApplicable();
    return *value;
}

QString plain(const std::optional<qint64> &value, bool posOnly)
{
    // An id of 0 is a value and shows as 0; only an unset one becomes not applicable.
    return plain(value ? std::optional<QString>(QString::number(*value)) : std::nullopt, posOnly);
}

QString named(const std::optional<qint64> &id, const std::optional<QString> &name, bool posOnly)
{
    if (hidden(posOnly))
        return notApplicable();
    // Trimmed first, so a name of blanks counts as none. Id 12 with the name Store gives Store
    // (#12); either one alone is shown by itself, without the brackets.
    const QString n = name ? name->trimmed() : QString();
    if (!id && n.isEmpty())
        return notApplicable();
    if (!id)
        return n;
    if (n.isEmpty())
        return QString::number(*id);
    return n + QStringLiteral(" (#") + QString::number(*id) + QLatin1Char(')');
}

QString named(const std::optional<qint64> &id, const std::optional<double> &name, bool posOnly)
{
    // The rate takes the place of the name: id 5 at a rate of 7.0 reads 7 (#5).
    return named(id, name ? std::optional<QString>(rateText(*name)) : std::nullopt, posOnly);
}

QString toggle(std::optional<bool> value, bool posOnly)
{
    if (hidden(posOnly))
        return notApplicable();
    // An unset flag reads as disabled, so the row does not tell unset from switched off.
    return value.value_or(false) ? tx("enabled") : tx("disabled");
}

} // namespace consolevalue

QList<ConsoleSection> consoleSections()
{
    using namespace consolevalue;
    // Gives the bare true a name where it is passed in the rows below.
    const bool pos = true;
    QList<ConsoleSection> out;
    out.append({QStringLiteral("sessionParameters"),
                QStringLiteral("server"),
                {{tx("production"), toggle(false)}, {tx("instance"), plain(EndPoints::baseURL)}}});
    // Rows given pos turn to not applicable outside point-of-sale mode, while price list, payment
    // term and the like show in both. The warehouse falls back to the one in the token when the
    // terminal has none.
    out.append({QStringLiteral("terminalParameters"),
                QStringLiteral("pos"),
                {{tx("posTerminal") + QLatin1Char(' ') + tx("identifier"), plain(POS::cPosID, pos)},
                 {tx("modifyPricePermission"), toggle(POS::isModifyPrice, pos)},
                 {tx("defaultCustomer"), named(POS::defaultCustomerID, POS::defaultCustomerName, pos)},
                 {tx("priceList"), plain(POS::priceListID)},
                 {tx("priceListVersion"), plain(POS::priceListVersionID)},
                 {tx("warehouse"), plain(POS::warehouseID ? POS::warehouseID : Token::warehouseId)},
                 {tx("paymentTerm"), plain(POS::paymentTermID)},
                 {tx("bankAccount"), plain(POS::bankAccountID, pos)},
                 {tx("salesDocumentType"), named(POS::docTypeID, POS::docTypeName)},
                 {tx("refundDocumentType"), named(POS::refundDocTypeID, POS::refundDocTypeName, pos)},
                 {tx("discountCharge"), plain(POS::discountChargeID, pos)},
                 {tx("discountTax"), named(POS::discountTaxID, POS::discountTaxRate, pos)},
                 {tx("multiplePayments"), toggle(POS::multiplePayments, pos)}}});
    out.append({QStringLiteral("userParameters"),
                QStringLiteral("person"),
                {{tx("identifier"), plain(UserData::id)},
                 {tx("name"), plain(UserData::name)},
                 {tx("email"), plain(UserData::email)}}});
    // The warehouse here is the token's own, so it can differ from the one shown for the terminal
    // above.
    out.append({QStringLiteral("organizationParameters"),
                QStringLiteral("building"),
                {{tx("company"), named(Token::clientId, UserData::clientName)},
                 {tx("role"), named(Token::roleId, UserData::rolName)},
                 {tx("organization") + QLatin1Char(' ') + tx("identifier"), plain(Token::organizationId)},
                 {tx("warehouse") + QLatin1Char(' ') + tx("identifier"), plain(Token::warehouseId)}}});
    // The first labels are fixed identifiers and stay the same in every language. The resolution
    // date is made into ISO text before plain(), so that an unset date ends as not applicable like
    // the other rows.
    out.append({QStringLiteral("printingParameters"),
                QStringLiteral("printer"),
                {{QStringLiteral("hasFEConfig"), hasFEConfig ? QStringLiteral("true") : QStringLiteral("false")},
                 {QStringLiteral("FE_PAC_Config_ID"), plain(fePACConfigID)},
                 {QStringLiteral("FE AD_Org_ID"), plain(feOrgID)},
                 {QStringLiteral("FE_PAC_ID"), plain(fePACID)},
                 {QStringLiteral("FE_LegalName"), plain(feLegalName)},
                 {QStringLiteral("PAC TaxID"), plain(fePACTaxID)},
                 {QStringLiteral("FE_Resolution"), plain(feResolution)},
                 {QStringLiteral("FE_ResolutionDate"),
                  plain(feResolutionDate ? std::optional<QString>(feResolutionDate->toString(Qt::ISODateWithMs))
                                         : std::nullopt)},
                 {tx("printerName"), plain(POS::printerName)},
                 {tx("printerAddress"), plain(POS::printerAddress)},
                 {tx("printerTaxId"), plain(POS::printerTaxId)},
                 {tx("printerDv"), plain(POS::printerDv)},
                 {tx("printerPhone"), plain(POS::printerPhone)},
                 {tx("printerEmail"), plain(POS::printerEmail)}}});
    return out;
}

QColor consoleLevelColor(const QString &level)
{
    // Matched in any letter case and anywhere in the text, so warning is caught by WARN. The most
    // severe is tried first and wins if a text holds several.
    const QString upper = level.toUpper();
    if (upper.contains(QLatin1String("ERROR")))
        return QColor(0xFF, 0x52, 0x52); // red accent
    if (upper.contains(QLatin1String("WARN")))
        return QColor(0xFF, 0xAB, 0x40); // orange accent
    if (upper.contains(QLatin1String("INFO")))
        return QColor(0x69, 0xF0, 0xAE); // green accent
    // Other levels, an empty one included, get white at 70 percent, quieter than the three
    // accents.
    QColor white(Qt::white);
    white.setAlphaF(0.7);
    return white;
}
