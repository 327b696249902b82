/*
 * Implements a typed property whose default, flags and callbacks can differ between owner classes.
 * Registration builds the descriptor; AddOwner then copies the owner state, adds an entry,
 * recomputes depths and publishes the copy once the base owners are all known. The first metadata
 * lookup seals the property, after which AddOwner throws. From then on one registration is chosen
 * per runtime type and cached. Queries for an object read that choice and fall back to the
 * property's own metadata when there is none.
 */
#pragma once

#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/PropertyRegistry.h"
#include "tovalin/properties/RuntimeTypeMemo.h"
#include "tovalin/properties/StyledPropertyMetadata.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace Tovalin {

namespace Detail {

// The base is named by type rather than by index because it may be registered after the owner that
// refers to it. It is null for an owner without a base.
struct OwnerLink {
    const std::type_info* ownerType;
    const std::type_info* baseOwnerType;
};

// Writes each link's depth along its chain of base owners (1 for no base).
// Returns false, leaving later depths alone, at the first base owner that is
// neither the property's own class nor an added owner; throws on a cycle.
bool ComputeOwnerDepths(const std::type_info& propertyOwner, std::span<const OwnerLink> links, std::span<std::uint64_t> depths);

[[noreturn]] void ThrowDefaultValueFailedValidation();
[[noreturn]] void ThrowOwnerDefaultValueFailedValidation();
[[noreturn]] void ThrowOwnerMetadataSealed(const char* qualifiedName);
[[noreturn]] void ThrowOwnerAlreadyRegistered();
[[noreturn]] void ThrowOwnerGraphIncomplete(const char* qualifiedName);
[[noreturn]] void ThrowOwnerMetadataAmbiguous();

} // namespace Detail

// A stored, stylable property, optionally inherited, whose metadata further
// owner classes may refine with AddOwner until the property is first used.
template <class T>
class StyledProperty : public PropertyBase {
public:
    using Metadata = StyledPropertyMetadata<T>;
    using OwnerCheckFunction = bool (*)(const PropertyObject&);

    // One AddOwner call; never changed after it is made.
    struct OwnerRegistration {
        const std::type_info* OwnerType;
        const std::type_info* BaseOwnerType;
        // The outcome is cached per runtime type, so it must depend on the object's type and not
        // on its state.
        OwnerCheckFunction OwnerCheck;
        T DefaultValue;
        PropertyFlags Flags;
        // This and the next two callbacks are empty only when the property has none either,
        // because AddOwner fills the gaps.
        typename Metadata::ValidatorFunction Validator;
        typename Metadata::NormalizerFunction Normalizer;
        typename Metadata::CoercerFunction Coercer;
        DependencyList CoercionDependencies;
    };

    struct OwnerEntry {
        // Copies of the state share the registration, so its address stays the same. Cached
        // matches and dependency keys rely on that address.
        std::shared_ptr<const OwnerRegistration> Registration;
        // At least 1, and greater the longer the chain of base owners; recomputed whenever an
        // owner is added.
        std::uint64_t Depth;
        // Carried along when the state is copied, so a later AddOwner does not register the same
        // dependencies again.
        bool DependenciesLinked;
    };

    struct OwnerState {
        std::vector<OwnerEntry> Owners;
        // False while an owner names a base that has not been added; such a state is neither
        // published nor accepted for sealing.
        bool Complete = true;
    };

    // Cached per runtime type, so that one lookup answers every question a
    // typed read or write asks.
    struct OwnerMetadataMatch {
        // Null means the property's own metadata applies. Otherwise it points into the published
        // state, which stays in place once the property is sealed.
        const OwnerRegistration* Registration;
        // Can be true together with a registration, in which case the registration's metadata
        // still takes precedence.
        bool IsOwnerInstance;
        bool hasCoercer; // reading runs a coercion callback
        bool hasValueCallbacks; // a validation, normalisation or coercion callback applies

        bool IsApplicable() const noexcept { return IsOwnerInstance || Registration != nullptr; }
    };

