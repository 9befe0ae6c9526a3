/*
 * Builds the block that shows a document number as bars with the readable number beneath.
 */
#include "shared/document_number_barcode.h"

#include "platform/pdf/barcode_symbol.h"

pdf::BlockPtr documentNumberBarcode(const QString &documentNumber, bool roll)
{
    // Trimmed once, up front, so that bars and printed text carry the same characters.
    const QString number = documentNumber.trimmed();
    if (number.isEmpty())
        return pdf::spacer(0);
    // The fixed heights add up to 12 + 48 + 2 + 10 = 72 on a roll and 18 + 64 + 4 + 14 = 100 on a
    // page, besides the text line.
    const double above = roll ? 12 : 18;
    const double width = roll ? 150 : 240;
    const double height = roll ? 48 : 64;
    const double textSize = roll ? 8 : 10;
    const double gap = roll ? 2 : 4;
    const double below = roll ? 10 : 14;

    std::vector<pdf::BlockPtr> parts{pdf::spacer(above)};
    if (const auto symbol = encodeBarcode(BarcodeKind::Code128, number))
        parts.push_back(pdf::symbol(*symbol, width, height));
    parts.push_back(pdf::spacer(gap));
    parts.push_back(pdf::text(number, pdf::TextStyle{}.sized(textSize), pdf::HAlign::Center));
    parts.push_back(pdf::spacer(below));
    return pdf::column(std::move(parts));
}
