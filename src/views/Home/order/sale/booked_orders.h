#pragma once
// The orders this terminal booked, or took for a sale whose answer was lost,
// kept in the preferences per server so that a restart keeps them: the
// look-up for a lost answer never takes one of them for another sale.
#include <QString>
#include <QtGlobal>
#include <optional>

class HeldTicketList;

namespace bookedorders {

// Into the list of the server at `server` (the one the sale was sent to).
void remember(const QString &server, qint64 orderId);
// Whether the signed-in server's list holds it.
bool contains(qint64 orderId);
// Whether `key` is the preferences key of a server's list.
bool isListKey(const QString &key);

} // namespace bookedorders

// The server booked the sale as `orderId` (none when its answer named no
// order): the sale's held tickets go from `list`, the one its ticket was
// saved in before the send (the held returns of the source order that wait
// for no answer, for a return of an existing order, and the sale's own
// ticket), and the order joins the booked orders of that list's server, in
// one write of the preferences, so that a crash leaves both or neither.
// False (logged) when the file did not take it; this run goes on from what
// it holds in memory.
bool storeBookedSale(const HeldTicketList &list, bool isRefund, std::optional<qint64> sourceOrderId,
                     std::optional<QString> heldTicketId, std::optional<qint64> orderId);