    template <class Owner>
    static const StyledProperty* Register(const char* simpleName, Metadata metadata, DependencyList&& coercionDependencies = {})
    {
        return RegisterFor<Owner>(simpleName, std::move(metadata), std::move(coercionDependencies), false);
    }

    template <class Owner>
    static const StyledProperty* RegisterReadOnly(const char* simpleName, Metadata metadata, DependencyList&& coercionDependencies = {})
    {
        return RegisterFor<Owner>(simpleName, std::move(metadata), std::move(coercionDependencies), true);
    }

    template <class AddedOwner>
    const StyledProperty* AddOwner(Metadata metadata, const std::type_info* baseOwnerType = nullptr,
        DependencyList&& coercionDependencies = {}) const;

    // Adopts the property with a copy of its own default, flags and callbacks.
    template <class AddedOwner>
    const StyledProperty* AddOwner() const
    {
        Metadata own(m_defaultValue, Flags());
        own.Validator = m_validator;
        own.Normalizer = m_normalizer;
        own.Coercer = m_coercer;
        return AddOwner<AddedOwner>(std::move(own));
    }

    // Cached nodes live as long as the property, so the answer is a reference.
    const OwnerMetadataMatch& FindOwnerMetadata(const PropertyObject& object) const;
    void SealOwnerMetadata() const;

    // The property's own default, whatever the object; GetDefaultValueFor takes added owners into
    // account.
    const T& DefaultValue() const noexcept { return m_defaultValue; }
    // Whether the property's own registration has a coercion callback.
    bool HasCoercer() const noexcept { return static_cast<bool>(m_coercer); }
    const std::type_info& OwnerClass() const noexcept { return *m_ownerClass; }

    ~StyledProperty() override;

    // Final where the typed reads and writes of PropertyObject answer the same
    // question from one owner lookup.
    PropertyFlags GetOwnerFlags(const PropertyObject& object) const final;
    bool IsApplicableTo(const PropertyObject& object) const final;
    std::optional<PropertyFlags> FindApplicableOwnerFlags(const PropertyObject& object) const final;
    bool IsReadOnly() const override { return m_isReadOnly; }
    const std::type_info& OwnerType() const override { return *m_ownerClass; }
    const std::type_info& HostType() const override { return *m_ownerClass; }
    bool IsInheritable() const override;
    bool InheritsWhereverApplicable() const final;
    ValueBox GetDefaultValue() const override { return ValueBox::BoxCopy(m_defaultValue); }
    ValueBox GetDefaultValueFor(const PropertyObject& object) const override;
    bool AreEqual(const ValueBox& a, const ValueBox& b) const final { return Detail::BoxesHoldEqualValues<T>(a, b); }
    ValueBox Coerce(const PropertyObject& object, const ValueBox& value) const override;
    ValueBox CoerceForOwner(const PropertyObject& object, const ValueBox& value) const final;
    // CoerceForOwner for a value already read as T, given the owner's
    // registration (null for none): typed reads box nothing this way.
    T CoerceTypedForOwner(const PropertyObject& object, const OwnerRegistration* registration, T value) const;
    bool HasCoercerFor(const PropertyObject& object) const final;
    ValueBox NormalizeValue(const PropertyObject& object, const ValueBox& value) const final;
    bool IsValidValue(const ValueBox& value) const override;
    bool IsValidValueFor(const PropertyObject& object, const ValueBox& value) const final;
    ValueBox UnboxExpressionResult(const std::any& value) const override;
    std::any CheckStoredType(const ValueBox& value) const override;
    bool MatchesOwnerRegistration(const PropertyObject& object, const void* ownerKey) const override;

protected:
    StyledProperty(std::string simpleName, std::string qualifiedName, const std::type_info& ownerClass,
        OwnerCheckFunction ownerCheck, Metadata&& metadata, DependencyList&& coercionDependencies, bool readOnly);

private:
    template <class Owner>
    static const StyledProperty* RegisterFor(const char* simpleName, Metadata&& metadata, DependencyList&& dependencies, bool readOnly)
    {
        std::string qualifiedName = MakeQualifiedName<Owner>(simpleName);
        // Uses new because the constructor is protected and out of reach for make_unique. A
        // default that fails validation throws here, before the registry sees the descriptor.
        std::unique_ptr<StyledProperty> descriptor(new StyledProperty(simpleName, std::move(qualifiedName), typeid(Owner),
            &Detail::IsInstanceOf<Owner, PropertyObject>, std::move(metadata), std::move(dependencies), readOnly));
        return static_cast<const StyledProperty*>(PropertyRegistry::Instance().Register(std::move(descriptor)));
    }

