#pragma once
// How a reference list finds its elements: the store front looks the box up
// among its open boxes and gives the values stored under the keys.
#include "record_store/binary/key.h"

#include <vector>

namespace record_store {

class StoredValue;

class ReferenceResolver
{
public:
    virtual ~ReferenceResolver() = default;
    virtual std::vector<StoredValue> resolveReferences(const QString &boxName, const std::vector<Key> &keys) = 0;
};

} // namespace record_store
