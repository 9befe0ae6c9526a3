#pragma once
// The other reads of every full sign-in: the user record, the organisation's
// ticket data with its logo, the chart ids, the tender-type check and the
// application version.
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace session {

QCoro::Task<bool> _loadUserData();
QCoro::Task<bool> _loadPOSPrinterData();
QCoro::Task<> _loadChartIDs();
QCoro::Task<std::optional<qint64>> _getChartIDByName(QString name);
// No handler of its own for connection failures: they reach the sign-in.
QCoro::Task<bool> _posTenderExists();
void _loadAppVersion();

} // namespace session
