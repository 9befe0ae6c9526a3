#pragma once
// The sales-order window of the fake server: POST /api/v1/windows/sales-order
// creates an order with its lines and point-of-sale payments, as the real
// window does, and the read-back of orders, lines and payments works
// through the model routes.
#include "support/fake_server.h"

class FakeIdempiere;

namespace fakeorders {

// Declares the tables and references and adds the window route.
void install(FakeIdempiere &fake);

// What the window route answers: creates the order from the request (tests
// that wrap the route, for instance to drop the connection after it).
FakeResponse createOrder(FakeIdempiere &fake, const FakeRequest &request);

} // namespace fakeorders
