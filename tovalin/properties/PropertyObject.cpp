/*
 * Resolves, changes and announces the property values of one object. A read takes the effective
 * stored entry, or else an inherited value or the default, and coerces the result. A write passes
 * thread, registration, applicability and read-only checks plus validation before an engine
 * mutation captures the old state, changes the store and commits. Signals and the expression
 * target state are created on first use; the target state is shared with outside holders and is
 * cut off from the object when it is destroyed.
 */
#include "tovalin/properties/PropertyObject.h"

#include "tovalin/properties/EffectiveValueTransaction.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/runtime/DemangledTypeName.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace Tovalin {

namespace {

constexpr const char* kMutationWhileValidating =
    "Property values cannot be mutated while an effective-value change is being validated.";
constexpr const char* kSelfMutationWhilePreparing =
    "A PropertyObject cannot mutate itself while its effective-value change is being prepared.";
constexpr const char* kReadOnlyWrite = "Read-only properties cannot be written by the value engine.";
constexpr const char* kReadOnlyClear = "Read-only properties cannot be cleared by the value engine.";
constexpr const char* kWritableWrittenByKey = "Only read-only styled properties can be written through their key.";
constexpr const char* kWritableClearedByKey = "Only read-only styled properties can be cleared through their key.";
constexpr const char* kReadOnlyCurrentValue = "Read-only properties do not support SetCurrentValue.";
constexpr const char* kValidationFailed = "Property value failed validation.";
constexpr const char* kNotDirect = "Only DirectProperty descriptors can publish direct-property changes.";
constexpr const char* kDestroyedInOwnCallback =
    "A PropertyObject without shared ownership was destroyed while one of its own callbacks was running.\n";
constexpr const char* kDirectTypeMismatch =
    "Direct-property notification values do not match the registered value type.";

// The dynamic type's qualified name, demangled where the platform allows.
std::string DynamicTypeName(const PropertyObject& object)
{
    return DemangledTypeName(typeid(object));
}

} // namespace

PropertyObject::PropertyObject()
    : m_ownerThreadId(CurrentThreadId())
{
}

PropertyObject::~PropertyObject()
{
    // A nonzero depth means engine frames that use this object are still on the stack. An
    // exception leaving a destructor would end the process anyway, so the reason is printed and
    // the process stopped.
    if (m_engineCallDepth != 0) {
        std::fputs(kDestroyedInOwnCallback, stderr);
        std::terminate();
    }
    // Expressions, frame handles and background work that still hold the
    // state must find no object from here on.
    if (m_expressionTarget) {
        // Reset alone drops only this object's reference; other holders keep the state alive, so
        // its pointer has to be cleared first.
        m_expressionTarget->ClearTarget();
        m_expressionTarget.reset();
    }
    m_engineSignals.reset();
    m_propertyChanged.reset();
    PropertyStore::DestroyStore(m_store);
}

// The bodies from here to PrepareEffectiveValueChange describe a standalone object: no weak
// reference to itself, no inheritance parent or children, and no part in validating or preparing a
// change.
std::weak_ptr<PropertyObject> PropertyObject::WeakSelf() { return {}; }

PropertyObject* PropertyObject::GetInheritanceParent() const { return nullptr; }

void PropertyObject::VisitInheritanceChildren(const InheritanceChildVisitor&) { }

bool PropertyObject::RequiresPreparedChange(const PropertyBase&) const { return false; }

void PropertyObject::ValidatePropertyChange(const PropertyChangedEventArgs&) { }

std::unique_ptr<PropertyObject::PreparedEffectiveValueChange> PropertyObject::PrepareEffectiveValueChange(
    const PropertyChangedEventArgs&)
{
    return nullptr;
}

void PropertyObject::OnPropertyChanged(const PropertyChangedEventArgs&) { }

bool PropertyObject::ClearLocalExpression(const PropertyBase& property)
{
    // Only the Local layer is touched; WriteValue uses the result to tell whether a binding went
    // away.
    return PropertyStore::RemoveExpressionEntries(m_store, property, ValueSource::Local);
}

const DispatcherHandle* PropertyObject::GetDispatcher() const { return nullptr; }

void* PropertyObject::TryGetService(const std::type_info&) { return nullptr; }

// ---- Reads ----

EffectiveValue PropertyObject::GetValue(const PropertyBase& property) const { return ComputeValue(property, false); }

EffectiveValue PropertyObject::GetBaseValue(const PropertyBase& property) const { return ComputeValue(property, true); }

