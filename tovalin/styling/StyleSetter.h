#pragma once

#include "tovalin/properties/IValueExpression.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/InlineVector.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <variant>

namespace Tovalin {

class PropertyObject;

// What a setter's value is; the numbers are the variant's alternatives.
enum class StyleSetterKind : std::uint8_t {
    Constant = 0,
    Expression = 1,
    ResourceReference = 2,
};

// Gives one property one value in a style rule or a control theme: a constant,
// an expression made afresh for each styled object, or a theme resource.
class StyleSetter {
public:
    using ExpressionFactory = std::function<std::shared_ptr<IValueExpression>(const PropertyObject&)>;

    // The value must be of the property's value type; the argument is emptied
    // whether or not it is accepted.
    static StyleSetter FromValue(const PropertyBase& property, ValueBox&& value, ValueKind kind);
    static StyleSetter FromResource(const PropertyBase& property, const StyleResourceReference& reference);
    static StyleSetter FromExpression(const PropertyBase& property, ExpressionFactory factory, ValueKind kind);

    const PropertyBase& GetProperty() const noexcept { return *m_property; }
    StyleSetterKind GetKind() const noexcept { return static_cast<StyleSetterKind>(m_value.index()); }
    // The kind of value the style engine records for what this setter produces.
    ValueKind GetOrigin() const noexcept { return m_origin; }
    // Whether the value is made per styled object rather than shared.
    bool IsPerObject() const noexcept { return GetKind() != StyleSetterKind::Constant; }

    // Null unless the setter refers to a resource.
    const StyleResourceReference* GetResourceReference() const noexcept;
    // An empty box, never a dangling one, unless the setter holds a constant.
    const ValueBox& GetConstantValue() const noexcept;
    // A fresh expression for the object; null for a constant setter.
    std::shared_ptr<IValueExpression> CreateExpression(const PropertyObject& object) const;

private:
    using Value = std::variant<ValueBox, ExpressionFactory, StyleResourceReference>;

    StyleSetter(const PropertyBase& property, Value value, ValueKind origin) noexcept
        : m_property(&property)
        , m_value(std::move(value))
        , m_origin(origin)
    {
    }

    const PropertyBase* m_property;
    Value m_value;
    ValueKind m_origin;
};

// At most one setter per property, in the order the properties were first
// added: a later setter for a property replaces the earlier one in place.
class SetterList {
public:
    void AddOrReplace(StyleSetter setter);

    // Refers to the theme resource named by the reference, expected to hold a T.
    template <class T>
    SetterList& AddResourceSetter(const PropertyBase& property, const NamedResourceReference& reference)
    {
        AddOrReplace(StyleSetter::FromResource(property, StyleResourceReference::FromNamedReference<T>(reference)));
        return *this;
    }

    std::size_t size() const noexcept { return m_setters.size(); }
    bool empty() const noexcept { return m_setters.empty(); }
    const StyleSetter* data() const noexcept { return m_setters.data(); }
    const StyleSetter* begin() const noexcept { return m_setters.begin(); }
    const StyleSetter* end() const noexcept { return m_setters.end(); }
    const StyleSetter& operator[](std::size_t index) const { return m_setters[index]; }

private:
    Internal::InlineVector<StyleSetter, 0> m_setters;
};

} // namespace Tovalin
