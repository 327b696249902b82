#pragma once

#include "tovalin/runtime/StringInterner.h"
#include "tovalin/tree/NameScope.h"

#include <functional>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace Tovalin {

class LogicalObject;

// A named part a templated control expects in its template: the interned
// name, whether it must be there and the class it must have.
struct TemplatePartKey {
    using TypeTest = bool (*)(const LogicalObject& element);

    StringInternerId name = 0;
    bool required = false;
    const std::type_info* partType = nullptr;
    TypeTest typeTest = nullptr;

    // Keys are static: interning happens once, where the key is first used.
    template <class T>
    static TemplatePartKey Make(std::string_view name, bool required)
    {
        return TemplatePartKey { StringInterner::Intern(name), required, &typeid(T),
            [](const LogicalObject& element) { return dynamic_cast<const T*>(&element) != nullptr; } };
    }

    // The key as a control reports it when it applies its own rule to the
    // part: the template machinery then accepts any element under the name,
    // or none, and the control fails a required part with its own message
    // and takes one of another type as absent.
    TemplatePartKey CheckedByControl() const noexcept
    {
        return TemplatePartKey { name, false, partType, [](const LogicalObject&) { return true; } };
    }

    // The element registered under the key's name when it is a T, else empty.
    template <class T>
    static std::shared_ptr<T> Find(const TemplatePartKey& key, const NameScope& scope)
    {
        return std::dynamic_pointer_cast<T>(scope.Find(key.name));
    }
};

// A non-owning callable reference that receives each declared part key:
// a plain function, or a function with a context pointer.
class TemplatePartVisitor {
public:
    using Function = void (*)(const TemplatePartKey& key);
    using ContextFunction = void (*)(void* context, const TemplatePartKey& key);

    TemplatePartVisitor() noexcept = default;
    explicit TemplatePartVisitor(Function function) noexcept : m_function(function) {}
    TemplatePartVisitor(void* context, ContextFunction function) noexcept
        : m_context(context)
        , m_contextFunction(function)
    {
    }

    // Wraps a callable that outlives the visitor.
    template <class F>
    static TemplatePartVisitor For(F& callable) noexcept
    {
        return TemplatePartVisitor(&callable, [](void* context, const TemplatePartKey& key) { (*static_cast<F*>(context))(key); });
    }

    void operator()(const TemplatePartKey& key) const
    {
        if (m_function != nullptr)
            return m_function(key);
        if (m_contextFunction != nullptr)
            return m_contextFunction(m_context, key);
        throw std::bad_function_call();
    }

private:
    Function m_function = nullptr;
    void* m_context = nullptr;
    ContextFunction m_contextFunction = nullptr;
};

} // namespace Tovalin
