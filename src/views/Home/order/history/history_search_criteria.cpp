/*
 * Reads, writes, changes, compares and hashes the history's filter. fromJson() keeps the texts as
 * given, while toJson(), isEmpty(), equality and the hash each trim them, so filters that differ
 * only in outer spaces count as one.
 */
#include "views/Home/order/history/history_search_criteria.h"

#include "platform/json_read.h"

#include <QHash>

namespace {

std::optional<qint64> organizationFrom(const Json &object)
{
    const auto it = object.find("organizationId");
    if (it == object.end())
        return std::nullopt;
    return json::referenceId(*it);
}

} // namespace

HistorySearchCriteria HistorySearchCriteria::fromJson(const Json &object)
{
    if (!object.is_object())
        return {};
    Fields f;
    f.customerText = json::textOrEmpty(object, "customerText");
    f.documentText = json::textOrEmpty(object, "documentText");
    if (const auto it = object.find("docStatus"); it != object.end() && !it->is_null())
        f.docStatus = json::textOf(*it);
    if (const auto it = object.find("onlyMyMovements"); it != object.end())
        f.onlyMyMovements = it->is_boolean() && it->get<bool>();
    f.organizationId = organizationFrom(object);
    return HistorySearchCriteria(std::move(f));
}

Json HistorySearchCriteria::toJson() const
{
    Json out = Json::object();
    out["customerText"] = m.customerText.trimmed().toStdString();
    out["documentText"] = m.documentText.trimmed().toStdString();
    // An unset status is written as null, which fromJson() reads back as unset.
    out["docStatus"] = m.docStatus ? Json(m.docStatus->toStdString()) : Json();
    out["onlyMyMovements"] = m.onlyMyMovements;
    out["organizationId"] = m.organizationId ? Json(*m.organizationId) : Json();
    return out;
}

QString HistorySearchCriteria::jsonText() const { return QString::fromStdString(toJson().dump()); }

HistorySearchCriteria HistorySearchCriteria::copyWith(const Changes &c) const
{
    Fields f = m;
    if (c.customerText)
        f.customerText = *c.customerText;
    if (c.documentText)
        f.documentText = *c.documentText;
    if (c.docStatus)
        f.docStatus = c.docStatus;
    if (c.onlyMyMovements)
        f.onlyMyMovements = *c.onlyMyMovements;
    if (c.organizationId)
        f.organizationId = c.organizationId;
    // The clear flags exist because an unset member means "keep". They are applied last, so a
    // change that holds both a status and clearDocStatus ends with no status.
    if (c.clearDocStatus)
        f.docStatus.reset();
    if (c.clearOrganization)
        f.organizationId.reset();
    return HistorySearchCriteria(std::move(f));
}

bool HistorySearchCriteria::isEmpty() const
{
    // A status that holds an empty text still counts as set here.
    return m.customerText.trimmed().isEmpty() && m.documentText.trimmed().isEmpty() && !m.docStatus
        && !m.onlyMyMovements && !m.organizationId;
}

bool HistorySearchCriteria::operator==(const HistorySearchCriteria &o) const
{
    return m.customerText.trimmed() == o.m.customerText.trimmed()
        && m.documentText.trimmed() == o.m.documentText.trimmed() && m.docStatus == o.m.docStatus
        && m.onlyMyMovements == o.m.onlyMyMovements && m.organizationId == o.m.organizationId;
}

size_t qHash(const HistorySearchCriteria &c, size_t seed)
{
    // Trimmed as in operator==, because equal filters must hash alike. has_value() goes in beside
    // each value so that an unset organisation and id 0 feed different input.
    return qHashMulti(seed, c.customerText().trimmed(), c.documentText().trimmed(), c.docStatus().has_value(),
                      c.docStatus().value_or(QString()), c.onlyMyMovements(), c.organizationId().has_value(),
                      c.organizationId().value_or(0));
}

QString escapeODataText(const QString &text)
{
    QString out = text.trimmed();
    // One character replaces one character: " O'Neil (2) " becomes "O_Neil _2_".
    for (QChar &ch : out)
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('(') || ch == QLatin1Char(')'))
            ch = QLatin1Char('_');
    return out;
}
