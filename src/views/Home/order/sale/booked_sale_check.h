#pragma once
// Before the held tickets screen lets a booked sale's ticket go, its order is
// looked up as a press of the sale's process button would: found, it is
// taken (the ticket goes, the order joins the booked ones and the history);
// not found after the server's working time, that result is kept with the
// ticket, which may then be deleted after the cashier's answer.
#include "views/Home/order/held/held_ticket.h"
#include "views/Home/order/held/held_ticket_state.h"

#include <QCoro/QCoroTask>

// Never raises.
QCoro::Task<HeldTicketState::DeleteCheck> checkBookedSaleBeforeDelete(HeldTicket ticket);
