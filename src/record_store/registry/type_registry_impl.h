/*
 * Keeps the adapters in one vector, whose order settles which of them writes a value, and finds
 * them for reading through a hash of indexes into it.
 */
#pragma once
// Adapters by stored type id, in registration order.
#include "record_store/registry/type_registry.h"

#include <QHash>
#include <vector>

namespace record_store {

class TypeRegistryImpl : public TypeRegistry
{
public:
    void registerAdapter(std::shared_ptr<const TypeAdapter> adapter, bool internal = false);
    const ResolvedAdapter *findAdapterForTypeId(int storedId) const override;
    const ResolvedAdapter *findAdapterForValue(const StoredValue &value) const override;
    const ResolvedAdapter *findAdapterForType(std::type_index type) const;
    static int calculateTypeId(int id, bool internal);
    bool isAdapterRegistered(int publicId) const;
    ReferenceResolver *referenceResolver() const override { return m_resolver; }

protected:
    void setReferenceResolver(ReferenceResolver *resolver) { m_resolver = resolver; }

private:
    std::vector<ResolvedAdapter> m_adapters;
    // Stored type id to index in m_adapters; entries are never removed, so the indexes stay valid.
    QHash<int, size_t> m_byId;
    // Not owned; null until a derived class sets it.
    ReferenceResolver *m_resolver = nullptr;
};

} // namespace record_store
