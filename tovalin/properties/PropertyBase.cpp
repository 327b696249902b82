/*
 * Supplies the default behaviour of property descriptors and keeps the graph that records which
 * properties must be coerced again when another one changes. A descriptor starts with its own list
 * of the sources it depends on; finishing its registration turns that list into nodes on each
 * source, so links run from source to dependent. Writers of the graph share one mutex, while
 * readers walk the published lists without it. The other helpers join names, throw shared errors
 * and keep a per-thread chain of running coercions that refuses re-entry.
 */
#include "tovalin/properties/PropertyBase.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace Tovalin {

namespace {
constexpr const char* kNullDependencySource = "A coercion dependency cannot reference a null source property.";
} // namespace

namespace {

// Process-wide: dependents of one property may be linked by registrations of
// any value type. Taken after the registry or an owner-metadata mutex, never before.
std::mutex& CoercionGraphMutex()
{
    // Never deleted, so the mutex outlives static destruction and late callers can still lock it.
    static auto* mutex = new std::mutex;
    return *mutex;
}

void RemoveDuplicateDependencies(PropertyBase::DependencyList& dependencies)
{
    PropertyBase::DependencyList unique;
    for (const PropertyBase* dependency : dependencies) {
        if (std::find(unique.begin(), unique.end(), dependency) == unique.end())
            unique.push_back(dependency);
    }
    dependencies = std::move(unique);
}

bool HasDependent(const PropertyBase& source, const PropertyBase& dependent, const void* ownerKey)
{
    // The owner key is part of a link's identity, so one dependent may be linked to the same
    // source once for each key.
    for (const auto* node = source.CoercionDependents(); node != nullptr; node = node->Next) {
        if (node->Dependent == &dependent && node->OwnerKey == ownerKey)
            return true;
    }
    return false;
}

// Depth-first over the dependents links, each property visited once.
bool CanReach(const PropertyBase& from, const PropertyBase& target)
{
    std::unordered_set<const PropertyBase*> visited;
    std::vector<const PropertyBase*> pending { &from };
    while (!pending.empty()) {
        const PropertyBase* current = pending.back();
        pending.pop_back();
        if (current == &target)
            return true;
        // Two paths can push the same property twice, as with A to B to D and A to C to D; the
        // second D is dropped here.
        if (!visited.insert(current).second)
            continue;
        for (const auto* node = current->CoercionDependents(); node != nullptr; node = node->Next)
            pending.push_back(node->Dependent);
    }
    return false;
}

// A link that has passed its checks but is not yet on the source's list, where HasDependent could
// find it.
struct PendingLink {
    const PropertyBase* source;
    const void* ownerKey;
};

void CheckDependencySource(const PropertyBase& property, const PropertyBase* source)
{
    if (source == nullptr)
        throw std::invalid_argument(kNullDependencySource);
    if (source->IsDirect())
        throw std::invalid_argument("DirectProperty cannot be used as a coercion dependency source.");
    // The new link will run from source to property, so it closes a cycle exactly when property
    // already leads to source. If B already depends on A, giving A the source B fails, because the
    // walk from A meets B. Owner keys play no part in the walk.
    if (source == &property || CanReach(property, *source))
        Detail::ThrowCoercionCycle();
}

bool IsPending(const std::vector<PendingLink>& pending, const PropertyBase* source, const void* ownerKey)
{
    return std::any_of(pending.begin(), pending.end(),
        [&](const PendingLink& link) { return link.source == source && link.ownerKey == ownerKey; });
}

} // namespace

PropertyBase::PropertyBase(std::string simpleName, std::string qualifiedName, const std::type_info& valueType,
    PropertyFlags flags, DependencyList&& coercionDependencies)
    : m_simpleName(std::move(simpleName))
    , m_qualifiedName(std::move(qualifiedName))
    , m_valueType(&valueType)
    , m_flags(flags)
    , m_coercionDependencies(std::move(coercionDependencies))
{
    if (m_simpleName.empty() || m_qualifiedName.empty())
        throw std::invalid_argument("Property names cannot be empty.");
    // Only nulls are refused this early; direct sources and cycles are checked when the links are
    // made.
    for (const PropertyBase* dependency : m_coercionDependencies) {
        if (dependency == nullptr)
            throw std::invalid_argument(kNullDependencySource);
    }
    RemoveDuplicateDependencies(m_coercionDependencies);
}

PropertyBase::~PropertyBase()
{
    CoercionDependent* node = m_coercionDependents.load(std::memory_order_acquire);
    while (node != nullptr) {
        CoercionDependent* next = node->Next;
        delete node;
        node = next;
    }
}

PropertyFlags PropertyBase::GetOwnerFlags(const PropertyObject&) const
{
    return m_flags;
}

std::optional<PropertyFlags> PropertyBase::FindApplicableOwnerFlags(const PropertyObject& object) const
{
    if (!IsApplicableTo(object))
        return std::nullopt;
    return GetOwnerFlags(object);
}

bool PropertyBase::IsAttached() const
{
    return false;
}

bool PropertyBase::IsDirect() const
{
    return false;
}

bool PropertyBase::IsReadOnly() const
{
    return false;
}

bool PropertyBase::IsInheritable() const
{
    return m_flags.Inherits;
}

bool PropertyBase::InheritsWhereverApplicable() const
{
    return false;
}

ValueBox PropertyBase::GetDirectValue(const PropertyObject&) const
{
    throw std::logic_error("Only direct properties provide a getter-backed value.");
}

ValueBox PropertyBase::GetDefaultValueFor(const PropertyObject&) const
{
    return GetDefaultValue();
}

