#pragma once

#include "tovalin/runtime/InlineVector.h"

#include <memory>

namespace Tovalin {

class LogicalObject;

// An element of a route, held weakly: users test the lifetime before use.
struct WeakElementEntry {
    LogicalObject* element = nullptr;
    std::weak_ptr<void> lifetime;
};

struct WeakElementRef {
    // The weak part of an entry: expires when the element is destroyed.
    static std::weak_ptr<void> Make(LogicalObject* element);
};

using InteractiveRoute = Internal::InlineVector<WeakElementEntry, 8>;

// The next element of the route: a boundary's live host (or nothing when the
// host died), else a visual's visual parent. Logical parents play no part.
LogicalObject* GetInteractiveParent(const LogicalObject* element);

// The element itself, then each interactive parent. The reference stays valid
// until the next call on this thread; the route is computed once per element
// and tree version.
const InteractiveRoute& GetInteractiveRoute(LogicalObject* element);
void CopyInteractiveRoute(LogicalObject* element, InteractiveRoute& destination);

// Walks interactive parents one by one, never yielding the start itself:
// Current() is the start's parent, each Next() moves one step further.
class InteractiveRouteIterator {
public:
    explicit InteractiveRouteIterator(const LogicalObject* element);

    LogicalObject* Current() const noexcept { return m_current; }
    // Null at the end, and on every call after it.
    LogicalObject* Next();

private:
    LogicalObject* m_current = nullptr;
    LogicalObject* m_fast = nullptr;
};

// The nearest interactive parent, grandparent and so on of type T, never the
// start itself; null when there is none.
template <class T>
T* FindInteractiveAncestor(const LogicalObject& element)
{
    InteractiveRouteIterator route(&element);
    for (LogicalObject* current = route.Current(); current != nullptr; current = route.Next()) {
        if (auto* found = dynamic_cast<T*>(current))
            return found;
    }
    return nullptr;
}

} // namespace Tovalin
