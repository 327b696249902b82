/*
 * Registers the data context and theme variant properties and implements their reading, writing
 * and change tracking. An expression normally follows its object's own data context, but one that
 * computes the data context follows the inheritance parent's, through a tracking object that
 * reconnects when that parent changes. A requested theme variant is copied into the inheritable
 * actual variant by OnPropertyChanged, and a change of the actual variant is then reported as a
 * resource change. Where no variant is decided on the object or above it, the application scope of
 * the current thread answers.
 */
#include "tovalin/properties/StyledObject.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/FrameworkScopes.h"
#include "tovalin/runtime/IFrameworkApplicationScope.h"

#include <utility>

namespace Tovalin {

// Follows the data context of the inheritance parent, whichever object that is
// at the moment; the handlers it connects hold it weakly.
struct StyledObject::DataContextTracking {
    // Null once tracking has ended; Resubscribe then does nothing, even if a handler still holds a
    // reference.
    StyledObject* owner = nullptr;
    NotifyCallback callback;
    Subscription parentSubscription;
    Subscription inheritanceSubscription;

    // Drops the old parent's subscription before connecting to the current parent. Without a
    // parent nothing is connected, but the callback still runs if asked, because losing the parent
    // also changes the context.
    void Resubscribe(const std::weak_ptr<DataContextTracking>& self, bool notify)
    {
        if (owner == nullptr)
            return;
        parentSubscription.Reset();
        StyledObject* parent = owner->GetInheritanceParent();
        if (parent != nullptr) {
            parent->EnsurePropertyApplicable(DataContextProperty());
            // A strong capture would let the handler keep alive the very object that owns its
            // subscription. Locking it for the call keeps the tracking alive while the callback
            // runs, even if that callback releases the subscription.
            parentSubscription = parent->SubscribePropertyChanged(DataContextProperty(), [self](const PropertyChangedEventArgs&) {
                if (std::shared_ptr<DataContextTracking> tracking = self.lock())
                    tracking->Notify();
            });
        }
        if (notify)
            Notify();
    }

    // Runs a copy: a callback that ends its own subscription resets the stored one.
    void Notify()
    {
        NotifyCallback run = callback;
        if (run)
            run();
    }

    void End() noexcept
    {
        owner = nullptr;
        callback.Reset();
        parentSubscription.Reset();
        inheritanceSubscription.Reset();
    }

    // What the answered Subscription owns.
    struct Payload {
        std::shared_ptr<DataContextTracking> tracking;

