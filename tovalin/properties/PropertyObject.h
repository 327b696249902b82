#pragma once

#include "tovalin/properties/EffectiveValue.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/properties/PropertyStore.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/SmallFunction.h"
#include "tovalin/runtime/Subscription.h"

#include <any>
#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <typeinfo>

namespace Tovalin {

class PropertyBase;
class EffectiveValueTransaction;
class ExpressionContext;
class ExpressionHandle;
class IValueExpression;
struct NamedResourceReference;
template <class T>
class StyledProperty;
class InheritancePropagation;
class FrameHandle;
struct ManagedFrameUpdate;

namespace Internal {
class EngineMutation;
class ObjectInUseScope;
class OpenTransactionScope;
} // namespace Internal

// The base of every object that has properties. It owns the object's
// PropertyStore and turns the entries held there into one effective value per
// property: precedence, inheritance, current values, validation and coercion.
// Every mutation runs in an effective-value transaction whose outermost
// operation commits and notifies before it returns. Owner thread only.
//
// Destruction from callbacks: an object under shared ownership (WeakSelf
// answers a live reference) may drop its last owner from any of its own
// callbacks (change handlers and signals, OnPropertyChanged, the validation and
// preparation hooks, an inherited-value change); the engine keeps it alive
// until it no longer touches it. An object without shared ownership must not
// be destroyed while one of its own callbacks runs: its destructor detects it
// and terminates the process rather than let the engine read freed memory.
// Destroying other objects from a callback is allowed.
class PropertyObject {
public:
    class ExpressionTargetState;
    class PreparedEffectiveValueChange;
    class InheritanceChildVisitor;
    struct FrameDetachPlan;

    using PropertyChangedCallback = Internal::SmallFunction<void(const PropertyChangedEventArgs&), 16>;
    using BaseValueChangedCallback = Internal::SmallFunction<void(const Internal::BaseValueChangedEventArgs&), 16>;

    PropertyObject();
    PropertyObject(const PropertyObject&) = delete;
    PropertyObject& operator=(const PropertyObject&) = delete;
    virtual ~PropertyObject();

    // Objects under shared ownership answer a weak reference to themselves;
    // the commit holds it so that handlers cannot destroy the object under it.
    virtual std::weak_ptr<PropertyObject> WeakSelf();
    virtual PropertyObject* GetInheritanceParent() const;
    virtual void VisitInheritanceChildren(const InheritanceChildVisitor& visitor);
    // The four commit hooks: validation and preparation run only for
    // properties whose RequiresPreparedChange answers true.
    virtual bool RequiresPreparedChange(const PropertyBase& property) const;
    virtual void ValidatePropertyChange(const PropertyChangedEventArgs& args);
    virtual std::unique_ptr<PreparedEffectiveValueChange> PrepareEffectiveValueChange(const PropertyChangedEventArgs& args);
    virtual void OnPropertyChanged(const PropertyChangedEventArgs& args);
    // Removes the property's Local expressions that belong to no frame.
    virtual bool ClearLocalExpression(const PropertyBase& property);
    virtual const DispatcherHandle* GetDispatcher() const;
    virtual void* TryGetService(const std::type_info& type);

    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

    // Reads. GetValue and GetBaseValue perform no access check; their callers do.
    EffectiveValue GetValue(const PropertyBase& property) const;
    EffectiveValue GetBaseValue(const PropertyBase& property) const;
    EffectiveValueSnapshot GetEffectiveValueSnapshot(const PropertyBase& property) const;
    ValueKind GetValueKind(const PropertyBase& property) const;
    ValueBox GetBoxedValue(const PropertyBase& property) const;
    bool HasLocalValue(const PropertyBase& property) const;

    // Writes. Each consumes the box it is given. Outside a transaction a write
    // returns after its change was committed and notified; inside one (from a
    // handler, a prepared change, a frame attach) it joins that transaction.
    void SetValue(const PropertyBase& property, ValueBox value, ValueSource source, ValueKind kind,
        const PropertyStore::PrecedenceKey& key);
    void SetValueFromAny(const PropertyBase& property, const std::any& value, ValueSource source, ValueKind kind,
        const PropertyStore::PrecedenceKey& key);
    void SetValueByKey(const PropertyBase& property, ValueBox value);
    void ClearValue(const PropertyBase& property, ValueSource source);
    void ClearSourceValue(const PropertyBase& property, ValueSource source);
    void ClearValueByKey(const PropertyBase& property);
    void SetCurrentValue(const PropertyBase& property, ValueBox value);

