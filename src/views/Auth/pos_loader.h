#pragma once
// Loading of the point-of-sale configuration after each full sign-in. The
// terminal record of POS::cPosID decides the mode: point of sale when it
// exists, back office otherwise.
#include "platform/json.h"
#include "shared/session_ui.h"

#include <QDate>
#include <QString>

#include <QCoro/QCoroTask>
#include <optional>

// The version of the price list in force today, or nothing. The sign-in's
// own reads pass renewOn401 false: a renewal must not wait on itself.
QCoro::Task<std::optional<qint64>> getMPriceListVersion(qint64 priceListId, bool renewOn401 = false);
// The "$expand" that lists a price list's versions newest first.
QString priceListVersionsExpand();
// Of a price list's versions, the one in force on `today`: the latest
// "ValidFrom" that is not after today (a version dated in the future is not
// yet in force). A version without a readable date counts as the oldest;
// ties keep the server's order. Nothing when no version is in force.
std::optional<qint64> versionInForce(const Json &versions, const QDate &today);
// Replaces POS::principalTaxs: one tax per category, the last one listed.
QCoro::Task<> fetchTaxs();

namespace session {

QCoro::Task<> _loadPOSData(ScreenContext context);
QCoro::Task<> _loadDiscountTaxConfig();
QCoro::Task<> _loadDynamicPOSPrinterConfig();
QCoro::Task<> _getYappyEndPoint();
QCoro::Task<> _getYappyKeys();
QCoro::Task<std::optional<qint64>> _getMPriceListID();
QCoro::Task<std::optional<qint64>> _getcPaymentTermID();
QCoro::Task<> _getCDocTypeComplete();

} // namespace session
