#pragma once

#include "tovalin/styling/ResourceChangedEventArgs.h"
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

    Signal<const ResourceChangedEventArgs&>& GetChanged() noexcept { return Changed; }
    const std::weak_ptr<void>& GetOwnerLifetime() const noexcept { return ownerLifetime; }
    bool IsOwnerAlive() const noexcept { return !ownerLifetime.expired(); }

    void Forward(const ResourceChangedEventArgs& args);
    void SendReset();

private:
    void Resubscribe(bool notify);
    bool IsOwnerUnderAttachedVisual() const;
    void SubscribeToApplication(IFrameworkApplicationScope& scope);
    void OnScopePublished(std::uint64_t generation);

    StyledObject* owner;
    std::weak_ptr<void> ownerLifetime;
    std::uint32_t ownerThreadId;
    std::uint64_t scopeGeneration;
    Signal<const ResourceChangedEventArgs&> Changed;
    Internal::SmallFunction<void(bool), 16> resubscribe;
    Subscription applicationResourcesSubscription;
    Subscription themeChangedSubscription;
    Subscription applicationResourcesReplacedSubscription;
    Subscription scopeSubscription;
    Subscription ownerResourcesSubscription;
    Subscription ownerAttachmentSubscription;
    Subscription ownerVariantSubscription;
};

} // namespace Tovalin
