/*
 * Words the notices about writes by looking up keys through tx, so each text follows the language
 * current at the call.
 */
#include "shared/format/notice_text.h"

#include "platform/json.h"
#include "shared/localization/localization.h"

QString noticeTimeText(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("HH:mm:ss")); }

QString noticeText(const QString &key, const QDateTime &checksAgainAt, const QString &cause)
{
    // The cause is filled in last, so braces inside it are not taken for a placeholder. The
    // default time is invalid and gives an empty string.
    return tx(key, {{QStringLiteral("time"), noticeTimeText(checksAgainAt)}, {QStringLiteral("cause"), cause}});
}

QString catalogueOutcomeText(const api::CatalogueOutcome &outcome, const QString &fallbackKey, bool showsMessage)
{
    const QString message = json::text(outcome.result, "message");
    if (showsMessage && !message.isEmpty())
        return message;
    if (!outcome.notice.isEmpty())
        return noticeText(outcome.notice, outcome.checksAgainAt, outcome.cause);
    return tx(fallbackKey);
}
