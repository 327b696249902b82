/*
 * Stores routed-event descriptors under one mutex and hands out raw pointers to them. The map's
 * shared pointers keep the descriptors alive, so those pointers need no owner of their own.
 */
#include "tovalin/tree/RoutedEventRegistry.h"

#include "tovalin/tree/RoutedEvent.h"

#include <functional>
#include <stdexcept>

namespace Tovalin {

std::size_t RoutedEventRegistry::KeyHash::operator()(const Key& key) const noexcept
{
    const std::size_t owner = std::hash<std::type_index>()(key.owner);
    return owner ^ (std::hash<std::string>()(key.name) + 0x9e3779b97f4a7c15ULL + (owner << 6) + (owner >> 2));
}

RoutedEventRegistry& RoutedEventRegistry::Instance()
{
    // Never freed: descriptors stay valid until the process ends.
    static RoutedEventRegistry* const registry = new RoutedEventRegistry();
    return *registry;
}

RoutedEventBase* RoutedEventRegistry::Register(std::shared_ptr<RoutedEventBase> descriptor)
{
    if (descriptor == nullptr)
        throw std::invalid_argument("RoutedEvent registry cannot register a null descriptor.");
    std::lock_guard lock(m_mutex);
    Key key { std::type_index(descriptor->GetOwnerType()), descriptor->GetName() };
    if (m_events.contains(key))
        throw std::logic_error("A RoutedEvent with the same owner and name is already registered: " + descriptor->GetName());
    // Taken before the move below, which leaves descriptor empty.
    RoutedEventBase* stored = descriptor.get();
    m_events.emplace(std::move(key), std::move(descriptor));
    // The id is drawn only once the entry is in the map, so a rejected duplicate uses up no number
    // and leaves no gap.
    stored->m_id = m_nextId.fetch_add(1);
    return stored;
}

} // namespace Tovalin
