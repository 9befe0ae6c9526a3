/*
 * Picks the one name shown for an order line by trying the product, the charge and the description
 * in turn. Each candidate is trimmed and passed over when blank or the word null in any case, so a
 * useless value falls through to the next source.
 */
#include "views/Home/order/tickets/order_line_helper.h"

#include "platform/json_read.h"

namespace {

bool usable(const QString &trimmed)
{
    return !trimmed.isEmpty() && trimmed.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0;
}

std::optional<QString> referenceName(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    for (const char *key : {"identifier", "Name", "name"}) {
        auto it = value.find(key);
        if (it == value.end())
            continue;
        // A key that is present but unusable does not end the search: an "identifier" of "null"
        // still lets "Name" answer.
        const QString trimmed = json::textOrEmpty(*it).trimmed();
        if (usable(trimmed))
            return trimmed;
    }
    return std::nullopt;
}

} // namespace

QString orderLineDisplayName(const Json &line)
{
    if (const auto product = referenceName(json::member(line, "M_Product_ID"))) {
        const qsizetype underscore = product->indexOf(QLatin1Char('_'));
        // An underscore in last place has no name after it, so "1001_" is returned whole.
        if (underscore >= 0 && underscore < product->size() - 1)
            return product->mid(underscore + 1).trimmed();
        return *product;
    }
    if (const auto charge = referenceName(json::member(line, "C_Charge_ID")))
        return *charge;
    const QString description = json::textOrEmpty(json::member(line, "Description")).trimmed();
    if (usable(description))
        return description;
    return QStringLiteral("Cargo");
}
