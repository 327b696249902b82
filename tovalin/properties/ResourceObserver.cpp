/*
 * Gathers the changes that can affect an owner's resource lookups and emits them again through one
 * signal. Connect wires the observer to its owner's tree attachment, resources and theme variant,
 * and to the publication of application scopes. Resubscribe then decides whether to listen to the
 * application directly, which it does when it finds no attached visual on the owner's inheritance
 * chain. Changes leave through Forward, which filters by theme variant, or through SendReset,
 * which concerns every key. The owner is a raw pointer, so these three methods test its lifetime
 * token before they touch it.
 */
#include "tovalin/properties/ResourceObserver.h"

#include "tovalin/properties/MemoizedCast.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/tree/Visual.h"

#include <utility>

namespace Tovalin {

StyledObject::ResourceObserver::ResourceObserver(StyledObject& owner, std::weak_ptr<void> ownerLifetime,
    std::uint32_t ownerThreadId, std::uint64_t scopeGeneration)
    : m_owner(&owner)
    , m_ownerLifetime(std::move(ownerLifetime))
    , m_ownerThreadId(ownerThreadId)
    , m_scopeGeneration(scopeGeneration)
{
}

StyledObject::ResourceObserver::~ResourceObserver()
{
    // The last subscription may be released on any thread; only the owner
    // thread may touch the owner.
    if (CurrentThreadId() != m_ownerThreadId || m_ownerLifetime.expired())
        return;
    // The owner refers to its observer weakly, and that reference has expired by the time this
    // destructor runs. If it has not expired, it already names a newer observer and must stay.
    if (m_owner->m_extendedState && m_owner->m_extendedState->resourceObserver.expired())
        m_owner->m_extendedState->resourceObserver.reset();
}

void StyledObject::ResourceObserver::Connect(const std::shared_ptr<ResourceObserver>& observer)
{
    // The handlers capture a weak reference because the observer owns the subscriptions: a strong
    // one would let a signal keep its own listener alive.
    std::weak_ptr<ResourceObserver> weak = observer;
    StyledObject& owner = *observer->m_owner;
    ExtendedState& state = owner.GetOrCreateExtendedState();

    if (!state.VisualTreeAttachmentChanged)
        state.VisualTreeAttachmentChanged = std::make_unique<Signal<>>();
    observer->m_ownerAttachmentSubscription = state.VisualTreeAttachmentChanged->Connect([weak] {
        if (std::shared_ptr<ResourceObserver> self = weak.lock())
            self->m_resubscribe(false);
    });

    if (!state.ResourcesChanged)
        state.ResourcesChanged = std::make_unique<Signal<const ResourceChangedEventArgs&>>();
    observer->m_ownerResourcesSubscription = state.ResourcesChanged->Connect([weak](const ResourceChangedEventArgs& args) {
        std::shared_ptr<ResourceObserver> self = weak.lock();
        if (!self)
            return;
        // A reset follows a move in the tree: the owner may have entered or
        // left a visual tree.
        if (args.kind == ResourceChangeKind::Reset)
            self->m_resubscribe(false);
        // The resubscription above stays silent because the reset itself is forwarded here;
        // passing true would emit it twice.
        self->Forward(args);
    });

    observer->m_resubscribe = [weak](bool notify) {
        if (std::shared_ptr<ResourceObserver> self = weak.lock())
            self->Resubscribe(notify);
    };

    owner.EnsurePropertyApplicable(ActualThemeVariantProperty());
    observer->m_ownerVariantSubscription = owner.SubscribePropertyChanged(ActualThemeVariantProperty(),
        [weak](const PropertyChangedEventArgs&) {
            if (std::shared_ptr<ResourceObserver> self = weak.lock())
                self->SendReset();
        });

    // The handler may run on another thread and hold the last reference there, a case the
    // destructor's thread check covers.
    observer->m_scopeSubscription = FrameworkApplicationScope::Subscribe([weak](IFrameworkApplicationScope*, std::uint64_t generation) {
        if (std::shared_ptr<ResourceObserver> self = weak.lock())
            self->OnScopePublished(generation);
    });

    observer->m_resubscribe(false);
}

void StyledObject::ResourceObserver::OnScopePublished(std::uint64_t generation)
{
    // Scopes are published on whatever thread the application lives on; an
    // observer of another thread is not concerned.
    if (CurrentThreadId() != m_ownerThreadId)
        return;
    // With generation 3 stored, a publication numbered 2 or 3 is ignored, while 4 is stored and
    // resubscribes with a reset.
    if (generation <= m_scopeGeneration)
        return;
    m_scopeGeneration = generation;
    m_resubscribe(true);
}

void StyledObject::ResourceObserver::Resubscribe(bool notify)
{
    if (m_ownerLifetime.expired())
        return;
    // The old subscriptions go first in either case, so moving under an attached visual leaves
    // none behind and repeated calls never deliver a change twice.
    m_applicationResourcesSubscription.Reset();
    m_themeChangedSubscription.Reset();
    m_applicationResourcesReplacedSubscription.Reset();
    // Under an attached visual, application-level changes arrive through the
    // fan-out over the top level's subtree.
    if (!IsOwnerUnderAttachedVisual()) {
        if (IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread())
            SubscribeToApplication(*scope);
    }
    // Sent last, so that listeners reacting to the reset find the new subscriptions in place.
    if (notify)
        SendReset();
}

bool StyledObject::ResourceObserver::IsOwnerUnderAttachedVisual() const
{
    // The walk starts at the owner itself and passes over objects that are not visuals.
    for (StyledObject* object = m_owner; object != nullptr; object = object->GetInheritanceParent()) {
        auto* visual = Detail::MemoizedCast<Visual>(object);
        if (visual != nullptr && visual->IsAttachedToVisualTree())
            return true;
    }
    return false;
}

void StyledObject::ResourceObserver::SubscribeToApplication(IFrameworkApplicationScope& scope)
{
    std::weak_ptr<ResourceObserver> weak = weak_from_this();
    m_applicationResourcesSubscription = scope.GetResources().ConnectChanged([weak](const ResourceChangedEventArgs& args) {
        if (std::shared_ptr<ResourceObserver> self = weak.lock())
            self->Forward(args);
    });
    auto sendReset = [weak] {
        if (std::shared_ptr<ResourceObserver> self = weak.lock())
            self->SendReset();
    };
    m_themeChangedSubscription = scope.SubscribeThemeChanged(sendReset);
    m_applicationResourcesReplacedSubscription = scope.SubscribeResourcesChanged(sendReset);
}

void StyledObject::ResourceObserver::Forward(const ResourceChangedEventArgs& args)
{
    if (m_ownerLifetime.expired())
        return;
    // An added or replaced entry limited to one variant is dropped unless the owner's actual
    // variant matches it; resets and theme changes pass unfiltered.
    if (!args.ConcernsEveryKey() && args.hasVariant) {
        ThemeVariant variant = m_owner->ResolveActualThemeVariant();
        if (!variant.Matches(args.variant))
            return;
    }
    m_changed.Emit(args);
}

void StyledObject::ResourceObserver::SendReset()
{
    if (m_ownerLifetime.expired())
        return;
    // Default arguments have the kind Reset and no variant, so every listener's key is concerned.
    m_changed.Emit(ResourceChangedEventArgs {});
}

} // namespace Tovalin
