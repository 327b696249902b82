/*
 * Finds resources for a styled object and lets callers hear of changes to them. A lookup tries the
 * object and its inheritance parents, then the current application scope's dictionary, then its
 * theme package. It first asks without a theme variant, and hands over to a second pass at the
 * dictionary whose answer needs one. A dictionary created here reports its changes to
 * NotifyResourcesChanged. Change subscribers of an object share one observer, which the object
 * itself refers to weakly.
 */
#include "tovalin/properties/StyledObject.h"

#include "tovalin/properties/ResourceObserver.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/ThemePackage.h"

#include <utility>

namespace Tovalin {

namespace {

// A subscription that keeps the shared observer alive for as long as its
// connection to the observer's stream; the connection ends first.
struct ObserverConnectionPayload {
    // Declared first because members are destroyed in reverse order: plain destruction, like
    // Release, ends the connection before it lets go of the observer.
    std::shared_ptr<StyledObject::ResourceObserver> observer;
    std::unique_ptr<Subscription> connection;

    void Release() noexcept
    {
        connection.reset();
        observer.reset();
    }
};

// First-pass answer: stop at a final found or wrong-type entry, or at an
// entry that needs a theme variant.
bool EndsFirstPass(const ResourceLookupResult& result) noexcept
{
    // A non-final answer ends the pass even when its status is NotFound, because a variant could
    // still turn it into a hit.
    return !result.final || result.status != ResourceLookupStatus::NotFound;
}

} // namespace

ResourceDictionary& StyledObject::GetOrCreateResources()
{
    VerifyOwnerThread(*this);
    ExtendedState& state = GetOrCreateExtendedState();
    if (state.resources)
        return *state.resources;
    // Connected before the reference is handed out, so the first change the caller makes can
    // already be reported.
    state.resources = std::make_unique<ResourceDictionary>();
    // The dictionary lives in this object's extended state, so a raw owner
    // pointer cannot outlive the object.
    state.resourcesSubscription = state.resources->ConnectChanged(
        [this](const ResourceChangedEventArgs& args) { NotifyResourcesChanged(args); });
    return *state.resources;
}

// Null until GetOrCreateResources has run. Lookups read through this, so searching for a key
// creates no dictionaries along the parent chain.
ResourceDictionary* StyledObject::OwnResources() const noexcept
{
    return m_extendedState ? m_extendedState->resources.get() : nullptr;
}

// The nearest answer wins. If the object has no dictionary, its parent gives a final NotFound and
// its grandparent a non-final result, the second pass starts at the grandparent.
ResourceLookupStatus StyledObject::TryFindResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value)
{
    VerifyOwnerThread(*this);
    // The first pass needs no theme variant; most keys are answered by it.
    for (StyledObject* object = this; object != nullptr; object = object->GetInheritanceParent()) {
        ResourceDictionary* resources = object->OwnResources();
        if (resources == nullptr)
            continue;
        ResourceLookupResult result = resources->ProbeResource(key, valueType, value);
        if (!EndsFirstPass(result))
            continue;
        // A wrong-type status is returned too, so a nearer entry of the wrong type hides a usable
        // one further out.
        if (result.final)
            return result.status;
        return FindResourceForVariant(key, valueType, value, object, false);
    }
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread();
    if (scope == nullptr)
        return ResourceLookupStatus::NotFound;
    // The order is the search order, and index 1 is what the comparison below takes as the theme
    // package.
    ResourceDictionary* const scopeDictionaries[] = { &scope->GetResources(), &scope->GetThemePackage().GetResources() };
    for (ResourceDictionary* resources : scopeDictionaries) {
        ResourceLookupResult result = resources->ProbeResource(key, valueType, value);
        if (!EndsFirstPass(result))
            continue;
        if (result.final)
            return result.status;
        // A null start skips the parent chain; the flag also skips the application dictionary when
        // it has already answered.
        return FindResourceForVariant(key, valueType, value, nullptr, resources == scopeDictionaries[1]);
    }
    return ResourceLookupStatus::NotFound;
}

// The dictionaries the first pass went past answered that the key is not
// theirs whatever the variant, so this pass starts where that one stopped.
ResourceLookupStatus StyledObject::FindResourceForVariant(const ResourceKey<>& key, const std::type_info* valueType,
    ValueBox& value, StyledObject* from, bool fromThemePackage)
{
    // Resolved from the object that asked, not from the one whose dictionary is read, so an
    // ancestor's entry follows the requester's variant.
    ThemeVariant variant = ResolveActualThemeVariant();
    for (StyledObject* object = from; object != nullptr; object = object->GetInheritanceParent()) {
        ResourceDictionary* resources = object->OwnResources();
        if (resources == nullptr)
            continue;
        ResourceLookupResult result = resources->TryGetResource(key, valueType, value, variant);
        if (result.status != ResourceLookupStatus::NotFound)
            return result.status;
    }
    IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread();
    if (scope == nullptr)
        return ResourceLookupStatus::NotFound;
    if (!fromThemePackage) {
        ResourceLookupResult result = scope->GetResources().TryGetResource(key, valueType, value, variant);
        if (result.status != ResourceLookupStatus::NotFound)
            return result.status;
    }
    return scope->GetThemePackage().GetResources().TryGetResource(key, valueType, value, variant).status;
}

// An expired observer is replaced on the next call, so the weak reference is locked rather than
// just tested.
std::shared_ptr<StyledObject::ResourceObserver> StyledObject::GetOrCreateResourceObserver()
{
    VerifyOwnerThread(*this);
    if (m_extendedState) {
        if (std::shared_ptr<ResourceObserver> existing = m_extendedState->resourceObserver.lock())
            return existing;
    }
    auto observer = std::make_shared<ResourceObserver>(*this, GetWeakLifetime(), CurrentThreadId(), FrameworkApplicationScope::Generation());
    ResourceObserver::Connect(observer);
    GetOrCreateExtendedState().resourceObserver = observer;
    return observer;
}

Subscription StyledObject::SubscribeResourceChanged(const ResourceKey<>& key, ResourceChangedCallback callback)
{
    VerifyOwnerThread(*this);
    // An invalid key or empty callback gives an empty subscription and creates no observer.
    if (!key.IsValid() || !callback)
        return {};
    std::shared_ptr<ResourceObserver> observer = GetOrCreateResourceObserver();
    // The lambda keeps the owner's lifetime rather than the observer, since a strong reference
    // held in the observer's own stream would form a cycle.
    Subscription connection = observer->GetChanged().Connect(
        [key, lifetime = observer->GetOwnerLifetime(), callback = std::move(callback)](const ResourceChangedEventArgs& args) {
            // Later subscribers are not called once the owner is gone.
            if (lifetime.expired() || !args.Concerns(key))
                return;
            callback(args);
        });
    return Subscription::Create(ObserverConnectionPayload { std::move(observer), std::make_unique<Subscription>(std::move(connection)) });
}

Subscription StyledObject::SubscribeAnyResourceChanged(ResourceChangedCallback callback)
{
    VerifyOwnerThread(*this);
    if (!callback)
        return {};
    std::shared_ptr<ResourceObserver> observer = GetOrCreateResourceObserver();
    Subscription connection = observer->GetChanged().Connect(
        [lifetime = observer->GetOwnerLifetime(), callback = std::move(callback)](const ResourceChangedEventArgs& args) {
            if (lifetime.expired())
                return;
            callback(args);
        });
    return Subscription::Create(ObserverConnectionPayload { std::move(observer), std::make_unique<Subscription>(std::move(connection)) });
}

} // namespace Tovalin
