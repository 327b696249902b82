/*
 * Holds the mutable state of Control: effective enablement, focus, bindings, transitions, classes
 * and pseudo-classes. Bindings and both id lists live in an auxiliary block that is allocated on
 * first write, so read paths must cope with its absence. Names are interned to ids, and a real
 * change to a list ends in BumpStyleState so that styles are evaluated again. Enablement and focus
 * changes pass through SetPseudoClass, which keeps the style names in step with the properties.
 * The Control methods check the owner thread, directly or through the method they call.
 */
#include "tovalin/controls/Control.h"

#include "tovalin/controls/DiagnosticsTrace.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/IVisualRoot.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace Tovalin {

namespace {

// The result points into the vector and is valid only until the vector changes; null means the id
// is absent.
const StringInternerId* FindId(const std::vector<StringInternerId>& ids, StringInternerId id) noexcept
{
    auto found = std::find(ids.begin(), ids.end(), id);
    return found != ids.end() ? &*found : nullptr;
}

// Removes every occurrence, keeping the order of the others; answers whether
// the list became shorter.
bool EraseId(std::vector<StringInternerId>& ids, StringInternerId id)
{
    return std::erase(ids, id) != 0;
}

std::vector<std::string> NamesOf(const std::vector<StringInternerId>& ids)
{
    std::vector<std::string> names;
    names.reserve(ids.size());
    for (StringInternerId id : ids)
        names.emplace_back(StringInterner::GetString(id));
    return names;
}

// Returns a reference to a static so that callers can choose between it and a member list without
// copying or allocating.
const std::vector<StringInternerId>& EmptyIds()
{
    static const std::vector<StringInternerId> empty;
    return empty;
}

} // namespace

Control::AuxiliaryState& Control::EnsureAuxiliaryState()
{
    VerifyOwnerThread(*this);
    if (!m_auxiliaryState)
        m_auxiliaryState = std::make_unique<AuxiliaryState>();
    return *m_auxiliaryState;
}

// Effective enablement

void Control::RefreshIsEffectivelyEnabled()
{
    VerifyOwnerThread(*this);
    const bool enabled = ComputeIsEffectivelyEnabled();
    // Compares with the last published state, so repeated calls without a change announce nothing.
    if (enabled == m_isEffectivelyEnabled)
        return;
    PublishEffectiveEnablement(enabled);
}

void Control::PublishEffectiveEnablement(bool enabled)
{
    // Runs before the cache is touched: if it throws, nothing has changed and a later refresh can
    // try again.
    ValidateDirectPropertyChange(IsEffectivelyEnabledProperty(), typeid(bool));
    const bool previous = m_isEffectivelyEnabled;
    m_isEffectivelyEnabled = enabled;
    // The cache has moved on, so every later step must still run even when
    // one fails: otherwise a disabled control could keep focus and the change
    // would never be published.
    std::exception_ptr failure;
    // Runs one step and stores its exception instead of letting it escape. Only the first failure
    // is kept, and it is rethrown after all steps have run.
    auto guard = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            Internal::KeepFirstException(failure);
        }
    };
    guard([&] { SetPseudoClass("disabled", !enabled); });
    if (!enabled) {
        // Only disabling can make the current focus invalid. The cache and the pseudo-class step
        // come first, so the root looks at a control that is already marked disabled.
        guard([&] {
            if (IVisualRoot* root = GetVisualRoot())
                root->RevalidateFocus(*this);
        });
    }
    guard([&] {
        RaiseDirectPropertyChanged(IsEffectivelyEnabledProperty(), ValueBox::Box(bool(previous)), ValueBox::Box(bool(enabled)));
    });
    if (failure)
        std::rethrow_exception(failure);
}

// Focus state

void Control::SetIsFocused(bool value)
{
    VerifyOwnerThread(*this);
    IsFocusedPropertyKey().SetValue(*this, value);
    SetPseudoClass("focus", value);
    // Gaining focus leaves focus visibility to SetIsFocusVisible; losing it falls through and
    // clears both visible forms, so an unfocused control does not keep a focus ring.
    if (value)
        return;
    IsFocusVisiblePropertyKey().SetValue(*this, false);
    SetPseudoClass("focusvisible", false);
}

void Control::SetIsFocusVisible(bool value)
{
    VerifyOwnerThread(*this);
    IsFocusVisiblePropertyKey().SetValue(*this, value);
    SetPseudoClass("focusvisible", value);
}

// Bindings and transitions

const std::vector<CommandBinding>& Control::GetCommandBindings() const
{
    VerifyOwnerThread(*this);
    static const std::vector<CommandBinding> empty;
    // Without auxiliary state a shared empty list is returned, so reading does not allocate. Use
    // the mutable variant to add entries.
    return m_auxiliaryState ? m_auxiliaryState->commandBindings : empty;
}

std::vector<CommandBinding>& Control::GetMutableCommandBindings()
{
    return EnsureAuxiliaryState().commandBindings;
}

const std::vector<KeyBinding>& Control::GetKeyBindings() const
{
    VerifyOwnerThread(*this);
    static const std::vector<KeyBinding> empty;
    return m_auxiliaryState ? m_auxiliaryState->keyBindings : empty;
}

std::vector<KeyBinding>& Control::GetMutableKeyBindings()
{
    return EnsureAuxiliaryState().keyBindings;
}

// The base control contributes no class-level bindings, so the span is empty.
std::span<const CommandBinding> Control::GetClassCommandBindings() const
{
    VerifyOwnerThread(*this);
    return {};
}

