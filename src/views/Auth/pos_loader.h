#pragma once
// Loading of the point-of-sale configuration after each full sign-in. The
// terminal record of POS::cPosID decides the mode: point of sale when it
// exists, back office otherwise.
#include "shared/session_ui.h"

#include <QCoro/QCoroTask>
#include <optional>

// The first version of the price list, or nothing.
QCoro::Task<std::optional<qint64>> getMPriceListVersion(qint64 priceListId);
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
