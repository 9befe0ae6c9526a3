#pragma once
// Barcodes as vector shapes: zint encodes, its vector output becomes one
// QPainterPath of filled rectangles. The printed documents and the screens
// (QR dialog, order detail) paint the same path, so what a cashier sees on
// screen is what the printer prints.
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <optional>

enum class BarcodeKind {
    Code128,
    QrCode, // error correction level M
};

struct BarcodeSymbol
{
    QPainterPath path; // the dark modules, in zint's units from (0, 0)
    QSizeF size; // the symbol's extent in the same units

    // Paints the symbol scaled to fill `target` (a QR code keeps its square
    // shape and is centred), in `color`.
    void paint(class QPainter &painter, const QRectF &target, const QColor &color) const;
};

// Encodes `data` (UTF-8 text, zint's Unicode mode), without its human-readable
// text. None when zint refuses the data; the reason is logged under the tag
// "barcode" and given in `error` when asked.
std::optional<BarcodeSymbol> encodeBarcode(BarcodeKind kind, const QString &data, QString *error = nullptr);
