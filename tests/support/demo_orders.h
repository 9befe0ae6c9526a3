#pragma once
// The sale screen's data in the demo shop: document number sequences of the
// sales document types and the document actions each role may run on them.
class FakeIdempiere;

namespace demoorders {

void seed(FakeIdempiere &fake);

} // namespace demoorders
