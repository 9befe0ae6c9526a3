#include "views/Home/order/tickets/order_line_helper.h"

namespace {

QString plain(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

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
        const QString trimmed = plain(*it).trimmed();
        if (usable(trimmed))
            return trimmed;
    }
    return std::nullopt;
}

const Json &field(const Json &line, const char *key)
{
    static const Json none;
    if (!line.is_object())
        return none;
    auto it = line.find(key);
    return it == line.end() ? none : *it;
}

} // namespace

QString orderLineDisplayName(const Json &line)
{
    if (const auto product = referenceName(field(line, "M_Product_ID"))) {
        const qsizetype underscore = product->indexOf(QLatin1Char('_'));
        if (underscore >= 0 && underscore < product->size() - 1)
            return product->mid(underscore + 1).trimmed();
        return *product;
    }
    if (const auto charge = referenceName(field(line, "C_Charge_ID")))
        return *charge;
    const QString description = plain(field(line, "Description")).trimmed();
    if (usable(description))
        return description;
    return QStringLiteral("Cargo");
}