        void Release() noexcept
        {
            // Ended explicitly, because a handler on the stack may hold another strong reference,
            // and dropping this one alone would leave the connections in place.
            if (tracking)
                tracking->End();
            tracking.reset();
        }
    };
};

const StyledProperty<DataContextValue>& StyledObject::DataContextProperty()
{
    // Registered once, on first use; later calls return the same instance, so code can identify
    // the property by its address.
    static const StyledProperty<DataContextValue>* property = StyledProperty<DataContextValue>::Register<StyledObject>(
        "DataContext", StyledPropertyMetadata<DataContextValue>(DataContextValue {}, PropertyFlags { .Inherits = true }));
    return *property;
}

const StyledProperty<ThemeVariant>& StyledObject::RequestedThemeVariantProperty()
{
    // Not marked as inheriting: a request reaches descendants through the actual variant it is
    // copied into.
    static const StyledProperty<ThemeVariant>* property = StyledProperty<ThemeVariant>::Register<StyledObject>(
        "RequestedThemeVariant", StyledPropertyMetadata<ThemeVariant>(ThemeVariant::Default()));
    return *property;
}

const StyledProperty<ThemeVariant>& StyledObject::ActualThemeVariantProperty()
{
    // Registered read-only, so this class writes it through SetValueByKey and ClearValueByKey
    // instead of SetValue.
    static const StyledProperty<ThemeVariant>* property = StyledProperty<ThemeVariant>::RegisterReadOnly<StyledObject>(
        "ActualThemeVariant", StyledPropertyMetadata<ThemeVariant>(ThemeVariant::Default(), PropertyFlags { .Inherits = true }));
    return *property;
}

template <class T>
T StyledObject::ReadProperty(const StyledProperty<T>& property) const
{
    return PropertyObject::GetValue<T>(property);
}

// Data context

DataContextValue StyledObject::GetDataContext() const
{
    return ReadProperty(DataContextProperty());
}

void StyledObject::SetDataContext(DataContextValue value)
{
    SetValue(DataContextProperty(), ValueBox::Box(std::move(value)), ValueSource::Local, ValueKind::Constant, {});
}

DataContextValue StyledObject::GetDataContextFor(const PropertyBase& property) const
{
    // If X has parent P, an expression on another property of X sees X's context, while one on X's
    // DataContext sees P's. Reading X's own there would make the value depend on itself.
    if (&property != &DataContextProperty())
        return GetDataContext();
    // An expression that computes the data context itself sees the parent's.
    VerifyOwnerThread(*this);
    StyledObject* parent = GetInheritanceParent();
    if (parent == nullptr)
        return {};
    return parent->GetDataContext();
}

// For other properties, the object's own DataContext notification is enough. For DataContext
// itself, both the parent's value and the parent's identity can change, so both are watched.
Subscription StyledObject::SubscribeExpressionDataContextChanged(const PropertyBase& property, NotifyCallback callback)
{
    if (!callback)
        return {};
    if (&property != &DataContextProperty()) {
        return SubscribePropertyChanged(DataContextProperty(),
            [callback = std::move(callback)](const PropertyChangedEventArgs&) { callback(); });
    }
    auto tracking = std::make_shared<DataContextTracking>();
    tracking->owner = this;
    tracking->callback = std::move(callback);
    std::weak_ptr<DataContextTracking> weak = tracking;
    tracking->inheritanceSubscription = SubscribeInheritanceParentChanged([weak] {
        if (std::shared_ptr<DataContextTracking> state = weak.lock())
            state->Resubscribe(weak, true);
    });
    // The first connection is silent; the callback runs only on later changes.
    tracking->Resubscribe(weak, false);
    // The payload holds the lasting strong reference, as the handlers keep weak ones, so releasing
    // the subscription ends the tracking.
    return Subscription::Create(DataContextTracking::Payload { std::move(tracking) });
}

// Theme variants

ThemeVariant StyledObject::GetRequestedThemeVariant() const
{
    return ReadProperty(RequestedThemeVariantProperty());
}

void StyledObject::SetRequestedThemeVariant(ThemeVariant variant)
{
    SetValue(RequestedThemeVariantProperty(), ValueBox::Box(std::move(variant)), ValueSource::Local, ValueKind::Constant, {});
}

ThemeVariant StyledObject::GetActualThemeVariant() const
{
    return ResolveActualThemeVariant();
}

// Default means undecided. A Dark value set here or inherited is returned as it is; Default gives
// way to the application's variant, and remains the answer when this thread has no application
// scope.
ThemeVariant StyledObject::ResolveActualThemeVariant() const
{
    ThemeVariant variant = ReadProperty(ActualThemeVariantProperty());
    if (variant != ThemeVariant::Default())
        return variant;
    if (IFrameworkApplicationScope* scope = FrameworkApplicationScope::CurrentOnThisThread())
        return scope->GetActualThemeVariant();
    return variant;
}

void StyledObject::SetActualThemeVariant(ThemeVariant variant)
{
    // Default withdraws this object's own variant, so the inherited one shows.
    if (variant == ThemeVariant::Default()) {
        ClearValueByKey(ActualThemeVariantProperty());
        return;
    }
    SetValueByKey(ActualThemeVariantProperty(), ValueBox::Box(std::move(variant)));
}

void StyledObject::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    if (args.oldValue == args.newValue)
        return;
    if (args.property == &RequestedThemeVariantProperty()) {
        // Writing the actual variant brings a change back into this method through the branch
        // below, so the resource notification is left to that second pass. A request of Default
        // clears the own value and may uncover an inherited one.
        SetActualThemeVariant(GetRequestedThemeVariant());
        return;
    }
    if (args.property == &ActualThemeVariantProperty()) {
        ResourceChangedEventArgs change;
        change.kind = ResourceChangeKind::ThemeVariantChanged;
        OnResourcesChanged(change);
    }
}

} // namespace Tovalin