    // Owner thread, registration and applicability of the property.
    void EnsurePropertyApplicable(const PropertyBase& property) const;
    // Tests, normalises and tests again; answers the value to store.
    ValueBox ValidateValue(const PropertyBase& property, ValueBox value) const;

    Subscription SubscribePropertyChanged(PropertyChangedCallback callback);
    Subscription SubscribePropertyChanged(const PropertyBase& property, PropertyChangedCallback callback);
    Subscription SubscribeBaseValueChanged(BaseValueChangedCallback callback);
    Subscription SubscribeBaseValueChanged(const PropertyBase& property, BaseValueChangedCallback callback);
    // True only inside this object's PrepareEffectiveValueChange, for a
    // property whose value changes in the transaction being committed.
    bool IsPropertyChangePending(const PropertyBase& property) const;

    // A DirectProperty keeps its value in a field of its owner, which
    // publishes changes itself: validate first, change the field, then raise.
    // The boxes may be borrowed (ValueBox::Borrow) from values that outlive the call.
    void ValidateDirectPropertyChange(const PropertyBase& property, const std::type_info& valueType);
    void RaiseDirectPropertyChanged(const PropertyBase& property, ValueBox oldValue, ValueBox newValue);

    // Value frames: a group of values written by a style, theme or template.
    void AttachEngineFrame(ValueFrame& frame, FrameHandle& handle);
    void AttachEngineFrameByValue(ValueFrame frame, FrameHandle& handle);
    void DetachFrameBatch(std::span<FrameHandle* const> handles);
    void UpdateManagedFrames(std::span<const ManagedFrameUpdate> updates);

    // The shared record through which expressions, frame handles and
    // background work reach this object, or learn that it is gone.
    std::weak_ptr<ExpressionTargetState> GetExpressionTargetState();
    void SetExpressionTargetRoot(const DispatcherHandle* dispatcher);

    // Value expressions. Kind Default means the source's default kind. The
    // expression's first value is in effect when AttachExpression returns.
    void AttachExpression(const PropertyBase& property, std::shared_ptr<IValueExpression> expression,
        ValueSource source, ValueKind kind, const PropertyStore::PrecedenceKey& key, ExpressionHandle& handle);
    // Called by the expression's context on the owner thread; no value empties
    // the expression's entry so that the next layer shows through.
    void ApplyExpressionValue(const PropertyBase& property, std::uint64_t entryId, ValueSource source,
        std::optional<ValueBox> value);
    bool DetachExpressionEntry(const PropertyBase& property, std::uint64_t entryId, ValueSource source);
    bool HasAttachedExpression(const PropertyBase& property, std::uint64_t entryId) const;

    // Typed access to styled properties. GetValue<T> reads the store in place
    // when the property has no coercion; SetValue<T> replaces a plain Local
    // value in place when nothing can observe the change before it is
    // published. The type is always named explicitly.
    template <class T>
    T GetValue(const std::type_identity_t<StyledProperty<T>>& property) const;
    template <class T>
    void SetValue(const StyledProperty<T>& property, std::type_identity_t<T> value);

    // The inherited-value walk of one read, shared with the next read of the
    // same property on an object one inheritance level higher: that read's
    // walk starts where this one went next, so it ends where this one ended
    // and need not climb again. Valid only while nothing changes; the answer
    // is a copy, so a store that changes meanwhile leaves nothing dangling.
    struct InheritedValueWalk {
        const PropertyObject* resumesAt = nullptr;
        const PropertyObject* endedAt = nullptr; // null: the walk reached the top
        bool found = false;
        ValueBox inherited;
    };
    // GetValue<T>, sharing the inherited-value walk of reads that climb the
    // inheritance chain one object at a time; same answer as GetValue<T>.
    template <class T>
    T GetValueSharingWalk(const std::type_identity_t<StyledProperty<T>>& property, InheritedValueWalk& walk) const;
    // Binds the property at the source to the named resource; the expression
    // stays attached until the value at that source is replaced or removed.
    template <class T>
    void SetResourceReference(const StyledProperty<T>& property, const NamedResourceReference& reference,
        ValueSource source);

protected:
    void EnsureMutationAllowed() const;
    // Re-evaluates inherited values after this object's inheritance parent changed.
    void ReevaluateInheritedValues(PropertyObject* oldParent);

private:
    friend class EffectiveValueTransaction;
    friend class InheritancePropagation;
    friend class FrameHandle;
    friend class Internal::EngineMutation;
    friend class Internal::OpenTransactionScope;
    friend class Internal::ObjectInUseScope;

