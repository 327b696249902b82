/*
 * Keeps the active focus scope and, for each scope, the element it last had focused, so that focus
 * can return when a scope or the window becomes active again. Restoring goes through RequestFocus;
 * clearing for a system change is forced and leaves the memory untouched. LeaveScope and
 * ValidateFocus drop entries whose scope or element goes away.
 */
#include "tovalin/input/FocusManager.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/IFocusScope.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <iterator>

namespace Tovalin {

// Scopes and remembered focus

FocusManager::ScopeReference FocusManager::CaptureScope(IFocusScope* scope)
{
    return ScopeReference { scope, ElementReference(dynamic_cast<LogicalObject*>(scope)) };
}

// A scope that is not an element has no lifetime to check; it leaves through
// LeaveScope before it goes.
IFocusScope* FocusManager::ScopeReference::Resolve() const noexcept
{
    if (element.IsEmpty())
        return scope;
    return element.Resolve() != nullptr ? scope : nullptr;
}

IFocusScope* FocusManager::ScopeReference::ResolveIfAlive() const noexcept
{
    if (element.IsEmpty())
        return scope;
    return element.ResolveIfAlive() != nullptr ? scope : nullptr;
}

IFocusScope* FocusManager::GetActiveScope() const
{
    return m_activeScope.Resolve();
}

Control* FocusManager::GetRememberedFocus(IFocusScope* scope) const
{
    const auto found = m_remembered.find(scope);
    // The map is keyed by address, so the stored reference must still resolve to this scope;
    // otherwise a new scope at a reused address would inherit old focus.
    if (scope == nullptr || found == m_remembered.end() || found->second.scope.Resolve() != scope)
        return nullptr;
    return dynamic_cast<Control*>(found->second.element.Resolve());
}

void FocusManager::RememberScopeFocus(const ElementReference& element)
{
    IFocusScope* scope = GetActiveScope();
    if (scope == nullptr)
        return;
    // An empty element is stored too, recording that the scope has no focus to restore.
    m_remembered.insert_or_assign(scope, RememberedFocus { m_activeScope, element });
}

void FocusManager::ClearForSystemChange()
{
    // Not cancellable, forced and not remembered, so it also works while the window is inactive.
    RequestFocus(nullptr, NavigationMethod::Programmatic, KeyModifier::None, false, true, false);
}

void FocusManager::SetActiveScope(IFocusScope* scope, bool restore)
{
    if (scope == GetActiveScope())
        return;
    // Set before any request, so that the focus is remembered under the new scope.
    m_activeScope = CaptureScope(scope);
    if (scope != nullptr) {
        if (restore) {
            Control* remembered = GetRememberedFocus(scope);
            if (remembered != nullptr && CanFocus(remembered)
                && RequestFocus(remembered, NavigationMethod::Programmatic, KeyModifier::None, true, false, true))
                return;
        } else if (Control* focused = GetFocusedElement(); focused != nullptr && CanFocus(focused)) {
            // Without restore, the new scope adopts the element that has focus now.
            RememberScopeFocus(m_focused);
            return;
        }
        // Restoring was not possible or was refused: focus that is still valid stays where it is.
        // A null scope skips this and clears.
        if (m_focused.IsEmpty() || CanFocus(GetFocusedElement()))
            return;
    }
    ClearForSystemChange();
}

void FocusManager::LeaveScope(IFocusScope* scope)
{
    std::exception_ptr failure;
    if (scope != nullptr && m_activeScope.scope == scope && m_activeScope.ResolveIfAlive() == scope) {
        Internal::CollectFirstException(failure, [&] { ClearForSystemChange(); });
        // Handlers of the clear may have activated another scope, which must stay active.
        if (m_activeScope.scope == scope)
            m_activeScope = ScopeReference {};
    }
    m_remembered.erase(scope);
    Internal::RethrowIfFailed(failure);
}

void FocusManager::SetIsActive(bool active)
{
    if (m_isActive == active)
        return;
    // Set before the clear, so an unforced request from its handlers is only remembered and does
    // not take focus in an inactive window.
    m_isActive = active;
    if (!active) {
        // Remember stays off, so the element returns on reactivation.
        if (!m_focused.IsEmpty())
            ClearForSystemChange();
        return;
    }
    IFocusScope* scope = GetActiveScope();
    Control* remembered = scope != nullptr ? GetRememberedFocus(scope) : nullptr;
    if (remembered != nullptr && CanFocus(remembered))
        RequestFocus(remembered, NavigationMethod::Programmatic, KeyModifier::None, false, false, true);
}

// Removal

bool FocusManager::RemembersFocusFor(const RememberedFocus& entry, IFocusScope* scope, const Visual* subtreeRoot) const
{
    // An entry survives only if its scope is alive, its element can still take focus, and that
    // element lies outside the removed subtree.
    if (entry.scope.ResolveIfAlive() != scope)
        return false;
    LogicalObject* element = entry.element.Resolve();
    if (element == nullptr || !CanFocus(element))
        return false;
    return !Visual::IsVisualAncestorOrSelf(subtreeRoot, dynamic_cast<const Visual*>(element));
}

void FocusManager::ValidateFocus(Visual& subtreeRoot)
{
    bool mustClear = false;
    if (!m_focused.IsEmpty()) {
        // The removed element may no longer resolve normally, so the subtree test uses the
        // reference that only needs it alive.
        const auto* loose = dynamic_cast<const Visual*>(m_focused.ResolveIfAlive());
        mustClear = (loose != nullptr && Visual::IsVisualAncestorOrSelf(&subtreeRoot, loose))
            || m_focused.Resolve() == nullptr || !CanFocus(m_focused.Resolve());
    }
    // Pruned before focus is cleared, since that runs handlers. The clear is remembered, unlike
    // one for deactivation, so the active scope will not bring the removed element back.
    for (auto entry = m_remembered.begin(); entry != m_remembered.end();) {
        if (RemembersFocusFor(entry->second, entry->first, &subtreeRoot))
            ++entry;
        else
            entry = m_remembered.erase(entry);
    }
    // Even while inactive: the removed element must lose focus now.
    if (mustClear)
        SubmitRequest(FocusRequest { ElementReference(), NavigationMethod::Programmatic, KeyModifier::None, false, true,
            true });
}

} // namespace Tovalin
