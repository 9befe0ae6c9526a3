#include "views/Home/bpartner/bpartner_list_state.h"

namespace {

// A text value that is present and not empty.
std::optional<QString> presentText(const Json &record, const char *key)
{
    if (!record.is_object() || !record.contains(key))
        return std::nullopt;
    const Json &v = record[key];
    QString text;
    if (v.is_string())
        text = QString::fromStdString(v.get<std::string>());
    else if (v.is_number_integer())
        text = QString::number(v.get<qint64>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

int BPartnerListState::pageCount() const
{
    if (rowCount <= 0)
        return 1;
    return (rowCount + kPageSize - 1) / kPageSize;
}

QString BPartnerListState::taxIdTag(const Json &record)
{
    return presentText(record, "TaxID").value_or(QStringLiteral("Sin ID"));
}

std::optional<QString> BPartnerListState::checkDigitText(const Json &record)
{
    if (auto dv = presentText(record, "dv"))
        return QStringLiteral("DV: ") + *dv;
    return std::nullopt;
}

std::optional<QString> BPartnerListState::taxTypeName(const Json &record)
{
    return presentText(record, "LCO_TaxIdTypeName");
}