    struct EngineSignals;
    struct DeclaredProperty;

    static void EnsureRegistered(const PropertyBase& property)
    {
        if (property.Id() == 0) [[unlikely]]
            ThrowNotRegistered(property);
    }
    [[noreturn]] static void ThrowNotRegistered(const PropertyBase& property);
    [[noreturn]] void ThrowNotApplicable(const PropertyBase& property) const;
    [[noreturn]] static void ThrowReadOnlyWrite();
    // The common write: a new value for the only, plain Local value of a
    // property whose object has no open transaction and nothing to validate,
    // coerce or prepare; the entry is replaced and the change published.
    template <class T, class Metadata>
    bool TryReplaceLocalConstant(const StyledProperty<T>& property, const Metadata& metadata, T& value);
    void ReplaceLocalConstant(const PropertyBase& property, PropertyStore::Entry& entry, ValueBox value);

    EffectiveValue ComputeValue(const PropertyBase& property, bool excludeAnimation) const;
    bool FindInheritedValue(const PropertyBase& property, const PropertyObject* firstAncestor, ValueBox& inherited) const;
    void EnsureWritable(const PropertyBase& property, const char* message) const;
    void EnsureReadOnly(const PropertyBase& property, const char* message) const;
    void WriteValue(const PropertyBase& property, ValueBox value, ValueSource source, ValueKind kind,
        const PropertyStore::PrecedenceKey& key, bool clearOtherLocalKinds);
    void RemoveValues(const PropertyBase& property, ValueSource source, bool constantsOnly);
    std::shared_ptr<ExpressionTargetState> EnsureExpressionTargetState();

    struct FrameExpression;
    ExpressionContext MakeExpressionContext(const PropertyBase& property, std::uint64_t entryId, ValueSource source,
        ValueKind kind);
    void StartExpression(const ExpressionContext& context, IValueExpression& expression,
        EffectiveValueTransaction& transaction);
    void StartFrameExpressions(Internal::EngineMutation& mutation, FrameHandle& handle,
        std::span<const FrameExpression> expressions);
    void RemoveFrameAfterFailedStart(FrameHandle& handle) noexcept;
    static bool DetachExpressionThroughTarget(const std::weak_ptr<ExpressionTargetState>& target,
        const PropertyBase& property, std::uint64_t entryId, ValueSource source);
    static bool HasExpressionThroughTarget(const std::weak_ptr<ExpressionTargetState>& target,
        const PropertyBase& property, std::uint64_t entryId);
    // What a typed read answers for a property without an effective entry:
    // the inherited value or a current value (over it or over the default),
    // or null when the default applies. Inherits: the property's owner flags
    // on this object; ownSlot: the property's slot in this object's store.
    const ValueBox* FindInheritedOrCurrentValue(const PropertyBase& property, bool inherits,
        const PropertyStore::Slot* ownSlot, InheritedValueWalk* sharedWalk = nullptr) const;
    const ValueBox* FindInheritedValueFrom(const PropertyBase& property, const PropertyObject* firstAncestor,
        InheritedValueWalk* sharedWalk) const;
    template <class T>
    T ReadTypedValue(const StyledProperty<T>& property, InheritedValueWalk* sharedWalk) const;
    // The value GetValue finds before coercion, read as T without a box.
    template <class T>
    T ReadUncoercedTypedValue(const StyledProperty<T>& property,
        const typename StyledProperty<T>::OwnerRegistration* registration) const;
    void AttachResourceReference(const PropertyBase& property, const NamedResourceReference& reference,
        const std::type_info& valueType, ValueSource source);

    void DetachFrame(std::uint64_t frameId, std::span<const DeclaredProperty> declared);
    static void DetachFrameThroughPlan(PropertyStore::FramePlan& plan);
    void RemoveReleasedFrames(std::span<const PropertyBase* const> changedProperties, std::exception_ptr& failure);

