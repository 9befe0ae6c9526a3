#pragma once
#include "record_store/registry/type_adapter.h"

#include <optional>

namespace record_store {

class ReferenceResolver;

class TypeRegistry
{
public:
    virtual ~TypeRegistry() = default;
    virtual const ResolvedAdapter *findAdapterForTypeId(int storedId) const = 0;
    virtual const ResolvedAdapter *findAdapterForValue(const StoredValue &value) const = 0;
    // Where reference lists read from a file look up their box (may be null).
    virtual ReferenceResolver *referenceResolver() const = 0;
};

} // namespace record_store
