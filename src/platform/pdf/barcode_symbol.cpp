/*
 * Encodes text through zint, copies the resulting rectangles into a QPainterPath and paints that
 * path scaled to a target. Failures while encoding leave through one lambda that logs the reason
 * and fills the caller's error text. The finished symbol holds only Qt data, so painting needs
 * nothing from zint.
 */
#include "platform/pdf/barcode_symbol.h"

#include "shared/current_log_message.h"

#include <QPainter>
#include <memory>
#include <zint.h>

std::optional<BarcodeSymbol> encodeBarcode(BarcodeKind kind, const QString &data, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<BarcodeSymbol> {
        CurrentLogMessage::add(QStringLiteral("Barcode not made: ") + why, QStringLiteral("barcode"),
                               QStringLiteral("WARNING"));
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QByteArray bytes = data.toUtf8();
    if (bytes.isEmpty())
        return fail(QStringLiteral("no data"));
    // The deleter frees the symbol on every return path. Its vector output goes with it, which is
    // why the rectangles are copied into the path below.
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol)
        return fail(QStringLiteral("out of memory"));
    symbol->symbology = kind == BarcodeKind::Code128 ? BARCODE_CODE128 : BARCODE_QRCODE;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    if (kind == BarcodeKind::QrCode)
        symbol->option_1 = 2; // error correction M
    const int encoded
        = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    // Codes below ZINT_ERROR are warnings that still leave a usable symbol, so they pass.
    if (encoded >= ZINT_ERROR)
        return fail(QString::fromUtf8(symbol->errtxt));
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector)
        return fail(QString::fromUtf8(symbol->errtxt));

    BarcodeSymbol out;
    out.size = QSizeF(symbol->vector->width, symbol->vector->height);
    // With the default odd-even rule, an area covered by two rectangles would come out as a hole.
    out.path.setFillRule(Qt::WindingFill);
    for (auto *rect = symbol->vector->rectangles; rect; rect = rect->next)
        if (rect->colour == -1)
            out.path.addRect(QRectF(rect->x, rect->y, rect->width, rect->height));
    if (out.path.isEmpty() || out.size.isEmpty())
        return fail(QStringLiteral("empty symbol"));
    return out;
}

void BarcodeSymbol::paint(QPainter &painter, const QRectF &target, const QColor &color) const
{
    // Also keeps the scale factors below from dividing by zero.
    if (size.isEmpty() || target.isEmpty())
        return;
    QRectF area = target;
    // A 50 x 50 symbol in a 200 x 100 target gets side 100, starts 50 in from the left and scales
    // by 2 both ways. Any other shape is stretched on each axis separately.
    const bool square = qFuzzyCompare(size.width(), size.height());
    if (square) {
        const double side = std::min(target.width(), target.height());
        area = QRectF(target.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    }
    painter.save();
    // Translating before scaling keeps the offset in target units; the other way round it would be
    // multiplied by the scale.
    painter.translate(area.topLeft());
    painter.scale(area.width() / size.width(), area.height() / size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}