EffectiveValueSnapshot PropertyObject::GetEffectiveValueSnapshot(const PropertyBase& property) const
{
    EffectiveValueSnapshot snapshot;
    snapshot.current = GetValue(property);
    // A second lookup is needed only when an animation wins. With Local 10 under an animated 20,
    // current is 20 and base is 10; without the animation both are the same.
    snapshot.base = snapshot.current.source == ValueSource::Animation ? GetBaseValue(property) : snapshot.current;
    return snapshot;
}

EffectiveValue PropertyObject::ComputeValue(const PropertyBase& property, bool excludeAnimation) const
{
    EffectiveValue result;
    const PropertyStore::EntryView entry = excludeAnimation
        ? PropertyStore::FindEffectiveEntryExcluding(m_store, property, ValueSource::Animation)
        : PropertyStore::GetEffectiveEntry(m_store, property);
    // An entry in the store ends the search: the default, the inheritance walk and the current
    // value lookup below are used only without one.
    if (!entry.IsEmpty()) {
        result.uncoercedValue = *entry.Value;
        result.source = entry.Source;
        result.kind = entry.Kind;
        result.entry = entry.EntryId;
        result.overridden = entry.IsCurrentValue;
    } else {
        result.uncoercedValue = property.GetDefaultValueFor(*this);
        ValueBox inherited;
        // Inheritance is decided by the flags that hold for this object, and it replaces the
        // default only if the walk up from the parent yields a value.
        if (property.GetOwnerFlags(*this).Inherits && FindInheritedValue(property, GetInheritanceParent(), inherited)) {
            result.uncoercedValue = std::move(inherited);
            result.source = ValueSource::Inherited;
            result.kind = ValueKind::Inherited;
        }
        // Must follow the inheritance step, since the lookup uses the source and kind settled
        // there. A hit replaces the value and marks it overridden but leaves source and kind as
        // they are.
        if (const ValueBox* current = PropertyStore::FindValue(m_store, property, 0, result.source, result.kind)) {
            result.uncoercedValue = *current;
            result.overridden = true;
        }
    }
    // Coercion runs on every read; stored values are never coerced in place.
    result.value = property.CoerceForOwner(*this, result.uncoercedValue);
    return result;
}

bool PropertyObject::FindInheritedValue(
    const PropertyBase& property, const PropertyObject* firstAncestor, ValueBox& inherited) const
{
    const ValueBox* found = FindInheritedValueFrom(property, firstAncestor, nullptr);
    if (found == nullptr)
        return false;
    // Copied out so the caller does not hold on to the pointer the walk returned; on a miss the
    // output is left untouched.
    inherited = *found;
    return true;
}

ValueKind PropertyObject::GetValueKind(const PropertyBase& property) const
{
    EnsurePropertyApplicable(property);
    return GetValue(property).kind;
}

ValueBox PropertyObject::GetBoxedValue(const PropertyBase& property) const
{
    // GetValue checks nothing itself, so the checks come first here.
    EnsurePropertyApplicable(property);
    // A direct property's value comes from its getter, past the store and past coercion.
    if (property.IsDirect())
        return property.GetDirectValue(*this);
    return GetValue(property).value;
}

bool PropertyObject::HasLocalValue(const PropertyBase& property) const
{
    EnsurePropertyApplicable(property);
    return PropertyStore::HasLocalValue(m_store, property);
}

// ---- Checks ----

void PropertyObject::EnsurePropertyApplicable(const PropertyBase& property) const
{
    VerifyOwnerThread(m_ownerThreadId);
    EnsureRegistered(property);
    if (!property.IsApplicableTo(*this))
        ThrowNotApplicable(property);
}

void PropertyObject::ThrowNotRegistered(const PropertyBase& property)
{
    throw std::logic_error(std::string("Property '") + property.QualifiedName() + "' is not registered.");
}

void PropertyObject::ThrowNotApplicable(const PropertyBase& property) const
{
    throw std::invalid_argument(std::string("Property '") + property.QualifiedName()
        + "' cannot be applied to object type '" + DynamicTypeName(*this) + "'.");
}

void PropertyObject::ThrowReadOnlyWrite() { throw std::invalid_argument(kReadOnlyWrite); }

void PropertyObject::EnsureMutationAllowed() const
{
    // Validation blocks changes to all objects on this thread, while preparation blocks only the
    // object being prepared; others may still be changed then.
    const Internal::EngineThreadState& thread = Internal::CurrentEngineThreadState();
    if (thread.validating)
        throw std::logic_error(kMutationWhileValidating);
    if (thread.preparing == this)
        throw std::logic_error(kSelfMutationWhilePreparing);
}

