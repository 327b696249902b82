#pragma once

#include "tovalin/properties/ResourceChangedEventArgs.h"
#include "tovalin/properties/StyledObject.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/SmallFunction.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class IFrameworkApplicationScope;

// Turns every source of resource change that concerns one styled object into
// one stream, filtered by the object's actual theme variant. One per object,
// shared by all its resource subscriptions and destroyed with the last.
class StyledObject::ResourceObserver : public std::enable_shared_from_this<StyledObject::ResourceObserver> {
public:
    ResourceObserver(StyledObject& owner, std::weak_ptr<void> ownerLifetime, std::uint32_t ownerThreadId,
        std::uint64_t scopeGeneration);
    ~ResourceObserver();
    ResourceObserver(const ResourceObserver&) = delete;
    ResourceObserver& operator=(const ResourceObserver&) = delete;

    // Connects to the owner and the application scope; run once after creation.
    static void Connect(const std::shared_ptr<ResourceObserver>& observer);

    Signal<const ResourceChangedEventArgs&>& GetChanged() noexcept { return m_changed; }
    const std::weak_ptr<void>& GetOwnerLifetime() const noexcept { return m_ownerLifetime; }
    bool IsOwnerAlive() const noexcept { return !m_ownerLifetime.expired(); }

    void Forward(const ResourceChangedEventArgs& args);
    void SendReset();

private:
    void Resubscribe(bool notify);
    bool IsOwnerUnderAttachedVisual() const;
    void SubscribeToApplication(IFrameworkApplicationScope& scope);
    void OnScopePublished(std::uint64_t generation);

    StyledObject* m_owner;
    std::weak_ptr<void> m_ownerLifetime;
    std::uint32_t m_ownerThreadId;
    std::uint64_t m_scopeGeneration;
    Signal<const ResourceChangedEventArgs&> m_changed;
    Internal::SmallFunction<void(bool), 16> m_resubscribe;
    Subscription m_applicationResourcesSubscription;
    Subscription m_themeChangedSubscription;
    Subscription m_applicationResourcesReplacedSubscription;
    Subscription m_scopeSubscription;
    Subscription m_ownerResourcesSubscription;
    Subscription m_ownerAttachmentSubscription;
    Subscription m_ownerVariantSubscription;
};

} // namespace Tovalin
