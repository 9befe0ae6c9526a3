#pragma once
// The three ids an invoice payment needs beyond the terminal's configuration:
// the receipt and allocation document types and the bank account's currency.
// One resolution is kept for the same token, client, organisation and bank
// account.
#include "API/write_session.h"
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
// caches nothing. Read for the payment `write`, with its server and token:
// once its session has ended, the cache (the signed-in session's) is neither
// read nor filled.
QCoro::Task<InvoicePaymentConfiguration> resolveInvoicePaymentConfiguration(qint64 bankAccountId, ScreenContext context,
                                                                            api::WriteSession write);
// The id of the one C_DocType the filter matches; raises otherwise. Sends
// without authorising first: the signed-in token, or the write's.
QCoro::Task<qint64> _fetchUniqueDocTypeId(QString filter);
QCoro::Task<qint64> _fetchUniqueDocTypeId(QString filter, api::WriteSession write);

// The cache key of this moment: a hash of the authorization (never the token
// itself), client, organisation and bank account.
QString _configurationCacheKeyFor(qint64 bankAccountId);
// Forgets the cached resolution (tests).
void _clearInvoicePaymentConfigurationCache();

} // namespace invoicepay