    PropertyStore::OwnerPointer m_store;
    std::uint32_t m_ownerThreadId;
    std::unique_ptr<Signal<const PropertyChangedEventArgs&>> m_propertyChanged;
    std::unique_ptr<EngineSignals> m_engineSignals;
    std::shared_ptr<ExpressionTargetState> m_expressionTarget;
    EffectiveValueTransaction* m_openTransaction = nullptr;
    std::uint32_t m_engineCallDepth = 0; // ObjectInUseScopes open on this object
};

// Made by an element's PrepareEffectiveValueChange for a change that needs
// work of its own (a child replacement, say); the commit owns it and calls
// Apply, then Complete, or Cancel when the commit rolls back.
class PropertyObject::PreparedEffectiveValueChange {
public:
    virtual ~PreparedEffectiveValueChange() = default;
    virtual void Apply() = 0;
    virtual void Cancel() = 0;
    virtual void Complete() = 0;
};

// A frame declaration whose expression is started once its frame is attached.
struct PropertyObject::FrameExpression {
    std::size_t index = 0; // of the declaration, and of its entry in the plan
    const PropertyBase* property = nullptr;
    ValueSource source = ValueSource::Default;
    ValueKind kind = ValueKind::Default;
    std::shared_ptr<IValueExpression> expression;
};

// The checks of EnsurePropertyApplicable, in its order, from one owner lookup.
template <class T>
T PropertyObject::GetValue(const std::type_identity_t<StyledProperty<T>>& property) const
{
    return ReadTypedValue<T>(property, nullptr);
}

template <class T>
T PropertyObject::GetValueSharingWalk(
    const std::type_identity_t<StyledProperty<T>>& property, InheritedValueWalk& walk) const
{
    return ReadTypedValue<T>(property, &walk);
}

template <class T>
T PropertyObject::ReadTypedValue(const StyledProperty<T>& property, InheritedValueWalk* sharedWalk) const
{
    VerifyOwnerThread(m_ownerThreadId);
    EnsureRegistered(property);
    const auto& metadata = property.FindOwnerMetadata(*this);
    if (!metadata.IsApplicable())
        ThrowNotApplicable(property);
    if (metadata.hasCoercer)
        return property.CoerceTypedForOwner(*this, metadata.Registration, ReadUncoercedTypedValue(property, metadata.Registration));
    const PropertyStore::Slot* slot = PropertyStore::FindSlotById(m_store, property.Id());
    if (slot != nullptr) {
        if (const ValueBox* effective = PropertyStore::EffectiveValueOf(*slot))
            return effective->template Unbox<T>();
    }
    const auto* registration = metadata.Registration;
    const bool inherits = registration != nullptr ? registration->Flags.Inherits : property.Flags().Inherits;
    // Without a slot there is no current value: only inheritance can answer.
    if (slot != nullptr || inherits) {
        if (const ValueBox* stored = FindInheritedOrCurrentValue(property, inherits, slot, sharedWalk))
            return stored->template Unbox<T>();
    }
    return registration != nullptr ? registration->DefaultValue : property.DefaultValue();
}

template <class T>
T PropertyObject::ReadUncoercedTypedValue(
    const StyledProperty<T>& property, const typename StyledProperty<T>::OwnerRegistration* registration) const
{
    const PropertyStore::EntryView entry = PropertyStore::GetEffectiveEntry(m_store, property);
    if (!entry.IsEmpty())
        return entry.Value->template Unbox<T>();
    T value = registration != nullptr ? registration->DefaultValue : property.DefaultValue();
    ValueSource source = ValueSource::Default;
    ValueKind kind = ValueKind::Default;
    ValueBox inherited;
    if (property.GetOwnerFlags(*this).Inherits && FindInheritedValue(property, GetInheritanceParent(), inherited)) {
        value = inherited.template Unbox<T>();
        source = ValueSource::Inherited;
        kind = ValueKind::Inherited;
    }
    if (const ValueBox* current = PropertyStore::FindValue(m_store, property, 0, source, kind))
        value = current->template Unbox<T>();
    return value;
}

// The checks of SetValue, in its order, from one owner lookup.
template <class T>
void PropertyObject::SetValue(const StyledProperty<T>& property, std::type_identity_t<T> value)
{
    EnsureMutationAllowed();
    VerifyOwnerThread(m_ownerThreadId);
    EnsureRegistered(property);
    const auto& metadata = property.FindOwnerMetadata(*this);
    if (!metadata.IsApplicable())
        ThrowNotApplicable(property);
    if (property.IsReadOnly())
        ThrowReadOnlyWrite();
    if (TryReplaceLocalConstant(property, metadata, value))
        return;
    WriteValue(property, ValueBox::Box(std::move(value)), ValueSource::Local, ValueKind::Constant, {}, true);
}

template <class T, class Metadata>
bool PropertyObject::TryReplaceLocalConstant(const StyledProperty<T>& property, const Metadata& metadata, T& value)
{
    if (metadata.hasValueCallbacks || m_openTransaction != nullptr || property.HasCoercionDependents())
        return false;
    PropertyStore::Entry* entry = PropertyStore::FindSoleLocalConstant(m_store, property);
    if (entry == nullptr || RequiresPreparedChange(property))
        return false;
    // An equal value changes nothing, as in the store.
    if (const T* stored = entry->Value.template TryUnbox<T>(); stored != nullptr && Detail::ValueBoxEquals(*stored, value))
        return true;
    ReplaceLocalConstant(property, *entry, ValueBox::Box(std::move(value)));
    return true;
}

template <class T>
void PropertyObject::SetResourceReference(
    const StyledProperty<T>& property, const NamedResourceReference& reference, ValueSource source)
{
    AttachResourceReference(property, reference, typeid(T), source);
}

// A non-owning reference to the callable that receives each inheritance child.
class PropertyObject::InheritanceChildVisitor {
public:
    template <class F>
        requires(!std::same_as<std::decay_t<F>, InheritanceChildVisitor>)
    InheritanceChildVisitor(F& callable) noexcept
        : m_callable(&callable)
        , m_invoke([](void* target, PropertyObject& child) { (*static_cast<F*>(target))(child); })
    {
    }

