#pragma once
// A tax as the sale screen reads it (TaxRecord, declared with the
// signed-in state): {"id", "name", "rate", "istaxexempt", "issalestax",
// "isdefault"}.
#include "API/pos.h"

#include <QList>
#include <optional>

namespace sale {

TaxRecord taxFromRow(const Json &row);
// The first tax marked "isdefault", else the first one; none for no taxes.
std::optional<TaxRecord> defaultTax(const QList<TaxRecord> &taxes);

} // namespace sale
