#pragma once
// A stored list that names another box and lists keys in it; its elements are
// the values that box holds under those keys, looked up at first use.
#include "record_store/binary/key.h"
#include "record_store/binary/stored_value.h"
#include "record_store/util/delegating_list_view_mixin.h"

#include <optional>
#include <vector>

namespace record_store {

class ReferenceResolver;

class DorvekListImpl : public DelegatingListViewMixin<DorvekListImpl, StoredValue>
{
public:
    DorvekListImpl(QString boxName, std::vector<Key> keys, ReferenceResolver *resolver)
        : m_boxName(std::move(boxName))
        , m_keys(std::move(keys))
        , m_resolver(resolver)
    {}

    const QString &boxName() const { return m_boxName; }
    const std::vector<Key> &keys() const { return m_keys; }

    // The resolved elements; resolved once, at the first use. Throws when the
    // box is not open (and tries again at the next use).
    const std::vector<StoredValue> &delegate() const;

    // Changing operations: no element kind exists here, so only the no-ops succeed.
    void addAll(const std::vector<StoredValue> &values);
    void setLength(qsizetype length);

private:
    QString m_boxName;
    std::vector<Key> m_keys;
    ReferenceResolver *m_resolver;
    mutable std::optional<std::vector<StoredValue>> m_resolved;
};

} // namespace record_store
