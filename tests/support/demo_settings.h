#pragma once
// The demo shop's settings: the organisation's address lists (a few countries
// with their townships) and the settings' server routes, so the organisation
// form, its logo, the ticket lines and the password change work in the demo.
#include "support/fake_idempiere.h"

void seedDemoSettings(FakeIdempiere &fake);
