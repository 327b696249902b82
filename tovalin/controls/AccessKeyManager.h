#pragma once

#include "tovalin/input/RawKeyInput.h"
#include "tovalin/properties/AttachedProperty.h"
#include "tovalin/tree/ElementReference.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

class Control;
class IInputRoot;
class LogicalObject;
class Visual;

// The access keys of one presentation domain: a top level and the popups it
// hosts. It keeps the keys that labels and menu items register, watches Alt
// in the raw key input before it is routed, shows the underlines through
// "ShowAccessKeys" on the top level, and turns a key into the activation of
// a control. UI thread only.
class AccessKeyManager {
public:
    struct Registration {
        std::string key;
        LogicalObject* element = nullptr;
        std::weak_ptr<void> lifetime;
    };

    AccessKeyManager() = default;
    AccessKeyManager(const AccessKeyManager&) = delete;
    AccessKeyManager& operator=(const AccessKeyManager&) = delete;

    static const AttachedProperty<AccessKeyManager, Visual, bool>& ShowAccessKeysProperty();
    static bool GetShowAccessKeys(const Visual& visual);
    // "s", "S" and "save" all give "S"; text that starts outside ASCII stays whole.
    static std::string NormalizeKey(std::string_view text);

    void Register(std::string_view key, LogicalObject& element);
    void Unregister(LogicalObject& element);
    void OnElementDetached(LogicalObject& element);

    // True when the key was consumed and must not be routed.
    bool ProcessKeyInput(IInputRoot& root, const RawKeyInput& input, bool popupOpen);
    // True when a control was activated; a scope limits the search to the
    // elements under it.
    bool ProcessAccessKey(IInputRoot& root, std::string_view text, LogicalObject* scope);
    void Reset(IInputRoot& root);
    void SetAccessKeysShown(IInputRoot& root, bool shown);

    // Menu mode: a menu bar has taken the keyboard. The manager records the
    // bar and the element focused before, so that leaving can give the focus
    // back. A new owner replaces the record.
    void EnterMenuMode(LogicalObject& owner, Control* focusedBefore);
    bool IsInMenuMode(const LogicalObject& owner) const noexcept;
    // Ends menu mode when the owner holds it; with restoreFocus the element
    // recorded at the start gets the focus back when it can still take it.
    // False when the owner did not hold menu mode.
    bool LeaveMenuMode(IInputRoot& root, const LogicalObject& owner, bool restoreFocus);

    bool IsAltDown() const noexcept { return m_altDown; }
    bool IsAltUsed() const noexcept { return m_altUsed; }
    bool AreAccessKeysShown() const noexcept { return m_shown; }
    const std::vector<Registration>& GetRegistrations() const noexcept { return m_registrations; }

private:
    struct Activation;

    void PruneRegistrations(IInputRoot& root);
    bool IsPlacedInDomain(IInputRoot& root, LogicalObject& element) const;
    std::vector<Registration> FindCandidates(const std::string& key, LogicalObject* scope) const;
    std::vector<Activation> FindTargets(const std::vector<Registration>& candidates, const std::string& key,
        LogicalObject* scope, bool multiple) const;
    static LogicalObject* ChooseTarget(IInputRoot& root, const std::vector<Activation>& activations);
    static LogicalObject* RaiseAccessKeyPressed(LogicalObject& element, const std::string& key, bool multiple);
    static bool InvokeAccessKey(IInputRoot& root, LogicalObject& target, const std::string& key, bool multiple);
    bool OnKeyDown(IInputRoot& root, const RawKeyInput& input, bool popupOpen);
    bool OnAltUp(IInputRoot& root);

    std::vector<Registration> m_registrations;
    // Weak: a menu bar or element that is gone simply ends the record.
    ElementReference m_menuModeOwner;
    ElementReference m_focusBeforeMenuMode;
    bool m_altDown = false;
    bool m_altUsed = false;
    bool m_shown = false;
};

} // namespace Tovalin
