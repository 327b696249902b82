#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/tree/ElementReference.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <unordered_map>

namespace Tovalin {

class Control;
class IFocusScope;
class LogicalObject;
class Visual;

// Why focus moves; input code passes these to FocusManager::Focus. Only the
// keyboard makes focus visible.
namespace NavigationMethod {
inline constexpr std::int32_t Programmatic = 1;
inline constexpr std::int32_t Pointer = 2;
inline constexpr std::int32_t Tab = 3;
inline constexpr std::int32_t Directional = 4;

constexpr bool MakesFocusVisible(std::int32_t method) noexcept
{
    return static_cast<std::uint32_t>(method - Tab) <= 1u;
}
} // namespace NavigationMethod

// The keyboard focus of one presentation domain. Every change is one
// transaction of LosingFocus, GettingFocus, LostFocus and GotFocus whose
// handlers may cancel or redirect it; requests made while a change runs are
// queued and run after it. The last focus of each focus scope is remembered,
// and while the window is inactive requests only update that memory.
// UI thread only. The operations input code and its tests replace are virtual.
class FocusManager {
public:
    FocusManager();
    FocusManager(const FocusManager&) = delete;
    FocusManager& operator=(const FocusManager&) = delete;
    virtual ~FocusManager();

    // A cancellable change that is remembered for the active scope. True when
    // focus moved, or the request was queued behind a running change.
    virtual bool Focus(Control* element, std::int32_t navigationMethod, KeyModifiers modifiers);
    bool ClearFocus();
    // A forced request is a system change: LosingFocus cannot veto it, it
    // runs while the window is inactive, and while a change runs only the
    // latest one is kept.
    bool RequestFocus(Control* element, std::int32_t navigationMethod, KeyModifiers modifiers, bool canCancel,
        bool force, bool remember);
    // Focuses the element or its nearest visual ancestor that can take focus,
    // as a pointer press does.
    virtual bool FocusNearestFocusableAncestor(Visual* element, KeyModifiers modifiers);

    // A control that is focusable, effectively enabled, attached, and visible
    // with all its ancestors.
    virtual bool CanFocus(const LogicalObject* element) const;
    // CanFocus and the element's "IsTabStop".
    virtual bool IsTabFocusable(const Control& element) const;
    // Null when nothing has focus or the focused control died or moved.
    virtual Control* GetFocusedElement() const;

    // Null when no scope is active or the active one died or moved.
    virtual IFocusScope* GetActiveScope() const;
    // With restore, the scope's remembered element takes focus; without, the
    // current focus becomes the scope's. Focus that cannot stay is cleared.
    virtual void SetActiveScope(IFocusScope* scope, bool restore);
    // Clears focus when the scope is active, then forgets the scope.
    virtual void LeaveScope(IFocusScope* scope);
    virtual Control* GetRememberedFocus(IFocusScope* scope) const;
    // Becomes the remembered focus of the active scope; nothing without one.
    void RememberScopeFocus(const ElementReference& element);

    // Follows the window's activation: leaving clears focus, returning
    // restores the active scope's remembered element.
    virtual void SetIsActive(bool active);
    // Keys never reach the elements of an inactive window.
    virtual bool IsWindowActive() const { return m_isActive; }

    // Clears focus that lies in the subtree or can no longer stay, and forgets
    // remembered focus that could not be restored.
    virtual void ValidateFocus(Visual& subtreeRoot);
    // Moves on with every request; input code compares it across callouts to
    // notice a focus change in between.
    virtual std::uint64_t GetFocusChangeGeneration() const { return m_generation; }
    // Called with (old, new) after each completed change.
    Subscription SubscribeFocusChanged(std::function<void(Control*, Control*)> callback);

private:
    struct FocusRequest {
        // Empty to clear focus.
        ElementReference target;
        std::int32_t navigationMethod = NavigationMethod::Programmatic;
        KeyModifiers keyModifiers = KeyModifier::None;
        bool canCancel = true;
        bool force = false;
        bool remember = true;
    };

    // A scope is usually an element (window, overlay, popup) and then counts
    // as gone once the element dies or moves.
    struct ScopeReference {
        IFocusScope* scope = nullptr;
        ElementReference element;

        IFocusScope* Resolve() const noexcept;
        IFocusScope* ResolveIfAlive() const noexcept;
    };

    struct RememberedFocus {
        ScopeReference scope;
        ElementReference element;
    };

    static ScopeReference CaptureScope(IFocusScope* scope);
    bool SubmitRequest(FocusRequest request);
    std::optional<FocusRequest> TakeNextRequest(bool failed);
    bool ChangeFocus(const FocusRequest& request);
    bool RunGettingFocus(const FocusRequest& request, Control* oldControl, const ElementReference& old,
        ElementReference& newTarget);
    void ApplyFocusChange(const FocusRequest& request, const ElementReference& old, const ElementReference& newTarget,
        std::exception_ptr& failure);
    Control* ResolveOld(const ElementReference& old, bool force) const;
    bool RemembersFocusFor(const RememberedFocus& entry, IFocusScope* scope, const Visual* subtreeRoot) const;
    void ClearForSystemChange();

    ScopeReference m_activeScope;
    ElementReference m_focused;
    std::unordered_map<IFocusScope*, RememberedFocus> m_remembered;
    std::deque<FocusRequest> m_pending;
    std::optional<FocusRequest> m_pendingForced;
    bool m_changeInProgress = false;
    bool m_isActive = true;
    std::uint64_t m_generation = 0;
    Signal<Control*, Control*> m_focusChanged;
};

} // namespace Tovalin
