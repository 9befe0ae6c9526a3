#pragma once
// The orders this terminal booked, or took for a sale whose answer was lost,
// kept in the preferences per server so that a restart keeps them: the
// look-up for a lost answer never takes one of them for another sale.
#include <QString>
#include <QtGlobal>

namespace bookedorders {

void remember(qint64 orderId);
bool contains(qint64 orderId);
// Whether `key` is the preferences key of a server's list.
bool isListKey(const QString &key);

} // namespace bookedorders
