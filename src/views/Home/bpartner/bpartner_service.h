#pragma once
// Server reads of customers (C_BPartner with contacts and addresses).
#include "platform/http_response.h"
#include "shared/session_ui.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace bpartner {

inline const QString kSelect
    = QStringLiteral("C_BPartner_ID,Name,TaxID,dv,M_PriceList_ID,TipoClienteFE,LCO_TaxIdType_ID,C_BP_Group_ID");
inline const QString kExpand = QStringLiteral(
    "AD_User($select=AD_User_ID,Name,EMail),C_BPartner_Location($select=C_BPartner_Location_ID,Name,C_Location_ID;"
    "$expand=C_Location_ID($select=C_Location_ID,Address1))");

// The search text trimmed and lower-cased.
QString normalizedSearch(const QString &searchTerm);
// The match filter on name and tax id, or empty for blank text.
QString searchFilter(const QString &searchTerm);

// One page of customers; the raw answer (any status). Throws without an
// authorization value and on transport failures.
QCoro::Task<HttpResponse> fetchCustomerPage(qint64 pageIndex, QString searchTerm);
QCoro::Task<HttpResponse> fetchCustomerById(qint64 id);
// The read of one customer, as fetchCustomerById sends it (a save reads its
// customer back under its own sign-in).
QUrl customerByIdUrl(qint64 id);

} // namespace bpartner
