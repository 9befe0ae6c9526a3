#pragma once
// The three ids an invoice payment needs beyond the terminal's configuration:
// the receipt and allocation document types and the bank account's currency.
// One resolution is kept for the same token, client, organisation and bank
// account.
#include "shared/session_ui.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace invoicepay {

struct InvoicePaymentConfiguration
{
    qint64 receiptDocTypeId = 0;
    qint64 allocationDocTypeId = 0;
    qint64 currencyId = 0;

    bool operator==(const InvoicePaymentConfiguration &) const = default;
};

// Raises InvoicePaymentException on any refusal or ambiguity; a failure
// caches nothing.
QCoro::Task<InvoicePaymentConfiguration> resolveInvoicePaymentConfiguration(qint64 bankAccountId,
                                                                            ScreenContext context);
// The id of the one C_DocType the filter matches; raises otherwise. Sends the
// current token without authorising first.
QCoro::Task<qint64> _fetchUniqueDocTypeId(QString filter);

// The cache key of this moment: a hash of the authorization (never the token
// itself), client, organisation and bank account.
QString _configurationCacheKeyFor(qint64 bankAccountId);
// Forgets the cached resolution (tests).
void _clearInvoicePaymentConfigurationCache();

} // namespace invoicepay
