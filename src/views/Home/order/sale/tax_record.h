#pragma once
// A tax as the sale screen reads it (TaxRecord, declared with the
// signed-in state): {"id", "name", "rate", "istaxexempt", "issalestax",
// "isdefault"}.
#include "API/pos.h"

#include <QList>
#include <QMap>
#include <optional>

namespace sale {

TaxRecord taxFromRow(const Json &row);
// The first tax marked "isdefault", else the first one; none for no taxes.
std::optional<TaxRecord> defaultTax(const QList<TaxRecord> &taxes);
// A later read of the session's taxes adds to POS::principalTaxs the
// categories it lacks and never takes one away or changes its tax: an
// empty or partial answer leaves what an earlier read gave.
void keepTaxesByCategory(const QMap<qint64, TaxRecord> &read);

} // namespace sale
