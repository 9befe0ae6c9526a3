/*
 * Turns logo bytes and record values into the images, blocks and texts that printed documents are
 * built from. Values of the wrong shape, and a tax logo that does not load, stop the document with
 * DocumentRecordError. An undecodable organisation logo, a refused QR text or a missing date only
 * gives a reduced result, so printing goes on.
 */
#include "views/Home/order/tickets/print_layout_parts.h"

#include "API/pos.h"
#include "API/printer_logo.h"
#include "platform/pdf/barcode_symbol.h"
#include "platform/server_clock.h"
#include "shared/current_log_message.h"
#include "shared/format/money_text.h"
#include "views/Home/order/tickets/my_order_print_generator.h"

#include <QLocale>
#include <cmath>

namespace printparts {

QImage logo(const std::optional<QByteArray> &bytes)
{
    if (!bytes || bytes->isEmpty())
        return {};
    // Bytes equal to POS::printerLogo take the image from printerLogoImage(); others are decoded
    // here on each call.
    QImage image = bytes == POS::printerLogo ? printerLogoImage() : QImage::fromData(*bytes);
    if (image.isNull())
        CurrentLogMessage::add(QStringLiteral("The organisation's logo does not decode; printed without it"),
                               QStringLiteral("print"), QStringLiteral("WARNING"));
    return image;
}

QImage taxAuthorityLogo()
{
    // An asset: decoded once for the run.
    static const QImage image(QStringLiteral(":/assets/img/dgi.png"));
    // A failed load stays in the static as well, so later calls throw again.
    if (image.isNull())
        throw DocumentRecordError("the asset assets/img/dgi.png cannot be loaded");
    return image;
}

const Json &mapOrNull(const Json &object, const char *key)
{
    const Json &value = member(object, key);
    if (!value.is_null() && !value.is_object())
        throw DocumentRecordError(std::string(key) + " is not a map");
    return value;
}

const Json &listOrEmpty(const Json &object, const char *key)
{
    // Static because a reference to it is returned and must outlive the call.
    static const Json empty = Json::array();
    const Json &value = member(object, key);
    if (value.is_null())
        return empty;
    if (!value.is_array())
        throw DocumentRecordError(std::string(key) + " is not a list");
    return value;
}

void requireMap(const Json &record, const char *what)
{
    if (!record.is_object())
        throw DocumentRecordError(std::string(what) + " is not a map");
}

pdf::BlockPtr qrBlock(const QString &text, double side, pdf::HAlign align)
{
    if (const auto symbol = encodeBarcode(BarcodeKind::QrCode, text))
        return pdf::symbol(*symbol, side, side, align);
    return pdf::spacer(0);
}

QString quantityText(double quantity)
{
    // Infinity equals its own truncation, so without the finite check it would pass for a whole
    // number.
    return fixedDecimals(quantity, std::isfinite(quantity) && quantity == std::trunc(quantity) ? 0 : 2);
}

QString orderTimeText(const Json &order)
{
    const QString created = printText(member(order, "Created")).trimmed();
    const QDateTime at = ServerClock::read(created, ServerClock::convention());
    // The C locale keeps AM and PM the same on every machine: 14:05 local time prints as "02:05
    // PM".
    if (at.isValid())
        return QLocale::c().toString(at.toLocalTime(), QStringLiteral("dd/MM/yyyy hh:mm AP"));
    const QString ordered = printText(member(order, "DateOrdered")).trimmed();
    if (ordered.isEmpty())
        return QStringLiteral("---");
    // The first ten characters drop a time part: "2024-03-05T00:00:00Z" prints as "05/03/2024".
    // Text that is no date is printed as it stands.
    const QDate date = QDate::fromString(ordered.left(10), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : ordered;
}

} // namespace printparts