    void operator()(PropertyObject& child) const { m_invoke(m_callable, child); }

private:
    void* m_callable;
    void (*m_invoke)(void* callable, PropertyObject& child);
};

// Shared by the object with everything that must reach it from elsewhere;
// the object's destructor clears the target under the mutex.
class PropertyObject::ExpressionTargetState {
public:
    explicit ExpressionTargetState(PropertyObject* target) noexcept : m_target(target) {}

    // The object, or null when the state or the object is gone. Nothing keeps
    // the object alive once the pointer is returned.
    static PropertyObject* TryGetTarget(const std::weak_ptr<ExpressionTargetState>& state);

    PropertyObject* GetTarget() const;
    void ClearTarget();
    void SetDispatcher(const DispatcherHandle* dispatcher);
    // The dispatcher of the object's tree; HasDispatcher tells whether one was set.
    DispatcherHandle GetDispatcher() const;
    bool HasDispatcher() const;

private:
    mutable std::mutex m_mutex;
    PropertyObject* m_target;
    DispatcherHandle m_dispatcher; // itself only a weak reference
    bool m_hasDispatcher = false;
};

// Created by the first base-value subscription.
struct PropertyObject::EngineSignals {
    Signal<const Internal::BaseValueChangedEventArgs&> baseValueChanged;
};

struct PropertyObject::DeclaredProperty {
    const PropertyBase* property = nullptr;
    ValueSource source = ValueSource::Default;
};

// The shared record of one attached frame. The store fills its own part
// (lifetime, detach function, operations, frame id, entry ids); the object
// fills the expression target and the declared pairs.
struct PropertyObject::FrameDetachPlan : PropertyStore::FramePlan {
    FrameHandle* handle = nullptr;
    bool detached = false;
    bool detaching = false; // a batch detach of the frame is in progress
    std::weak_ptr<ExpressionTargetState> expressionTarget;
    Internal::InlineVector<DeclaredProperty, 2> declared;

    void ClearStoreFields() noexcept;
};

// One item of a managed frame update: the declaration at EntryIndex of the
// handle's frame receives Value (possibly empty).
struct ManagedFrameUpdate {
    FrameHandle* handle = nullptr;
    std::uint64_t entryIndex = 0;
    ValueBox value;
};

} // namespace Tovalin
