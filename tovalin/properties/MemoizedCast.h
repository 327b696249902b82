#pragma once

#include "tovalin/properties/RuntimeTypeMemo.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace Tovalin::Detail {

// A downcast whose answer is remembered per runtime type: the distance from
// the given subobject to the wanted one, or that there is none. Hot paths
// that ask whether a tree object is a visual or a control then compare type
// pointers instead of walking the class hierarchy. Only for a path from
// From to To without virtual inheritance, where that distance is fixed for
// each runtime type, even while an object of it is being built.
template <class To, class From>
To* MemoizedCast(From* object) noexcept
{
    static_assert(std::is_polymorphic_v<From> && std::is_class_v<To>);
    using Target = std::remove_const_t<To>;
    using Source = std::remove_const_t<From>;
    if (object == nullptr)
        return nullptr;
    // An offset no object has: the runtime type does not derive from To.
    constexpr std::ptrdiff_t kNotDerived = PTRDIFF_MIN;
    static const RuntimeTypeMemo<std::ptrdiff_t> memo;
    const std::type_info& type = typeid(*object);
    const std::ptrdiff_t* offset = memo.Find(type);
    if (offset == nullptr) {
        auto* source = const_cast<Source*>(object);
        auto* target = dynamic_cast<Target*>(source);
        offset = &memo.Add(type,
            target == nullptr
                ? kNotDerived
                : reinterpret_cast<const char*>(target) - reinterpret_cast<const char*>(source));
    }
    if (*offset == kNotDerived)
        return nullptr;
    return reinterpret_cast<To*>(reinterpret_cast<std::conditional_t<std::is_const_v<From>, const char*, char*>>(object) + *offset);
}

} // namespace Tovalin::Detail
