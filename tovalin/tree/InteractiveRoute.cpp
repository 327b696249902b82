/*
 * Finds the chain of interactive parents above an element, either as a whole route cached per
 * thread or step by step through the iterator. Both follow GetInteractiveParent and run a second
 * pointer at double speed, so a parent cycle ends in std::logic_error instead of an endless loop.
 * The cache holds the route of one element, and a call for another overwrites it;
 * CopyInteractiveRoute gives a route that outlasts this.
 */
#include "tovalin/tree/InteractiveRoute.h"

#include "tovalin/tree/EventHandlerRegistration.h"
#include "tovalin/tree/TreeVersion.h"
#include "tovalin/tree/Visual.h"

#include <cstdint>
#include <stdexcept>

namespace Tovalin {

namespace {

struct InteractiveRouteCache {
    LogicalObject* element = nullptr;
    std::uint64_t treeVersion = 0;
    bool valid = false;
    InteractiveRoute route;
};

InteractiveRouteCache& ThreadRouteCache()
{
    thread_local InteractiveRouteCache cache;
    return cache;
}

[[noreturn]] void ThrowParentCycle()
{
    throw std::logic_error("The interactive route contains a parent cycle.");
}

LogicalObject* ParentOrNull(const LogicalObject* element)
{
    return element != nullptr ? GetInteractiveParent(element) : nullptr;
}

// An address may be reused by a new element at the same tree version, and an
// element may die without a structural change; a route holding a dead entry
// is computed again rather than trusted.
bool IsCachedRouteCurrent(const InteractiveRouteCache& cache, const LogicalObject* element)
{
    if (!cache.valid || cache.element != element || cache.treeVersion != TreeVersion::Current())
        return false;
    for (const WeakElementEntry& entry : cache.route) {
        if (entry.lifetime.expired())
            return false;
    }
    return true;
}

void WalkRoute(LogicalObject* element, InteractiveRoute& route)
{
    LogicalObject* slow = element;
    LogicalObject* fast = element;
    while (slow != nullptr) {
        route.push_back(WeakElementEntry{slow, WeakElementRef::Make(slow)});
        slow = GetInteractiveParent(slow);
        // The fast pointer takes two steps for each step of the slow one, so inside a cycle they
        // meet. With A and B as each other's parent, slow is B and fast is A after one round;
        // after two both are A, and the walk throws. On a chain that ends, fast turns null first
        // and never matches.
        fast = ParentOrNull(ParentOrNull(fast));
        if (slow != nullptr && slow == fast)
            ThrowParentCycle();
    }
}

} // namespace

std::weak_ptr<void> WeakElementRef::Make(LogicalObject* element)
{
    if (element == nullptr)
        return {};
    return element->GetWeakLifetime();
}

LogicalObject* GetInteractiveParent(const LogicalObject* element)
{
    const LogicalObject::EventState* state = element->GetEventState();
    // A boundary never falls back to its visual parent: with the host dead, the route ends here.
    if (state != nullptr && state->routeBoundary)
        return state->hostLifetime.expired() ? nullptr : state->host;
    if (const auto* visual = dynamic_cast<const Visual*>(element))
        return visual->GetVisualParent();
    return nullptr;
}

const InteractiveRoute& GetInteractiveRoute(LogicalObject* element)
{
    InteractiveRouteCache& cache = ThreadRouteCache();
    if (IsCachedRouteCurrent(cache, element))
        return cache.route;
    // Stays invalid during the walk, so that an exception leaves no partial route to be served
    // later.
    cache.valid = false;
    cache.route.erase(cache.route.begin(), cache.route.end());
    WalkRoute(element, cache.route);
    cache.element = element;
    cache.treeVersion = TreeVersion::Current();
    cache.valid = true;
    return cache.route;
}

// Into the destination's own storage, so a reused destination allocates
// only when the route outgrows it.
void CopyInteractiveRoute(LogicalObject* element, InteractiveRoute& destination)
{
    const InteractiveRoute& route = GetInteractiveRoute(element);
    destination.erase(destination.begin(), destination.end());
    destination.reserve(route.size());
    for (const WeakElementEntry& entry : route)
        destination.push_back(entry);
}

// The slow pointer starts one step above the element and the fast one two, so an element that is
// its own parent is caught here.
InteractiveRouteIterator::InteractiveRouteIterator(const LogicalObject* element)
    : m_current(ParentOrNull(element)), m_fast(ParentOrNull(m_current))
{
    if (m_current != nullptr && m_current == m_fast)
        ThrowParentCycle();
}

LogicalObject* InteractiveRouteIterator::Next()
{
    if (m_current == nullptr)
        return nullptr;
    m_current = GetInteractiveParent(m_current);
    if (m_fast != nullptr)
        m_fast = ParentOrNull(GetInteractiveParent(m_fast));
    if (m_current != nullptr && m_current == m_fast)
        ThrowParentCycle();
    return m_current;
}

} // namespace Tovalin
