#include "views/Home/order/sale/sale_bookings.h"

SaleBookings &SaleBookings::instance()
{
    static SaleBookings bookings;
    return bookings;
}

void SaleBookings::announce(std::optional<qint64> docTypeId, const QObject *by)
{
    if (docTypeId)
        emit booked(*docTypeId, by);
}
