#pragma once

#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/PropertyObject.h"
#include "tests/support/ExceptionMessage.h"

#include <atomic>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

namespace DescriptorTesting {

using DependencyList = Tovalin::PropertyBase::DependencyList;

inline DependencyList Dependencies(std::initializer_list<const Tovalin::PropertyBase*> sources)
{
    DependencyList list;
    for (const Tovalin::PropertyBase* source : sources)
        list.push_back(source);
    return list;
}

// Registrations are process-wide and permanent, so tests that register
// properties of their own number them to stay repeatable.
inline std::string UniqueName(const char* stem)
{
    static std::atomic<int> counter { 0 };
    return std::string(stem) + std::to_string(counter.fetch_add(1));
}

// The message of the exception the action throws.
// A small class tree: a property's own class, classes derived from it, and
// one unrelated class.
class Widget : public Tovalin::PropertyObject {};
class Panel : public Widget {};
class Grid : public Panel {};
class UniformGrid : public Grid {};
class Gadget : public Tovalin::PropertyObject {};

using Tovalin::Testing::ExceptionMessageOf;

} // namespace DescriptorTesting
