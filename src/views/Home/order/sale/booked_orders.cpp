/*
 * Keeps, per server, a capped list of order ids in the preferences, and settles a booked sale in
 * the same storage. storeBookedSale removes the held tickets and calls remember inside one
 * writeTogether, so both changes share its outcome. Writing goes by the server passed in, while
 * contains reads the list of the current base URL.
 */
#include "views/Home/order/sale/booked_orders.h"

#include "API/end_points.h"
#include "platform/preferences.h"
#include "shared/current_log_message.h"
#include "views/Home/order/held/held_ticket_store.h"
#include "views/Home/order/order_http.h"

#include <QStringList>

namespace {

// Enough for days of sales; a look-up only ever looks minutes back.
constexpr qsizetype kKeptOrders = 500;

const QString kBookedOrdersPrefix = QStringLiteral("bookedOrderIds ");

QString bookedOrdersKey(const QString &server) { return kBookedOrdersPrefix + server; }

} // namespace

namespace bookedorders {

void remember(const QString &server, qint64 orderId)
{
    Preferences &prefs = Preferences::instance();
    const QString key = bookedOrdersKey(server);
    QStringList ids = prefs.getStringList(key).value_or(QStringList());
    const QString id = QString::number(orderId);
    // A repeated id keeps its old place and causes no write, so remembering it again does not make
    // it newer.
    if (ids.contains(id))
        return;
    // New ids go to the end, so the cut drops the oldest: with 501 ids, mid(1) leaves the last
    // 500.
    ids.append(id);
    if (ids.size() > kKeptOrders)
        ids = ids.mid(ids.size() - kKeptOrders);
    prefs.setStringList(key, ids);
}

bool contains(qint64 orderId)
{
    const QString key = bookedOrdersKey(EndPoints::baseURL.value_or(QString()));
    return Preferences::instance().getStringList(key).value_or(QStringList()).contains(QString::number(orderId));
}

bool isListKey(const QString &key) { return key.startsWith(kBookedOrdersPrefix); }

} // namespace bookedorders

bool storeBookedSale(const HeldTicketList &list, bool isRefund, std::optional<qint64> sourceOrderId,
                     std::optional<QString> heldTicketId, std::optional<qint64> orderId)
{
    bool stored = false;
    QString failure = QStringLiteral("el archivo no tomó los cambios");
    try {
        stored = Preferences::instance().writeTogether([&] {
            HeldTicketStore &store = HeldTicketStore::instance();
            // Each step depends on its own value: a refund without a source order deletes no
            // returns, and a sale without an order id still loses its ticket.
            if (isRefund && sourceOrderId)
                store.deleteRefundsNow(list, *sourceOrderId);
            if (heldTicketId)
                store.deleteNow(list, *heldTicketId);
            if (orderId)
                bookedorders::remember(list.server(), *orderId);
        });
    } catch (...) {
        // An exception leaves stored false, so it ends in the same log entry and return value as a
        // refused write, only with its own text.
        failure = orderhttp::errorText(std::current_exception());
    }
    if (!stored)
        CurrentLogMessage::add(
            QStringLiteral("No se pudo guardar la orden %1 como registrada: ").arg(orderId.value_or(0)) + failure,
            QStringLiteral("SaleCompletion"), QStringLiteral("ERROR"));
    return stored;
}
