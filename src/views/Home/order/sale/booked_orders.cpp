#include "views/Home/order/sale/booked_orders.h"

#include "API/end_points.h"
#include "platform/preferences.h"

#include <QStringList>

namespace {

// Enough for days of sales; a look-up only ever looks minutes back.
constexpr qsizetype kKeptOrders = 500;

const QString kBookedOrdersPrefix = QStringLiteral("bookedOrderIds ");

QString bookedOrdersKey() { return kBookedOrdersPrefix + EndPoints::baseURL.value_or(QString()); }

} // namespace

namespace bookedorders {

void remember(qint64 orderId)
{
    Preferences &prefs = Preferences::instance();
    const QString key = bookedOrdersKey();
    QStringList ids = prefs.getStringList(key).value_or(QStringList());
    const QString id = QString::number(orderId);
    if (ids.contains(id))
        return;
    ids.append(id);
    if (ids.size() > kKeptOrders)
        ids = ids.mid(ids.size() - kKeptOrders);
    prefs.setStringList(key, ids);
}

bool contains(qint64 orderId)
{
    return Preferences::instance().getStringList(bookedOrdersKey()).value_or(QStringList()).contains(QString::number(orderId));
}

bool isListKey(const QString &key) { return key.startsWith(kBookedOrdersPrefix); }

} // namespace bookedorders