    // Serialises AddOwner and sealing for every styled property of value type T.
    static std::mutex& OwnerMetadataMutex()
    {
        // Never deleted, so it stays usable while other static objects are being destroyed.
        static auto* mutex = new std::mutex;
        return *mutex;
    }

    std::shared_ptr<OwnerState> StartOwnerState() const;
    void ComputeDepths(OwnerState& state) const;
    void LinkOwnerDependencies(OwnerState& state) const;
    const OwnerRegistration* ChooseRegistration(const OwnerState& state, const PropertyObject& object) const;
    const OwnerMetadataMatch& AddOwnerMetadataMatch(const PropertyObject& object, const std::type_info& type) const;
    // Goes through FindOwnerMetadata, so the first query made this way also ends the time in which
    // AddOwner is allowed.
    const OwnerRegistration* RegistrationFor(const PropertyObject& object) const { return FindOwnerMetadata(object).Registration; }

    const std::type_info* m_ownerClass;
    OwnerCheckFunction m_ownerCheck;
    T m_defaultValue;
    typename Metadata::ValidatorFunction m_validator;
    typename Metadata::NormalizerFunction m_normalizer;
    typename Metadata::CoercerFunction m_coercer;
    bool m_isReadOnly;

    // Owner metadata. The sealed flag and the registrations flag are read
    // without the lock, so they are atomics published with release stores.
    mutable std::atomic<bool> m_hasOwnerRegistrations { false };
    // The latest complete state. It is replaced as a whole and not edited, so readers can use it
    // without the lock.
    mutable std::atomic<std::shared_ptr<const OwnerState>> m_publishedOwners;
    // The latest state, complete or not, from which the next AddOwner starts. Read and written
    // under the mutex.
    mutable std::shared_ptr<const OwnerState> m_workingOwners;
    mutable std::atomic<bool> m_ownerMetadataSealed { false };
    // Guarded by the mutex, like the working state it describes.
    mutable bool m_ownerGraphIncomplete = false;
    // Filled only after sealing, so a cached match cannot be outdated by another owner.
    Detail::RuntimeTypeMemo<OwnerMetadataMatch> m_ownerLookup;
};

template <class T>
StyledProperty<T>::StyledProperty(std::string simpleName, std::string qualifiedName, const std::type_info& ownerClass,
    OwnerCheckFunction ownerCheck, Metadata&& metadata, DependencyList&& coercionDependencies, bool readOnly)
    : PropertyBase(std::move(simpleName), std::move(qualifiedName), typeid(T), metadata.Flags, std::move(coercionDependencies))
    , m_ownerClass(&ownerClass)
    , m_ownerCheck(ownerCheck)
    , m_defaultValue(std::move(metadata.DefaultValue))
    , m_validator(std::move(metadata.Validator))
    , m_normalizer(std::move(metadata.Normalizer))
    , m_coercer(std::move(metadata.Coercer))
    , m_isReadOnly(readOnly)
{
    // Checks the stored member, because the metadata value has been moved from by now. The default
    // is validated but neither normalised nor coerced.
    if (m_validator && !m_validator(m_defaultValue))
        Detail::ThrowDefaultValueFailedValidation();
}

template <class T>
StyledProperty<T>::~StyledProperty() = default;