std::span<const KeyBinding> Control::GetClassKeyBindings() const
{
    VerifyOwnerThread(*this);
    return {};
}

const PropertyTransition* Control::FindTransition(const PropertyBase& property) const
{
    VerifyOwnerThread(*this);
    if (!m_transitions)
        return nullptr;
    for (const auto& transition : *m_transitions) {
        // Properties are matched by descriptor address, not by name, which works because each one
        // is registered once and handed out by reference.
        if (transition && &transition->GetProperty() == &property)
            return transition.get();
    }
    return nullptr;
}

void Control::AddTransition(std::unique_ptr<PropertyTransition> transition)
{
    VerifyOwnerThread(*this);
    if (!transition)
        throw std::invalid_argument("A property transition cannot be null.");
    if (!m_transitions)
        m_transitions = std::make_unique<PropertyTransitionList>();
    // One transition per property: a later one replaces the earlier.
    for (auto& existing : *m_transitions) {
        // Assigning to the slot destroys the earlier transition, so pointers obtained from
        // FindTransition for this property become invalid.
        if (&existing->GetProperty() == &transition->GetProperty()) {
            existing = std::move(transition);
            return;
        }
    }
    m_transitions->push_back(std::move(transition));
}

// Classes

void Control::AddClass(std::string_view name)
{
    VerifyOwnerThread(*this);
    if (name.empty())
        return;
    const StringInternerId id = StringInterner::Intern(name);
    // Keeps the list free of duplicates and avoids a style update for a class that is already
    // there.
    if (HasClassId(id))
        return;
    EnsureAuxiliaryState().classIds.push_back(id);
    BumpStyleState(StyleUpdateScope::Self, StyleUpdateReason::State, { StyleStateChangeKind::Class, id });
}

void Control::RemoveClass(std::string_view name)
{
    VerifyOwnerThread(*this);
    if (!m_auxiliaryState)
        return;
    // TryFind does not add the name to the interner. An id of 0 means the name was never interned,
    // so no control can carry it.
    const StringInternerId id = StringInterner::TryFind(name);
    if (id == 0)
        return;
    if (!EraseId(m_auxiliaryState->classIds, id))
        return;
    BumpStyleState(StyleUpdateScope::Self, StyleUpdateReason::State, { StyleStateChangeKind::Class, id });
}

bool Control::HasClass(std::string_view name) const
{
    VerifyOwnerThread(*this);
    const StringInternerId id = StringInterner::TryFind(name);
    return id != 0 && HasClassId(id);
}

bool Control::HasClassId(StringInternerId id) const
{
    VerifyOwnerThread(*this);
    return m_auxiliaryState && FindId(m_auxiliaryState->classIds, id) != nullptr;
}

std::span<const StringInternerId> Control::GetClassIds() const
{
    VerifyOwnerThread(*this);
    return m_auxiliaryState ? std::span<const StringInternerId>(m_auxiliaryState->classIds) : std::span<const StringInternerId>();
}

std::vector<std::string> Control::GetClasses() const
{
    VerifyOwnerThread(*this);
    return NamesOf(m_auxiliaryState ? m_auxiliaryState->classIds : EmptyIds());
}

// Pseudo-classes

void Control::SetPseudoClass(std::string_view name, bool isSet)
{
    VerifyOwnerThread(*this);
    if (name.empty())
        return;
    // Only setting needs to create an id. Clearing an unknown name yields 0 and ends here, since
    // it cannot be present.
    const StringInternerId id = isSet ? StringInterner::Intern(name) : StringInterner::TryFind(name);
    if (id == 0)
        return;
    const bool present = HasPseudoClassId(id);
    if (isSet == present)
        return;
    // The erase branch may dereference the auxiliary state unchecked: it is reached only when the
    // id was found there.
    if (isSet)
        EnsureAuxiliaryState().pseudoClassIds.push_back(id);
    else
        EraseId(m_auxiliaryState->pseudoClassIds, id);

    // The hook runs after the list has changed and before the style update is requested, so an
    // override sees the new state.
    OnPseudoClassChanged(StringInterner::GetString(id), isSet);
    // The check keeps the message strings from being built when tracing is off.
    if (DiagnosticsTrace::IsEnabled()) {
        DiagnosticsTrace::Write("control.pseudo",
            "target=" + DiagnosticsTrace::DescribeObject(*this) + " pseudo=" + std::string(name)
                + (isSet ? " enabled=true" : " enabled=false"));
    }
    BumpStyleState(StyleUpdateScope::Self, StyleUpdateReason::State, { StyleStateChangeKind::PseudoClass, id });
}

bool Control::HasPseudoClass(std::string_view name) const
{
    VerifyOwnerThread(*this);
    const StringInternerId id = StringInterner::TryFind(name);
    return id != 0 && HasPseudoClassId(id);
}

bool Control::HasPseudoClassId(StringInternerId id) const
{
    VerifyOwnerThread(*this);
    return m_auxiliaryState && FindId(m_auxiliaryState->pseudoClassIds, id) != nullptr;
}

std::vector<std::string> Control::GetPseudoClasses() const
{
    VerifyOwnerThread(*this);
    return NamesOf(m_auxiliaryState ? m_auxiliaryState->pseudoClassIds : EmptyIds());
}

void Control::OnPseudoClassChanged(std::string_view, bool)
{
}

} // namespace Tovalin