ValueBox PropertyBase::Coerce(const PropertyObject&, const ValueBox& value) const
{
    return value;
}

ValueBox PropertyBase::CoerceForOwner(const PropertyObject& object, const ValueBox& value) const
{
    // Reads call this one, so a property that overrides only Coerce still has its coercion run.
    return Coerce(object, value);
}

bool PropertyBase::HasCoercerFor(const PropertyObject&) const
{
    return false;
}

ValueBox PropertyBase::NormalizeValue(const PropertyObject&, const ValueBox& value) const
{
    return value;
}

bool PropertyBase::IsValidValue(const ValueBox& value) const
{
    return !value.IsEmpty() && ValueBox::IsSameType(value.Type(), m_valueType);
}

bool PropertyBase::IsValidValueFor(const PropertyObject&, const ValueBox& value) const
{
    return IsValidValue(value);
}

bool PropertyBase::MatchesOwnerRegistration(const PropertyObject& object, const void* ownerKey) const
{
    // A null key stands for every object the property applies to; the base knows no per-owner
    // registrations and so refuses other keys.
    return ownerKey == nullptr && IsApplicableTo(object);
}

void PropertyBase::AssignId(PropertyId id)
{
    if (m_id != 0 || id == 0)
        throw std::logic_error("Property id can only be assigned once.");
    m_id = id;
}

void PropertyBase::FinishRegistration()
{
    const CoercionDependencyGroup own { &m_coercionDependencies, nullptr };
    RegisterCoercionDependencies(*this, std::span(&own, 1));
    m_coercionDependencies.clear();
}

void PropertyBase::RegisterCoercionDependencies(const PropertyBase& property, std::span<const CoercionDependencyGroup> groups)
{
    // Held across both checking and linking; otherwise two threads could each pass the cycle check
    // and together close a cycle.
    std::lock_guard lock(CoercionGraphMutex());

    std::vector<PendingLink> pending;
    for (const CoercionDependencyGroup& group : groups) {
        if (group.dependencies == nullptr)
            continue;
        for (const PropertyBase* source : *group.dependencies) {
            // Pending links all end at this property and open no path out of it, so checking
            // against the linked graph alone is enough.
            CheckDependencySource(property, source);
            if (HasDependent(*source, property, group.ownerKey) || IsPending(pending, source, group.ownerKey))
                continue;
            pending.push_back({ source, group.ownerKey });
        }
    }

    // Allocate every node before linking any, so a failed allocation links nothing.
    std::vector<std::unique_ptr<CoercionDependent>> nodes;
    nodes.reserve(pending.size());
    for (const PendingLink& link : pending)
        nodes.push_back(std::make_unique<CoercionDependent>(CoercionDependent { &property, link.ownerKey, nullptr }));

    // Nothing from here on can throw, which is what makes the registration all or nothing.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const PropertyBase& source = *pending[i].source;
        CoercionDependent* node = nodes[i].release();
        // Relaxed is enough because writers hold the mutex. Next must be set before the release
        // store below, so that a reader who sees the node also sees the rest of the list.
        node->Next = source.m_coercionDependents.load(std::memory_order_relaxed);
        source.m_coercionDependents.store(node, std::memory_order_release);
        // Set after the head, so a reader who sees true also finds a non-empty list.
        source.m_hasCoercionDependents.store(true, std::memory_order_release);
    }
}

namespace Detail {

std::string JoinQualifiedName(std::string_view ownerTypeName, const char* simpleName)
{
    const std::string_view name = simpleName == nullptr ? std::string_view() : std::string_view(simpleName);
    // The dot separates owner and name, so Ns::Box and Width give Ns::Box.Width, and a name with
    // its own dot is refused.
    if (name.empty() || name.find('.') != std::string_view::npos)
        throw std::invalid_argument("Property registration requires a non-empty simple name.");
    std::string qualified;
    qualified.reserve(ownerTypeName.size() + 1 + name.size());
    qualified.append(ownerTypeName).append(".").append(name);
    return qualified;
}

void ThrowPropertyValueTypeMismatch()
{
    throw std::invalid_argument("Property value type does not match the property registration.");
}

void ThrowStoredPropertyValueTypeMismatch()
{
    throw std::invalid_argument("Stored property value type does not match the property registration.");
}

void ThrowCoercionCycle()
{
    throw std::logic_error("Styled-property coercion dependencies must form an acyclic graph.");
}

namespace {

// The innermost running coercion of this thread; each guard links to the one
// it runs inside.
thread_local CoercionReentryGuard* t_innermostCoercion = nullptr;

constexpr const char* kCoercionReentered =
    "A coercion callback cannot read the property it is coercing, directly or through another coercion.";

} // namespace

CoercionReentryGuard::CoercionReentryGuard(const PropertyObject& object, const PropertyBase& property)
    : m_object(&object)
    , m_property(&property)
    , m_outer(t_innermostCoercion)
{
    // The whole chain is searched, not just the innermost guard: if coercing A reads B and B reads
    // A, the match lies behind B's guard. The same property on another object passes.
    for (const CoercionReentryGuard* running = m_outer; running != nullptr; running = running->m_outer) {
        if (running->m_object == m_object && running->m_property == m_property)
            throw std::logic_error(kCoercionReentered);
    }
    // Set only after the search, because a throwing constructor runs no destructor to undo it.
    t_innermostCoercion = this;
}

CoercionReentryGuard::~CoercionReentryGuard()
{
    t_innermostCoercion = m_outer;
}

} // namespace Detail

} // namespace Tovalin