template <class T>
template <class AddedOwner>
const StyledProperty<T>* StyledProperty<T>::AddOwner(Metadata metadata, const std::type_info* baseOwnerType,
    DependencyList&& coercionDependencies) const
{
    if (metadata.Validator && !metadata.Validator(metadata.DefaultValue))
        Detail::ThrowOwnerDefaultValueFailedValidation();

    // An owner can replace a callback but not remove one, since an empty one falls back to the
    // property's. The default and flags are taken exactly as given.
    auto registration = std::make_shared<const OwnerRegistration>(OwnerRegistration {
        &typeid(AddedOwner),
        baseOwnerType,
        &Detail::IsInstanceOf<AddedOwner, PropertyObject>,
        std::move(metadata.DefaultValue),
        metadata.Flags,
        metadata.Validator ? std::move(metadata.Validator) : m_validator,
        metadata.Normalizer ? std::move(metadata.Normalizer) : m_normalizer,
        metadata.Coercer ? std::move(metadata.Coercer) : m_coercer,
        std::move(coercionDependencies),
    });

    // Declared before the lock so that a refused registration's callbacks are
    // destroyed after it is released.
    std::shared_ptr<OwnerState> state;
    std::lock_guard lock(OwnerMetadataMutex());
    // A relaxed load is enough, because the flag is set under this same mutex.
    if (m_ownerMetadataSealed.load(std::memory_order_relaxed))
        Detail::ThrowOwnerMetadataSealed(QualifiedName());

    // The steps below edit a private copy. A duplicate owner or a cycle throws before the copy is
    // stored, leaving the earlier state in force.
    state = StartOwnerState();
    for (const OwnerEntry& entry : state->Owners) {
        if (ValueBox::IsSameType(entry.Registration->OwnerType, &typeid(AddedOwner)))
            Detail::ThrowOwnerAlreadyRegistered();
    }
    // Depth 1 is a starting value that remains if the depth computation stops before reaching this
    // entry.
    state->Owners.push_back(OwnerEntry { std::move(registration), 1, false });
    state->Complete = false;
    ComputeDepths(*state);
    // Dependencies wait for a complete graph. If B is added on base A before A is, nothing is
    // linked or published; adding A, with no base, gives B depth 2, links both and publishes them.
    if (state->Complete)
        LinkOwnerDependencies(*state);

    m_workingOwners = state;
    m_ownerGraphIncomplete = !state->Complete;
    if (state->Complete)
        m_publishedOwners.store(state, std::memory_order_release);
    // Stored after the published state, so a reader that sees the flag set also sees the state
    // stored before it.
    m_hasOwnerRegistrations.store(true, std::memory_order_release);
    return this;
}

// The caller must hold the mutex. The working state is preferred because it can be ahead of the
// published one, and the copy keeps readers of the old state undisturbed.
template <class T>
std::shared_ptr<typename StyledProperty<T>::OwnerState> StyledProperty<T>::StartOwnerState() const
{
    std::shared_ptr<const OwnerState> previous = m_workingOwners;
    if (previous == nullptr)
        previous = m_publishedOwners.load(std::memory_order_acquire);
    if (previous == nullptr)
        return std::make_shared<OwnerState>();
    return std::make_shared<OwnerState>(*previous);
}

template <class T>
void StyledProperty<T>::ComputeDepths(OwnerState& state) const
{
    std::vector<Detail::OwnerLink> links;
    links.reserve(state.Owners.size());
    for (const OwnerEntry& entry : state.Owners)
        links.push_back({ entry.Registration->OwnerType, entry.Registration->BaseOwnerType });
    std::vector<std::uint64_t> depths(state.Owners.size());
    // Filled with the current depths because the computation leaves entries after a missing base
    // untouched; copying back would otherwise set those to 0.
    for (std::size_t i = 0; i < depths.size(); ++i)
        depths[i] = state.Owners[i].Depth;

    const bool complete = Detail::ComputeOwnerDepths(*m_ownerClass, links, depths);
    for (std::size_t i = 0; i < depths.size(); ++i)
        state.Owners[i].Depth = depths[i];
    state.Complete = complete;
}

