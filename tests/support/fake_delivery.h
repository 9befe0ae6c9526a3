#pragma once
// How the answer of a write the fake server made reaches the terminal: the
// answer as the server wrote it goes in, what goes on the wire comes out (a
// cut body, a gateway's page, a dropped connection, ...). Declared once here
// as a data-driven test column: test files of one folder may be compiled
// together, and a second declaration would clash.
#include "support/fake_server.h"

#include <QMetaType>
#include <functional>

using FakeDelivery = std::function<FakeResponse(const Json &answer)>;

Q_DECLARE_METATYPE(FakeDelivery)
