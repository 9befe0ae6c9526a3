/*
 * Resolves the two document types and the currency that an invoice payment is posted with, by
 * three server reads made one after another, and remembers the last result in process memory. A
 * call authorises first, then derives a cache key from the signed-in token and ids, and goes to
 * the server only when that key does not match the remembered one. Each answer must be complete
 * and unambiguous, otherwise an InvoicePaymentException ends the resolution before anything is
 * stored. Key and value form a pair: they are set together and cleared together.
 */
#include "views/Home/invoice/invoice_payment_configuration.h"

#include "API/authorized_request.h"
#include "API/end_points.h"
#include "API/server_read.h"
#include "API/token.h"
#include "platform/query.h"
#include "views/Auth/sign_in.h"
#include "views/Home/invoice/invoice_allocation.h"
#include "views/Home/invoice/invoice_payment_errors.h"

#include <QCryptographicHash>

namespace invoicepay {

namespace {

// One resolution at a time, for the key it was made under.
std::optional<QString> g_configurationCacheKey;
std::optional<InvoicePaymentConfiguration> g_cachedConfiguration;

// An absent id becomes "-", so it cannot be confused with an id of 0 and the key keeps its four
// positions, as in "hash:11:-:103" when no organisation is set.
QString part(const std::optional<qint64> &value) { return value ? QString::number(*value) : QStringLiteral("-"); }

// The select does not name the id, yet uniqueDocTypeIdIn reads "id" from the row, so the lookup
// relies on the server returning it unasked.
QUrl docTypeQuery(const QString &filter)
{
    query::Url url(EndPoints::cDocType());
    url.filter(filter).select(QStringLiteral("Name,DocBaseType,IsSOTrx"));
    return url.url();
}

qint64 uniqueDocTypeIdIn(const HttpResponse &response, const QString &filter)
{
    if (response.status != 200)
        throw InvoicePaymentException(
            QStringLiteral("No se pudo resolver el tipo de documento (%1).").arg(response.status));
    const Json page = serverread::decodeUtf8(response);
    const Json rows = serverread::records(page);
    // No match and several matches are both refused: taking the first of two would post the
    // payment under an arbitrary type.
    if (rows.size() != 1)
        throw InvoicePaymentException(QStringLiteral("Se esperaba un único tipo de documento para \"%1\" y se "
                                                     "encontraron %2.")
                                          .arg(filter)
                                          .arg(rows.size()));
    // The shape is checked before indexing, so a malformed row ends in the readable exception
    // below.
    const std::optional<qint64> id
        = rows[0].is_object() && rows[0].contains("id") ? _asInt(rows[0]["id"]) : std::nullopt;
    if (!id)
        throw InvoicePaymentException(QStringLiteral("El tipo de documento encontrado no tiene un ID válido."));
    return *id;
}

} // namespace

QString _configurationCacheKeyFor(qint64 bankAccountId)
{
    // The token never becomes part of a key: only its hash does.
    const QString tokenHash = Token::authorization
        ? QString::fromLatin1(
            QCryptographicHash::hash(Token::authorization->toUtf8(), QCryptographicHash::Sha256).toHex())
        : QStringLiteral("-");
    return QStringList{tokenHash, part(Token::clientId), part(Token::organizationId), QString::number(bankAccountId)}
        .join(QLatin1Char(':'));
}

void _clearInvoicePaymentConfigurationCache()
{
    g_configurationCacheKey.reset();
    g_cachedConfiguration.reset();
}

QCoro::Task<qint64> _fetchUniqueDocTypeId(QString filter)
{
    const QUrl target = docTypeQuery(filter);
    const HttpResponse response = co_await api::authorizedGet(target, serverread::contentTypeUtf8);
    const qint64 id = uniqueDocTypeIdIn(response, filter);
    co_return id;
}

QCoro::Task<qint64> _fetchUniqueDocTypeId(QString filter, api::WriteSession write)
{
    const QUrl target = docTypeQuery(filter);
    QCoro::Task<HttpResponse> reading = write.get(target, serverread::contentTypeUtf8);
    const HttpResponse response = co_await std::move(reading);
    const qint64 id = uniqueDocTypeIdIn(response, filter);
    co_return id;
}

QCoro::Task<InvoicePaymentConfiguration> resolveInvoicePaymentConfiguration(qint64 bankAccountId, ScreenContext context,
                                                                            api::WriteSession write)
{
    QCoro::Task<> authorizing = authorizeWhileSessionLasts(context, write);
    co_await std::move(authorizing);
    // The cache is the signed-in session's: a write whose session has ended
    // reads its own server, and leaves nothing for the next session.
    std::optional<QString> key;
    // Taken after authorising, so the key hashes the token as it stands then. An empty key
    // switches the cache off for both the lookup here and the store at the end.
    if (!write.ended())
        key = _configurationCacheKeyFor(bankAccountId);
    if (key && g_cachedConfiguration && g_configurationCacheKey == key) {
        const InvoicePaymentConfiguration cached = *g_cachedConfiguration;
        co_return cached;
    }
    // A throw from this read or a later one leaves the previously cached pair untouched.
    const QString receiptFilter = QStringLiteral("DocBaseType eq 'ARR' and IsSOTrx eq true");
    const qint64 receiptDocTypeId = co_await _fetchUniqueDocTypeId(receiptFilter, write);
    const QString allocationFilter = QStringLiteral("DocBaseType eq 'CMA'");
    const qint64 allocationDocTypeId = co_await _fetchUniqueDocTypeId(allocationFilter, write);

    const QUrl bankUrl(EndPoints::cBankAccount() + QLatin1Char('/') + QString::number(bankAccountId));
    QCoro::Task<HttpResponse> reading = write.get(bankUrl, serverread::contentTypeUtf8);
    const HttpResponse response = co_await std::move(reading);
    if (response.status != 200)
        throw InvoicePaymentException(
            QStringLiteral("No se pudo consultar la moneda de la cuenta bancaria (%1).").arg(response.status));
    const Json account = serverread::decodeUtf8(response);
    const std::optional<qint64> currencyId = account.is_object() && account.contains("C_Currency_ID")
        ? _lookupInt(account["C_Currency_ID"])
        : std::nullopt;
    if (!currencyId)
        throw InvoicePaymentException(QStringLiteral("La cuenta bancaria no tiene una moneda configurada."));

    const InvoicePaymentConfiguration configuration{receiptDocTypeId, allocationDocTypeId, *currencyId};
    // Asked again because the session may have ended during the three reads. The key is still the
    // one computed before them, so the result is filed under the sign-in it was requested for.
    if (key && !write.ended()) {
        g_configurationCacheKey = key;
        g_cachedConfiguration = configuration;
    }
    co_return configuration;
}

} // namespace invoicepay
