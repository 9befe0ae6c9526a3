#pragma once
// The shop the catalogue forms are tried against: user "ana" (password
// "pw") of client 11, the sales price list 101 with its version 201, the
// category 5 "Bebidas" and the tax category 7, and empty product and price
// tables.
#include "support/fake_idempiere.h"

void addCatalogueShop(FakeIdempiere &fake);
