#pragma once
// The sales-order window of the fake server: POST /api/v1/windows/sales-order
// creates an order with its lines and point-of-sale payments, as the real
// window does, and the read-back of orders, lines and payments works
// through the model routes.
#include "support/fake_server.h"

#include <optional>
#include <vector>

class FakeIdempiere;

namespace fakeorders {

// Declares the tables and references and adds the window route.
void install(FakeIdempiere &fake);

// What the window route answers: creates the order from the request (tests
// that wrap the route, for instance to drop the connection after it).
FakeResponse createOrder(FakeIdempiere &fake, const FakeRequest &request);

// The order request `body` booked as another till of the same user books it,
// under `authorization`: what the window route answers.
FakeResponse bookAsAnotherTill(FakeIdempiere &fake, const Json &body, const QByteArray &authorization);

struct OrderTotals
{
    double totalLines = 0;
    double taxTotal = 0;
    double grandTotal = 0;
};

// An order's totals as the server computes them from its lines ("LineNetAmt"
// and "C_Tax_ID" as ids): per tax, on the sum of its lines, for a
// document-level tax (the default), each line's tax rounded and then summed
// for a tax whose record has "IsDocumentLevel" false. With a price list whose
// prices include tax the lines already hold it: the grand total is their sum.
OrderTotals orderTotals(const FakeIdempiere &fake, const std::vector<Json> &lines,
                        std::optional<qint64> priceListId = std::nullopt);

// The C_InvoiceLine columns the server makes from an order line when it
// invoices the order: the same product or charge, quantities, prices, tax
// and net amount.
Json invoiceLineOf(const Json &orderLine);

// The order's active lines, in line order.
std::vector<Json> linesOfOrder(const FakeIdempiere &fake, qint64 orderId);

} // namespace fakeorders