void PropertyObject::EnsureWritable(const PropertyBase& property, const char* message) const
{
    // The plain writers call this and the key writers its opposite below, so a property accepts
    // one family of writes and refuses the other. The message names the refused operation.
    if (property.IsReadOnly())
        throw std::invalid_argument(message);
}

void PropertyObject::EnsureReadOnly(const PropertyBase& property, const char* message) const
{
    if (!property.IsReadOnly())
        throw std::invalid_argument(message);
}

ValueBox PropertyObject::ValidateValue(const PropertyBase& property, ValueBox value) const
{
    // Checked twice: NormalizeValue only gets a valid input, and its output may differ and so must
    // pass again. A normalizer that returned an empty box would fail the second check in the base
    // IsValidValue.
    if (!property.IsValidValueFor(*this, value))
        throw std::invalid_argument(kValidationFailed);
    ValueBox normalized = property.NormalizeValue(*this, value);
    if (!property.IsValidValueFor(*this, normalized))
        throw std::invalid_argument(kValidationFailed);
    return normalized;
}

// ---- Writes ----

void PropertyObject::SetValue(const PropertyBase& property, ValueBox value, ValueSource source, ValueKind kind,
    const PropertyStore::PrecedenceKey& key)
{
    EnsureMutationAllowed();
    EnsurePropertyApplicable(property);
    EnsureWritable(property, kReadOnlyWrite);
    EnsureDefinedValueLayer(source, kind);
    WriteValue(property, std::move(value), source, kind, key, true);
}

void PropertyObject::SetValueFromAny(const PropertyBase& property, const std::any& value, ValueSource source,
    ValueKind kind, const PropertyStore::PrecedenceKey& key)
{
    // The type must match exactly: an int for a double property is refused, not converted. An
    // empty any is refused too.
    if (!value.has_value() || value.type() != property.ValueType())
        Detail::ThrowPropertyValueTypeMismatch();
    SetValue(property, property.UnboxExpressionResult(value), source, kind, key);
}

void PropertyObject::SetValueByKey(const PropertyBase& property, ValueBox value)
{
    EnsureMutationAllowed();
    EnsurePropertyApplicable(property);
    EnsureReadOnly(property, kWritableWrittenByKey);
    // Fixed to a Local constant with the default precedence key; false leaves Local entries of
    // other kinds in place.
    WriteValue(property, std::move(value), ValueSource::Local, ValueKind::Constant, {}, false);
}

void PropertyObject::WriteValue(const PropertyBase& property, ValueBox value, ValueSource source, ValueKind kind,
    const PropertyStore::PrecedenceKey& key, bool clearOtherLocalKinds)
{
    ValueBox validated = ValidateValue(property, std::move(value));
    // Settled before the lambda, which compares kind with Constant to choose what to remove.
    if (kind == ValueKind::Default)
        kind = DefaultValueKind(source);
    Internal::EngineMutation mutation(*this);
    mutation.Capture(property, source);
    const bool changed = mutation.WithOpenTransaction([&] {
        bool removed = false;
        // A plain Local value replaces Local bindings; any other Local kind
        // replaces the plain value.
        if (clearOtherLocalKinds && source == ValueSource::Local) {
            removed = kind == ValueKind::Constant
                ? ClearLocalExpression(property)
                : PropertyStore::RemoveEntriesOfKind(m_store, property, ValueSource::Local, ValueKind::Constant);
        }
        const bool stored = PropertyStore::StoreValue(m_store, property, std::move(validated), source, kind, key);
        // Either step counts as a change, so removing a binding is committed even when StoreValue
        // reports nothing new.
        return stored || removed;
    });
    mutation.CommitIfLocal(changed);
}

void PropertyObject::ReplaceLocalConstant(const PropertyBase& property, PropertyStore::Entry& entry, ValueBox value)
{
    // Nothing is checked here, so the caller must have validated the value. The id and a copy of
    // the value are taken first: the value is moved into the store, and the commit should not read
    // the entry after the store has changed it.
    const std::uint64_t entryId = entry.Id;
    ValueBox newValue = value;
    ValueBox oldValue = PropertyStore::ReplaceSoleLocalConstant(m_store, entry, std::move(value));
    EffectiveValueTransaction::CommitReplacedLocalConstant(*this, property, entryId, std::move(oldValue), std::move(newValue));
}

