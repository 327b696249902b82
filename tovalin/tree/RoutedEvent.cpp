/*
 * Validates routed-event descriptors and keeps the class handlers of each as an immutable list
 * that is swapped whole. Registration and removal copy the current list under m_classHandlerLock,
 * change the copy and publish it with a release store. Readers take the list with an acquire load
 * and without that lock, so a list in hand stays as it was. Removal deactivates the registration
 * first, which holders of an older list can still see, and then drops it from the list.
 */
#include "tovalin/tree/RoutedEvent.h"

#include "tovalin/tree/LogicalObject.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

namespace {

bool IsValidStrategies(RoutingStrategies strategies) noexcept
{
    if (strategies == RoutingStrategies::None)
        return false;
    // Direct cannot be combined with the routed strategies: Tunnel | Bubble (6) passes, Direct |
    // Bubble (5) does not.
    const bool direct = SharesAnyBit(strategies, RoutingStrategies::Direct);
    const bool routed = SharesAnyBit(strategies, RoutingStrategies::Tunnel | RoutingStrategies::Bubble);
    return !(direct && routed);
}

} // namespace

RoutedEventBase::RoutedEventBase(std::string name, RoutingStrategies strategies, const std::type_info* ownerType,
    const std::type_info* argsType, OwnerCheck ownerCheck)
    : m_name(std::move(name))
    , m_strategies(strategies)
    , m_ownerType(ownerType)
    , m_argsType(argsType)
    , m_ownerCheck(ownerCheck)
{
    if (m_name.empty() || ownerType == nullptr || argsType == nullptr || ownerCheck == nullptr
        || !IsValidStrategies(strategies))
        throw std::invalid_argument("RoutedEvent requires a name, owner metadata, args metadata, and an owner check.");
}

RoutedEventBase::~RoutedEventBase() = default;

const std::type_info& RoutedEventBase::RuntimeTypeOf(const LogicalObject& element) noexcept
{
    return typeid(element);
}

std::shared_ptr<const RoutedEventBase::ClassHandlerList> RoutedEventBase::GetClassHandlers() const
{
    return m_classHandlers.load(std::memory_order_acquire);
}

ClassHandlerToken RoutedEventBase::RegisterClassHandler(const std::type_info& targetType, OwnerCheck targetCheck,
    ClassHandler callback, RoutingStrategies phases, bool handledToo, std::int32_t order)
{
    if (targetCheck == nullptr || !callback)
        throw std::invalid_argument("RoutedEvent class handler requires a target check and callback.");
    if (!SharesAnyBit(phases, m_strategies))
        throw std::invalid_argument("RoutedEvent class handler phases do not intersect the event routing strategies.");
    auto registration
        = ClassHandlerRegistration::Create(targetType, targetCheck, std::move(callback), phases, handledToo, order);

    std::lock_guard lock(m_classHandlerLock);
    // The id is set under the lock and before the list is published, so ids are unique within the
    // event and no reader of the list sees the initial 0.
    registration->m_id = m_nextClassHandlerId++;
    std::shared_ptr<const ClassHandlerList> current = m_classHandlers.load(std::memory_order_acquire);
    auto updated = current ? std::make_shared<ClassHandlerList>(*current) : std::make_shared<ClassHandlerList>();
    updated->push_back(registration);
    // Higher orders come first. The sort is stable and the newcomer was appended last, so equal
    // orders keep registration order: 0, 10, 0 becomes 10, first 0, second 0.
    std::stable_sort(updated->begin(), updated->end(),
        [](const auto& left, const auto& right) { return left->GetOrder() > right->GetOrder(); });
    m_classHandlers.store(std::move(updated), std::memory_order_release);

    ClassHandlerToken token;
    // Both functions hold a raw this, so the descriptor must outlive the token. The second also
    // holds the registration, so it can still wait after Unregister has taken the entry off the
    // list.
    token.Unregister = [this, id = registration->GetId()] { return UnregisterClassHandler(id); };
    token.UnregisterAndWait = [this, registration] { UnregisterClassHandlerAndWait(registration); };
    return token;
}

bool RoutedEventBase::UnregisterClassHandler(std::uint64_t id)
{
    std::shared_ptr<ClassHandlerRegistration> registration;
    {
        std::lock_guard lock(m_classHandlerLock);
        std::shared_ptr<const ClassHandlerList> current = m_classHandlers.load(std::memory_order_acquire);
        if (!current)
            return false;
        auto found = std::find_if(current->begin(), current->end(), [id](const auto& entry) { return entry->GetId() == id; });
        if (found == current->end())
            return false;
        registration = *found;
    }
    // Two callers may both have found the same id; the atomic exchange in Deactivate answers true
    // to just one of them.
    const bool wasActive = registration->Deactivate();
    RemoveFromClassHandlers(id);
    return wasActive;
}

void RoutedEventBase::UnregisterClassHandlerAndWait(const std::shared_ptr<ClassHandlerRegistration>& registration)
{
    registration->Deactivate();
    // An inactive entry would otherwise stay in the list, and be leased by
    // every later raise, for the rest of the process.
    RemoveFromClassHandlers(registration->GetId());
    // Waits only after deactivation, and with m_classHandlerLock free, so a handler that is still
    // running can register or remove class handlers without blocking on this thread.
    registration->WaitAndReleaseCallback();
}

void RoutedEventBase::RemoveFromClassHandlers(std::uint64_t id)
{
    std::lock_guard lock(m_classHandlerLock);
    std::shared_ptr<const ClassHandlerList> current = m_classHandlers.load(std::memory_order_acquire);
    if (!current)
        return;
    // Builds a new list because readers may hold the current one. An id that is already gone just
    // yields an equal copy, so removing twice does no harm.
    auto updated = std::make_shared<ClassHandlerList>();
    updated->reserve(current->size());
    std::copy_if(current->begin(), current->end(), std::back_inserter(*updated),
        [id](const auto& entry) { return entry->GetId() != id; });
    m_classHandlers.store(std::move(updated), std::memory_order_release);
}

bool RoutedEventBase::HasClassHandlerFor(const LogicalObject* element) const
{
    std::shared_ptr<const ClassHandlerList> handlers = GetClassHandlers();
    if (!handlers)
        return false;
    return std::any_of(handlers->begin(), handlers->end(), [this, element](const auto& registration) {
        return registration->IsActive() && SharesAnyBit(registration->GetPhases(), m_strategies)
            && registration->m_targetCheck(element);
    });
}

} // namespace Tovalin
