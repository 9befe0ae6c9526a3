/*
 * Looks up the listed keys once and caches the values, while refusing any change that would need a
 * new element.
 */
#include "record_store/object/dorvek_list_impl.h"

#include "record_store/object/reference_resolver.h"
#include "record_store/util/dorvek_error.h"

namespace record_store {

const std::vector<StoredValue> &DorvekListImpl::delegate() const
{
    if (m_resolved)
        return *m_resolved;
    // An empty list needs no lookup, so it works without a resolver.
    if (m_keys.empty()) {
        m_resolved.emplace();
        return *m_resolved;
    }
    if (!m_resolver)
        throw DorvekError("To use this list, you have to open the box \"" + m_boxName + "\" first.");
    m_resolved = m_resolver->resolveReferences(m_boxName, m_keys);
    return *m_resolved;
}

void DorvekListImpl::addAll(const std::vector<StoredValue> &values)
{
    if (!values.empty())
        throw TypeError("A reference list can only hold objects stored in a box.");
}

void DorvekListImpl::setLength(qsizetype length)
{
    // length() resolves the list first, so this can also throw for a box that is not open.
    if (length != this->length())
        throw TypeError("A reference list can only hold objects stored in a box.");
}

} // namespace record_store