void PropertyObject::ClearValue(const PropertyBase& property, ValueSource source)
{
    EnsureMutationAllowed();
    EnsurePropertyApplicable(property);
    EnsureWritable(property, kReadOnlyClear);
    // False removes this source's entries of every kind, bindings included; ClearValueByKey passes
    // true and removes constants only.
    RemoveValues(property, source, false);
}

void PropertyObject::ClearSourceValue(const PropertyBase& property, ValueSource source) { ClearValue(property, source); }

void PropertyObject::ClearValueByKey(const PropertyBase& property)
{
    EnsureMutationAllowed();
    EnsurePropertyApplicable(property);
    EnsureReadOnly(property, kWritableClearedByKey);
    RemoveValues(property, ValueSource::Local, true);
}

void PropertyObject::RemoveValues(const PropertyBase& property, ValueSource source, bool constantsOnly)
{
    Internal::EngineMutation mutation(*this);
    mutation.Capture(property, source);
    const bool removed = mutation.WithOpenTransaction([&] {
        return constantsOnly ? PropertyStore::RemoveEntriesOfKind(m_store, property, source, ValueKind::Constant)
                             : PropertyStore::RemoveEntries(m_store, property, source);
    });
    mutation.CommitIfLocal(removed);
}

void PropertyObject::SetCurrentValue(const PropertyBase& property, ValueBox value)
{
    EnsureMutationAllowed();
    EnsurePropertyApplicable(property);
    EnsureWritable(property, kReadOnlyCurrentValue);
    ValueBox validated = ValidateValue(property, std::move(value));
    // Base is used below rather than current: with Local 10 under an animated 20, setting 15
    // targets the Local entry, not the animation's. The capture names the same source.
    const EffectiveValueSnapshot snapshot = GetEffectiveValueSnapshot(property);
    // The current value lies over the layer beneath any animation.
    PropertyStore::EntryView target;
    target.EntryId = snapshot.base.entry;
    target.Source = snapshot.base.source;
    target.Kind = snapshot.base.kind;
    Internal::EngineMutation mutation(*this);
    mutation.Capture(property, snapshot.base.source);
    const bool changed = mutation.WithOpenTransaction(
        [&] { return PropertyStore::SetCurrentValue(m_store, property, std::move(validated), target); });
    mutation.CommitIfLocal(changed);
}

// ---- Notifications ----

Subscription PropertyObject::SubscribePropertyChanged(PropertyChangedCallback callback)
{
    VerifyOwnerThread(m_ownerThreadId);
    if (!callback)
        return {};
    if (!m_propertyChanged)
        m_propertyChanged = std::make_unique<Signal<const PropertyChangedEventArgs&>>();
    return m_propertyChanged->Connect(std::move(callback));
}

Subscription PropertyObject::SubscribePropertyChanged(const PropertyBase& property, PropertyChangedCallback callback)
{
    EnsurePropertyApplicable(property);
    if (!callback)
        return {};
    if (!m_propertyChanged)
        m_propertyChanged = std::make_unique<Signal<const PropertyChangedEventArgs&>>();
    // The filter compares addresses and can keep the pointer because descriptors are never
    // destroyed. The lambda is called for every change on the object and passes on only those of
    // this property.
    return m_propertyChanged->Connect(
        [filter = &property, callback = std::move(callback)](const PropertyChangedEventArgs& args) {
            if (args.property == filter)
                callback(args);
        });
}

Subscription PropertyObject::SubscribeBaseValueChanged(BaseValueChangedCallback callback)
{
    VerifyOwnerThread(m_ownerThreadId);
    if (!callback)
        return {};
    if (!m_engineSignals)
        m_engineSignals = std::make_unique<EngineSignals>();
    return m_engineSignals->baseValueChanged.Connect(std::move(callback));
}

Subscription PropertyObject::SubscribeBaseValueChanged(const PropertyBase& property, BaseValueChangedCallback callback)
{
    EnsurePropertyApplicable(property);
    if (!callback)
        return {};
    if (!m_engineSignals)
        m_engineSignals = std::make_unique<EngineSignals>();
    return m_engineSignals->baseValueChanged.Connect(
        [filter = &property, callback = std::move(callback)](const Internal::BaseValueChangedEventArgs& args) {
            if (args.property == filter)
                callback(args);
        });
}

