#pragma once
// The sales this workstation books, as the open sale screens hear of them: a
// sale of a document type booked (or sent without a readable answer, so
// maybe booked) took the number of its type's sequence that the other sale
// screens of that type may show as their own next one.
#include <QObject>
#include <QtGlobal>
#include <optional>

class SaleBookings : public QObject
{
    Q_OBJECT
public:
    static SaleBookings &instance();

    // The sale of `docTypeId` that the sale state `by` sent was booked or may
    // have been. A sale without a document type (the server's default) is
    // told to no screen: none reads a number for it.
    void announce(std::optional<qint64> docTypeId, const QObject *by);

signals:
    void booked(qint64 docTypeId, const QObject *by);

private:
    SaleBookings() = default;
};
