/*
 * Builds the server's JSON answers as plain values, keeping no state between calls. Route handlers
 * combine them: references go into a record's columns, records into a page, and pageResponse wraps
 * a first page as an HTTP answer.
 */
#include "idempiere_shapes.h"

namespace shapes {

Json page(const QList<Json> &records, qint64 rowCount, qint64 skip, qint64 pageSize)
{
    // Without a count, the skipped rows are added: 5 records after a skip of 100 make 105.
    const qint64 total = rowCount < 0 ? records.size() + skip : rowCount;
    Json list = Json::array();
    for (const Json &r : records)
        list.push_back(r);
    // Rounds up: 101 rows at 100 a page give 200 / 100 = 2. A page size of 0 gives 1 page instead
    // of a division by zero.
    const qint64 pages = pageSize > 0 ? (total + pageSize - 1) / pageSize : 1;
    return Json{{"page-count", pages}, {"records-size", pageSize}, {"skip-records", skip},
                {"row-count", total},  {"records", list},          {"array-count", 0}};
}

Json record(qint64 id, const QString &uid, const Json &columns, const QString &modelName)
{
    Json out{{"id", id}, {"uid", uid.toStdString()}};
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        if (!it.value().is_null())
            out[it.key()] = it.value();
    }
    // Set after the loop, so it wins over a column of the same name, while a column "id" or "uid"
    // replaces the argument.
    out["model-name"] = modelName.toStdString();
    return out;
}

Json ref(const QString &label, qint64 id, const QString &identifier, const QString &modelName)
{
    return Json{{"propertyLabel", label.toStdString()},
                {"id", id},
                {"identifier", identifier.toStdString()},
                {"model-name", modelName.toStdString()}};
}

Json listRef(const QString &label, const QString &code, const QString &identifier)
{
    // The id is text here, where ref() gives a number.
    return Json{{"propertyLabel", label.toStdString()},
                {"id", code.toStdString()},
                {"identifier", identifier.toStdString()},
                {"model-name", "ad_ref_list"}};
}

Json errorObject(int status, const QString &title, const QString &detail)
{
    Json out{{"title", title.toStdString()}, {"status", status}};
    if (!detail.isEmpty())
        out["detail"] = detail.toStdString();
    return out;
}

FakeResponse pageResponse(const QList<Json> &records, qint64 rowCount)
{
    return FakeResponse::json(page(records, rowCount));
}

} // namespace shapes
