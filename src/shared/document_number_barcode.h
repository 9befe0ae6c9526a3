#pragma once
// The Code 128 block of a document number under the printed documents.
#include "platform/pdf/pdf_blocks.h"

#include <QString>

// A spacer, the barcode of the trimmed number centred with the number under
// its bars, a spacer; in the roll size (150 x 48 pt) or the page size
// (240 x 64 pt). An empty block for a blank number; a number the encoder
// refuses leaves only the printed number (logged).
pdf::BlockPtr documentNumberBarcode(const QString &documentNumber, bool roll);
