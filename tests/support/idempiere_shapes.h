#pragma once
// The shapes in which the iDempiere REST server answers, for test routes.
#include "fake_server.h"
#include "platform/json.h"

#include <QList>
#include <QString>

namespace shapes {

// A model read: {"page-count", "records-size", "skip-records", "row-count", "records", "array-count"}.
// rowCount < 0 means "as many as given".
Json page(const QList<Json> &records, qint64 rowCount = -1, qint64 skip = 0, qint64 pageSize = 100);

// A record: "id", "uid", the columns (nulls left out), then "model-name".
Json record(qint64 id, const QString &uid, const Json &columns, const QString &modelName);

// A foreign key {"propertyLabel", "id", "identifier", "model-name"}.
Json ref(const QString &label, qint64 id, const QString &identifier, const QString &modelName);
// A list value: the code as "id", "model-name" "ad_ref_list".
Json listRef(const QString &label, const QString &code, const QString &identifier);

// {"title", "status", "detail"} (detail left out when empty).
Json errorObject(int status, const QString &title, const QString &detail = {});

FakeResponse pageResponse(const QList<Json> &records, qint64 rowCount = -1);

} // namespace shapes
