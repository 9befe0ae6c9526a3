#pragma once
// The sale screen's reference reads: tender types, taxes, the document
// actions of the role, sales representatives, customers, a customer's
// address flag and the next document number. Each logs its failure and
// gives an empty value, except the document actions, which raise. None
// asks for a new sign-in first. (Categories and product pages come from
// the product service.)
#include "API/pos.h"
#include "shared/session_ui.h"
#include "views/Home/bpartner/bpartner_record.h"
#include "views/Home/order/sale/payment_method_record.h"

#include <QList>
#include <QCoro/QCoroTask>
#include <optional>

QCoro::Task<QList<PaymentMethodRecord>> fetchPaymentMethods();
QCoro::Task<QList<TaxRecord>> fetchTax();
// Empties POS::documentActions and refills it for the role and document type.
QCoro::Task<> fetchDocumentActions(qint64 docTypeId);
// {"id": the first user's id, "name"} per sales representative.
QCoro::Task<QList<Json>> fetctSalesRep();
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
