#pragma once
// The cash-close report on the 75 mm roll, and the readers both report forms
// share. Fixed Spanish texts.
#include "platform/json.h"
#include "platform/pdf/pdf_blocks.h"
#include "views/Home/report/close_cash_record.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <vector>

QCoro::Task<QByteArray> generateCloseCashPOSTicket(CloseCashRecord record);
QByteArray buildCloseCashPOSTicket(const CloseCashRecord &record);

namespace closecashprint {

// Absent 0; a number its value; a text the number it reads as, else 0.
double toDouble(const Json &value);
// "B/." and two decimals, no grouping, the minus after "B/.".
QString money(const Json &value);
// Present and its text not empty ("?" and blanks count as values).
bool hasHeaderValue(const std::optional<QString> &value);

struct Payment
{
    QString method;
    double amount = 0;
};

// What both forms print, read once; throws DocumentRecordError for a
// record of the wrong shape (a count that is no integer, payments that are
// no list, a terminal or cashier that is no map).
struct Figures
{
    QString terminal;
    QString cashier;
    QString dateTrx;
    QString dateFrom;
    qint64 qtyOrders = 0;
    qint64 qtyReturns = 0;
    Json amounts; // the record itself, for money() of each amount key
    std::vector<Payment> payments;
};
Figures readFigures(const CloseCashRecord &record);

// The merchant lines both forms print.
std::vector<QString> merchantLines();

} // namespace closecashprint
