#pragma once
// Values that the codec does not encode itself travel as CustomValue and are
// written and read by a registered type adapter. Each value type names its
// own type and the types it derives from, so the registry can prefer an exact
// match and fall back to a base type.
#include <QString>
#include <typeindex>

namespace record_store {

class CustomValue
{
public:
    virtual ~CustomValue() = default;
    virtual std::type_index type() const = 0;
    // Whether this value is of type t, exactly or through derivation.
    virtual bool isA(std::type_index t) const { return t == type() || t == std::type_index(typeid(CustomValue)); }
    virtual QString typeName() const = 0;
    virtual bool equals(const CustomValue &other) const = 0;
    virtual QString toString() const = 0;
};

// The catch-all type: an adapter registered for it would take every value.
inline std::type_index anyValueType() { return typeid(CustomValue); }

} // namespace record_store