template <class T>
void StyledProperty<T>::LinkOwnerDependencies(OwnerState& state) const
{
    // Collects the owners not yet linked, including any added while the graph was incomplete. Each
    // group is keyed by the registration's address, the same address MatchesOwnerRegistration
    // compares.
    std::vector<CoercionDependencyGroup> groups;
    for (const OwnerEntry& entry : state.Owners) {
        if (!entry.DependenciesLinked && !entry.Registration->CoercionDependencies.empty())
            groups.push_back({ &entry.Registration->CoercionDependencies, entry.Registration.get() });
    }
    if (!groups.empty())
        RegisterCoercionDependencies(*this, groups);
    // Marked after the call, so if it throws, no entry is recorded as linked.
    for (OwnerEntry& entry : state.Owners)
        entry.DependenciesLinked = true;
}

// Ends the period in which owners may be added. Calling it again does nothing, and the first check
// keeps that path free of the lock.
template <class T>
void StyledProperty<T>::SealOwnerMetadata() const
{
    if (m_ownerMetadataSealed.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(OwnerMetadataMutex());
    // Checked again because another thread may have sealed the property while this one waited for
    // the lock.
    if (m_ownerMetadataSealed.load(std::memory_order_relaxed))
        return;
    // Throws before the flag is set, so the property stays open and the missing AddOwner can still
    // complete the graph.
    if (m_ownerGraphIncomplete && !(m_workingOwners != nullptr && m_workingOwners->Complete))
        Detail::ThrowOwnerGraphIncomplete(QualifiedName());
    m_ownerMetadataSealed.store(true, std::memory_order_release);
}

// Picks the matching registration with the greatest depth, or null when none matches. For an
// object that matches A at depth 2 and B at depth 3, B wins in whatever order they were added.
template <class T>
const typename StyledProperty<T>::OwnerRegistration* StyledProperty<T>::ChooseRegistration(
    const OwnerState& state, const PropertyObject& object) const
{
    const OwnerRegistration* chosen = nullptr;
    std::uint64_t greatestDepth = 0;
    bool tied = false;
    for (const OwnerEntry& entry : state.Owners) {
        if (!entry.Registration->OwnerCheck(object))
            continue;
        if (entry.Depth > greatestDepth) {
            chosen = entry.Registration.get();
            greatestDepth = entry.Depth;
            // A deeper match settles an earlier tie: depths 1, 1, 2 choose the last, while 2, 1, 1
            // never tie.
            tied = false;
        } else if (entry.Depth == greatestDepth) {
            tied = true;
        }
    }
    // Decided only after the loop, since a later and deeper entry may still settle a tie.
    if (tied)
        Detail::ThrowOwnerMetadataAmbiguous();
    return chosen;
}

template <class T>
const typename StyledProperty<T>::OwnerMetadataMatch& StyledProperty<T>::FindOwnerMetadata(const PropertyObject& object) const
{
    // Sealing comes first because the cache must not be filled while owners can still be added. It
    // throws if the owner graph is incomplete.
    if (!m_ownerMetadataSealed.load(std::memory_order_acquire))
        SealOwnerMetadata();
    const std::type_info& type = Detail::DynamicTypeOf(object);
    if (const OwnerMetadataMatch* cached = m_ownerLookup.Find(type))
        return *cached;
    // Threads that miss at the same moment work out equal matches, since sealed metadata no longer
    // changes.
    return AddOwnerMetadataMatch(object, type);
}

template <class T>
const typename StyledProperty<T>::OwnerMetadataMatch& StyledProperty<T>::AddOwnerMetadataMatch(
    const PropertyObject& object, const std::type_info& type) const
{
    // Asked separately from the added owners, because either one is enough to make the property
    // applicable.
    const bool isOwnerInstance = m_ownerCheck(object);
    const OwnerRegistration* chosen = nullptr;
    // The flag spares properties without added owners the load of a shared pointer.
    if (m_hasOwnerRegistrations.load(std::memory_order_acquire)) {
        std::shared_ptr<const OwnerState> published = m_publishedOwners.load(std::memory_order_acquire);
        if (published != nullptr && !published->Owners.empty())
            chosen = ChooseRegistration(*published, object);
    }
    // The two sets of callbacks are not combined here; a chosen registration already holds the
    // property's callback wherever its own was left out.
    const bool hasCoercer = chosen != nullptr ? static_cast<bool>(chosen->Coercer) : static_cast<bool>(m_coercer);
    const bool hasValidation = chosen != nullptr ? chosen->Validator || chosen->Normalizer : m_validator || m_normalizer;

    // With a validator and no other callback, hasCoercer is false and hasValueCallbacks is true.
    return m_ownerLookup.Add(type, OwnerMetadataMatch { chosen, isOwnerInstance, hasCoercer, hasCoercer || hasValidation });
}

// Does not test applicability: an object that matches no owner gets the property's own flags,
// where FindApplicableOwnerFlags returns nothing.
template <class T>
PropertyFlags StyledProperty<T>::GetOwnerFlags(const PropertyObject& object) const
{
    const OwnerRegistration* registration = RegistrationFor(object);
    return registration != nullptr ? registration->Flags : Flags();
}

template <class T>
bool StyledProperty<T>::IsApplicableTo(const PropertyObject& object) const
{
    return FindOwnerMetadata(object).IsApplicable();
}

template <class T>
std::optional<PropertyFlags> StyledProperty<T>::FindApplicableOwnerFlags(const PropertyObject& object) const
{
    const OwnerMetadataMatch& match = FindOwnerMetadata(object);
    if (!match.IsApplicable())
        return std::nullopt;
    return match.Registration != nullptr ? match.Registration->Flags : Flags();
}

// True only if the property and all its added owners inherit. One added owner without the flag
// makes this false, while IsInheritable stays true.
template <class T>
bool StyledProperty<T>::InheritsWhereverApplicable() const
{
    // Returns before sealing, as added owners cannot change this answer.
    if (!Flags().Inherits)
        return false;
    if (!m_ownerMetadataSealed.load(std::memory_order_acquire))
        SealOwnerMetadata();
    if (!m_hasOwnerRegistrations.load(std::memory_order_acquire))
        return true;
    std::shared_ptr<const OwnerState> published = m_publishedOwners.load(std::memory_order_acquire);
    if (published == nullptr)
        return true;
    for (const OwnerEntry& entry : published->Owners) {
        if (!entry.Registration->Flags.Inherits)
            return false;
    }
    return true;
}

// True if the property or at least one added owner inherits. It seals first, so the answer cannot
// change later and the call itself closes AddOwner.
template <class T>
bool StyledProperty<T>::IsInheritable() const
{
    SealOwnerMetadata();
    if (Flags().Inherits)
        return true;
    if (!m_hasOwnerRegistrations.load(std::memory_order_acquire))
        return false;
    std::shared_ptr<const OwnerState> published = m_publishedOwners.load(std::memory_order_acquire);
    if (published == nullptr)
        return false;
    for (const OwnerEntry& entry : published->Owners) {
        if (entry.Registration->Flags.Inherits)
            return true;
    }
    return false;
}

// An object without a matching registration gets the property's own default, even if the property
// does not apply to it.
template <class T>
ValueBox StyledProperty<T>::GetDefaultValueFor(const PropertyObject& object) const
{
    const OwnerRegistration* registration = RegistrationFor(object);
    return ValueBox::BoxCopy(registration != nullptr ? registration->DefaultValue : m_defaultValue);
}

// Runs the property's own callback even when the object has an owner registration; CoerceForOwner
// makes that choice. A value of another type is returned unchanged.
template <class T>
ValueBox StyledProperty<T>::Coerce(const PropertyObject& object, const ValueBox& value) const
{
    const T* typed = value.TryUnbox<T>();
    if (typed == nullptr || !m_coercer)
        return value;
    // Made only when a callback is about to run and held until it returns, because the callback
    // receives the object and could read this property again.
    const Detail::CoercionReentryGuard guard(object, *this);
    return ValueBox::Box(m_coercer(object, *typed));
}

template <class T>
ValueBox StyledProperty<T>::CoerceForOwner(const PropertyObject& object, const ValueBox& value) const
{
    const T* typed = value.TryUnbox<T>();
    if (typed == nullptr)
        return value;
    const OwnerRegistration* registration = RegistrationFor(object);
    // Handed on before any guard is made here, since Coerce makes one for the same object and
    // property. The call is virtual, so a derived class's Coerce takes part.
    if (registration == nullptr)
        return Coerce(object, value);
    if (!registration->Coercer)
        return value;
    const Detail::CoercionReentryGuard guard(object, *this);
    return ValueBox::Box(registration->Coercer(object, *typed));
}

// Trusts the caller to pass the registration found for this very object, because nothing is looked
// up or checked here.
template <class T>
T StyledProperty<T>::CoerceTypedForOwner(const PropertyObject& object, const OwnerRegistration* registration, T value) const
{
    // Both choices are const members of the same type, so the reference binds to the stored
    // callback without copying it.
    const auto& coercer = registration != nullptr ? registration->Coercer : m_coercer;
    if (!coercer)
        return value;
    const Detail::CoercionReentryGuard guard(object, *this);
    return coercer(object, std::move(value));
}

template <class T>
bool StyledProperty<T>::HasCoercerFor(const PropertyObject& object) const
{
    const OwnerRegistration* registration = RegistrationFor(object);
    return registration != nullptr ? static_cast<bool>(registration->Coercer) : static_cast<bool>(m_coercer);
}

template <class T>
ValueBox StyledProperty<T>::NormalizeValue(const PropertyObject& object, const ValueBox& value) const
{
    const T* typed = value.TryUnbox<T>();
    if (typed == nullptr)
        return value;
    const OwnerRegistration* registration = RegistrationFor(object);
    // The normalizer receives the value but not the object, so it is called without a re-entry
    // guard.
    const auto& normalizer = registration != nullptr ? registration->Normalizer : m_normalizer;
    if (!normalizer)
        return value;
    return ValueBox::Box(normalizer(*typed));
}

template <class T>
bool StyledProperty<T>::IsValidValue(const ValueBox& value) const
{
    const T* typed = value.TryUnbox<T>();
    // A value of another type is invalid even when there is no validator.
    return typed != nullptr && (!m_validator || m_validator(*typed));
}

template <class T>
bool StyledProperty<T>::IsValidValueFor(const PropertyObject& object, const ValueBox& value) const
{
    const T* typed = value.TryUnbox<T>();
    if (typed == nullptr)
        return false;
    const OwnerRegistration* registration = RegistrationFor(object);
    // Goes through the virtual IsValidValue, so a derived class's rule applies to objects without
    // a registration. A registration's validator is used instead of that rule, not in addition to
    // it.
    if (registration == nullptr)
        return IsValidValue(value);
    return !registration->Validator || registration->Validator(*typed);
}

template <class T>
ValueBox StyledProperty<T>::UnboxExpressionResult(const std::any& value) const
{
    // The pointer form of any_cast gives null on a mismatch instead of throwing, and needs the
    // exact type: an int is not accepted for a double property.
    const T* typed = std::any_cast<T>(&value);
    if (typed == nullptr)
        Detail::ThrowPropertyValueTypeMismatch();
    return ValueBox::BoxCopy(*typed);
}

template <class T>
std::any StyledProperty<T>::CheckStoredType(const ValueBox& value) const
{
    const T* typed = value.TryUnbox<T>();
    if (typed == nullptr)
        Detail::ThrowStoredPropertyValueTypeMismatch();
    return std::any(*typed);
}

// A null key asks only whether the property applies to the object. Any other key must be the
// address of the registration chosen for the object, so a registration that matches but loses to a
// deeper one gives false.
template <class T>
bool StyledProperty<T>::MatchesOwnerRegistration(const PropertyObject& object, const void* ownerKey) const
{
    if (ownerKey == nullptr)
        return IsApplicableTo(object);
    return RegistrationFor(object) == ownerKey;
}

} // namespace Tovalin
