/*
 * Maps adapters to the type ids stored in files and picks one for reading or writing. Reading goes
 * by stored id through the hash; writing scans the adapters in registration order by value type.
 * Registration order therefore decides precedence when several adapters fit a value.
 */
#include "record_store/registry/type_registry_impl.h"

#include "record_store/binary/format.h"
#include "record_store/util/dorvek_error.h"
#include "record_store/util/logger.h"

namespace record_store {

int TypeRegistryImpl::calculateTypeId(int id, bool internal)
{
    // Internal and public ids share one stored range without colliding at the low end: internal 0
    // to 31 stay, public 0 to 223 become 32 to 255, and internal 32 becomes 256. Only public ids
    // are range checked.
    if (internal)
        return id < 32 ? id : id + 224;
    if (id < 0 || id > format::kMaxPublicTypeId)
        throw DorvekError("TypeId " + QString::number(id)
                          + " not allowed. Type ids must be in the range 0 <= typeId <= "
                          + QString::number(format::kMaxPublicTypeId) + ".");
    return id < 224 ? id + 32 : id + format::kReservedTypeIds;
}

bool TypeRegistryImpl::isAdapterRegistered(int publicId) const
{
    return m_byId.contains(calculateTypeId(publicId, false));
}

void TypeRegistryImpl::registerAdapter(std::shared_ptr<const TypeAdapter> adapter, bool internal)
{
    if (adapter->valueType() == anyValueType())
        Logger::warning(
            "Registering a type adapter for the catch-all type must be avoided, otherwise all the write "
            "requests to Dorvek will be handled by that adapter. Register each adapter for its own concrete type.");
    const int storedId = calculateTypeId(adapter->typeId(), internal);
    if (!internal) {
        if (m_byId.contains(storedId))
            throw DorvekError("There is already a TypeAdapter for typeId " + QString::number(adapter->typeId()) + ".");
        // A second adapter for the same type is only warned about. It is still registered and
        // found by its id when reading, but the earlier one writes the values.
        if (const ResolvedAdapter *existing = findAdapterForType(adapter->valueType());
            existing && existing->adapter->typeId() != adapter->typeId()) {
            const QString n = adapter->name() + " (typeId " + QString::number(adapter->typeId()) + ")";
            const QString e
                = existing->adapter->name() + " (typeId " + QString::number(existing->adapter->typeId()) + ")";
            Logger::warning("WARNING: You are trying to register " + n + " for type " + adapter->typeName()
                            + " but there is already a TypeAdapter for this type: " + e + ". Note that " + n
                            + " will have no effect as " + e + " takes precedence.");
        }
    }
    // Moves the adapter away, so the checks and messages that use it must come before.
    ResolvedAdapter resolved{std::move(adapter), storedId};
    if (auto it = m_byId.constFind(storedId); it != m_byId.constEnd()) {
        // Only an internal registration gets here, since a public duplicate has thrown. Replacing
        // in place keeps the slot's precedence.
        m_adapters[*it] = std::move(resolved);
    } else {
        m_byId.insert(storedId, m_adapters.size());
        m_adapters.push_back(std::move(resolved));
    }
}

const ResolvedAdapter *TypeRegistryImpl::findAdapterForTypeId(int storedId) const
{
    auto it = m_byId.constFind(storedId);
    // The pointer leads into m_adapters, so a later registration may invalidate it.
    return it == m_byId.constEnd() ? nullptr : &m_adapters[*it];
}

const ResolvedAdapter *TypeRegistryImpl::findAdapterForValue(const StoredValue &value) const
{
    if (value.kind() != StoredValue::Kind::Custom)
        return nullptr;
    const CustomValue &custom = *value.toCustom();
    const std::type_index exact = custom.type();
    const ResolvedAdapter *derived = nullptr;
    // An exact type match wins wherever it stands; otherwise the first registered adapter whose
    // type the value derives from is used.
    for (const auto &r : m_adapters) {
        const std::type_index t = r.adapter->valueType();
        if (t == exact)
            return &r;
        if (!derived && custom.isA(t))
            derived = &r;
    }
    return derived;
}

const ResolvedAdapter *TypeRegistryImpl::findAdapterForType(std::type_index type) const
{
    for (const auto &r : m_adapters)
        if (r.adapter->valueType() == type)
            return &r;
    return nullptr;
}

} // namespace record_store
