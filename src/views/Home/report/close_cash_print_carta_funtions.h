#pragma once
// The cash-close report on US Letter: one page, continued on a second only
// when the payment list does not fit (the rest of a cut list would be lost).
#include "views/Home/report/close_cash_record.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

QCoro::Task<QByteArray> generateCloseCashCartaTicket(CloseCashRecord record);
QByteArray buildCloseCashCartaTicket(const CloseCashRecord &record);