bool PropertyObject::IsPropertyChangePending(const PropertyBase& property) const
{
    VerifyOwnerThread(m_ownerThreadId);
    // Only the preparation of this very object can yield true; outside it the answer is false even
    // with a transaction open.
    if (Internal::CurrentEngineThreadState().preparing != this || m_openTransaction == nullptr)
        return false;
    const auto& records = m_openTransaction->records;
    // The scan begins at the transaction's own start: with start 3 and five records, only indexes
    // 3 and 4 are read.
    for (std::size_t i = m_openTransaction->start; i < records.size(); ++i) {
        const EffectiveValueChangeRecord& record = records[i];
        // A record without an after state is passed over, and so is one whose coerced values are
        // equal: raising 10 to 15 under a coercer that caps at 10 is not pending.
        if (record.property == &property && record.after
            && !property.AreEqual(record.before.current.value, record.after->current.value))
            return true;
    }
    return false;
}

void PropertyObject::ValidateDirectPropertyChange(const PropertyBase& property, const std::type_info& valueType)
{
    // RaiseDirectPropertyChanged repeats only the thread check, so this must run before it.
    EnsureMutationAllowed();
    EnsurePropertyApplicable(property);
    if (!property.IsDirect())
        throw std::invalid_argument(kNotDirect);
    if (!ValueBox::IsSameType(&valueType, &property.ValueType()))
        throw std::invalid_argument(kDirectTypeMismatch);
}

void PropertyObject::RaiseDirectPropertyChanged(const PropertyBase& property, ValueBox oldValue, ValueBox newValue)
{
    VerifyOwnerThread(m_ownerThreadId);
    // Both values are moved into args, so the call below has to take the old value from there. No
    // store entry lies behind a direct property, hence the fixed source and kinds.
    const PropertyChangedEventArgs args { &property, ValueSource::Default, ValueKind::Constant, ValueKind::Constant,
        std::move(oldValue), std::move(newValue) };
    EffectiveValueTransaction::PublishPropertyChanged(*this, args, args.oldValue, ValueKind::Constant);
}

// ---- Expression target ----

std::weak_ptr<PropertyObject::ExpressionTargetState> PropertyObject::GetExpressionTargetState()
{
    VerifyOwnerThread(m_ownerThreadId);
    // Callers of this method get a weak reference; the object keeps an owning one.
    return EnsureExpressionTargetState();
}

std::shared_ptr<PropertyObject::ExpressionTargetState> PropertyObject::EnsureExpressionTargetState()
{
    if (!m_expressionTarget) {
        m_expressionTarget = std::make_shared<ExpressionTargetState>(this);
        // The dispatcher is read at creation because SetExpressionTargetRoot ignores changes made
        // before the state exists.
        m_expressionTarget->SetDispatcher(GetDispatcher());
    }
    return m_expressionTarget;
}

void PropertyObject::SetExpressionTargetRoot(const DispatcherHandle* dispatcher)
{
    if (m_expressionTarget)
        m_expressionTarget->SetDispatcher(dispatcher);
}

PropertyObject* PropertyObject::ExpressionTargetState::TryGetTarget(const std::weak_ptr<ExpressionTargetState>& state)
{
    // The locked pointer keeps the state, and so its mutex, alive through GetTarget. Null comes
    // back both when the state is gone and when the object has cleared itself from it.
    const std::shared_ptr<ExpressionTargetState> locked = state.lock();
    return locked ? locked->GetTarget() : nullptr;
}

PropertyObject* PropertyObject::ExpressionTargetState::GetTarget() const
{
    std::lock_guard lock(m_mutex);
    return m_target;
}

void PropertyObject::ExpressionTargetState::ClearTarget()
{
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

void PropertyObject::ExpressionTargetState::SetDispatcher(const DispatcherHandle* dispatcher)
{
    std::lock_guard lock(m_mutex);
    // The handle is copied, so the caller's pointer is not kept. Null is stored as a default
    // handle with the flag false, which tells it apart from a default handle that was passed in.
    m_dispatcher = dispatcher != nullptr ? *dispatcher : DispatcherHandle();
    m_hasDispatcher = dispatcher != nullptr;
}

DispatcherHandle PropertyObject::ExpressionTargetState::GetDispatcher() const
{
    // Returns a copy. HasDispatcher takes the lock anew, so a change can fall between the two
    // calls.
    std::lock_guard lock(m_mutex);
    return m_dispatcher;
}

bool PropertyObject::ExpressionTargetState::HasDispatcher() const
{
    std::lock_guard lock(m_mutex);
    return m_hasDispatcher;
}

} // namespace Tovalin
