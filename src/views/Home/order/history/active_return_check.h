#pragma once
// Whether orders already have an active return: a credit note (a sales
// invoice of a return document type) correcting one of their invoices, or
// a return order naming them as its source; voided and reversed returns do
// not count. Every check raises on any failure; callers decide.
#include "platform/json.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <optional>

// For one order; an empty invoice list makes it read the order's invoices.
QCoro::Task<bool> hasActiveReturnForOrder(qint64 orderId, Json invoices = Json::array());
// The ids of those orders (maps with "id"/"C_Order_ID" and "C_Invoice") that have an active return.
QCoro::Task<QSet<qint64>> fetchActiveReturnOrderIds(QList<Json> orders);
// The subset of `orderIds` that active return orders name as their source.
QCoro::Task<QSet<qint64>> _fetchReferencedReturnOrderIds(QSet<qint64> orderIds);
// The sales credit-note document types, cached per server, client and role.
QCoro::Task<QSet<qint64>> fetchReturnInvoiceDocTypeIds();

bool _isReturnOrderRecord(const Json &row);
bool _isActiveReturnStatus(const Json &status);

// Forgets the cached document types (tests only; the run never clears it).
void resetReturnDocTypeCacheForTests();
