#pragma once
// Small pieces every printed document uses: the organisation's logo (left
// out and logged when it does not decode), the tax authority's logo asset,
// and the readers of record values that fail with a clear error.
#include "platform/json.h"
#include "platform/json_read.h"
#include "platform/pdf/pdf_blocks.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace printparts {

// The logo bytes as an image; a null image when absent or not decodable.
QImage logo(const std::optional<QByteArray> &bytes);
// The tax authority's logo; throws DocumentRecordError when it cannot load.
QImage taxAuthorityLogo();

using json::member;
// The value of `key` when it is a map (null when absent); throws
// DocumentRecordError naming the key when it is present but something else.
const Json &mapOrNull(const Json &object, const char *key);
// The list of `key` (an empty list when absent or null); throws when it is
// present but no list.
const Json &listOrEmpty(const Json &object, const char *key);
// A record as a whole must be a map.
void requireMap(const Json &record, const char *what);

// A QR code of `text`, or nothing when the encoder refuses it (logged).
pdf::BlockPtr qrBlock(const QString &text, double side, pdf::HAlign align);

// Whole numbers without decimals (2), others with exactly two (1.50).
QString quantityText(double quantity);

// When an order was made, as its tickets print it: the creation time
// ("Created", read in the server's time convention) as local
// "dd/MM/yyyy hh:mm AM", else the order date alone ("dd/MM/yyyy"; the order
// date has no time of day), else "---".
QString orderTimeText(const Json &order);

} // namespace printparts
