#pragma once
// A handler for one value type that the codec does not encode itself.
#include "record_store/binary/binary_reader.h"
#include "record_store/binary/binary_writer.h"

#include <memory>
#include <typeindex>

namespace record_store {

class TypeAdapter
{
public:
    virtual ~TypeAdapter() = default;
    // Public id (0..65439), or an internal id for the store's own adapters.
    virtual int typeId() const = 0;
    // The value type this adapter writes (a CustomValue subclass).
    virtual std::type_index valueType() const = 0;
    // The name of the value type, and the adapter's own name (for warnings).
    virtual QString typeName() const = 0;
    virtual QString name() const = 0;
    // Reads exactly the payload that write produced.
    virtual StoredValue read(BinaryReader &reader) const = 0;
    virtual void write(BinaryWriter &writer, const StoredValue &value) const = 0;
};

struct ResolvedAdapter
{
    std::shared_ptr<const TypeAdapter> adapter;
    int typeId = 0; // the stored id, the one that goes into the file
};

} // namespace record_store
