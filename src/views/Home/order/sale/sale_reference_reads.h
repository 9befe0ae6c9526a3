#pragma once
// The sale screen's reference reads: tender types, taxes, the document
// actions of the role, sales representatives, customers, a customer's
// address flag and the next document number. Each logs its failure. The
// lists a sale is booked with (tender types, taxes, sellers, document
// actions) say when their read failed, so that the screen never takes a
// failure for an empty list; the others give an empty value. None asks for
// a new sign-in first. (Categories and product pages come from the product
// service.)
#include "API/pos.h"
#include "shared/session_ui.h"
#include "views/Home/bpartner/bpartner_record.h"
#include "views/Home/order/sale/payment_method_record.h"

#include <QList>
#include <QMap>
#include <QCoro/QCoroTask>
#include <optional>

// A reference list as the server answered it, or a failed read: no answer,
// a status other than 200, or a body that could not be read (then `rows` is
// empty). An empty list the server sent is an answer like any other.
struct ReferenceRead
{
    QList<Json> rows;
    bool failed = false;
    // The taxes' read only: its taxes by category, which the screen adds to
    // the session's once it knows the answer is still its own.
    QMap<qint64, TaxRecord> taxesByCategory;
};

QCoro::Task<ReferenceRead> fetchPaymentMethods();
QCoro::Task<ReferenceRead> fetchTax();
// The actions the role may take on the document type replace
// POS::documentActions. False when the read failed (logged): the list then
// stays as it was, so a failed read never empties a list read before.
QCoro::Task<bool> fetchDocumentActions(qint64 docTypeId);
// {"id": the first user's id, "name"} per sales representative.
QCoro::Task<ReferenceRead> fetctSalesRep();
QCoro::Task<QList<BPartnerRecord>> fetchBPartner(ScreenContext context, QString searchText);
// For the given customer, else the terminal's cash customer.
QCoro::Task<bool> fetchBPartnerHasLocation(ScreenContext context, std::optional<qint64> customerId);
QCoro::Task<std::optional<qint64>> getDocNoSequenceID(qint64 docTypeId);
QCoro::Task<std::optional<QString>> getDocNoSequence(qint64 sequenceId);

// {"code", "name"} of a document action identifier; none outside the table.
std::optional<QMap<QString, QString>> documentActionEntry(const QString &identifier);
// The text the screen shows for an action: draft, prepare and complete in the
// interface's language, any other action by its entry's name.
QString documentActionText(const QMap<QString, QString> &action);
