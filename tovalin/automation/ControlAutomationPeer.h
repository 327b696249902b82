#pragma once

#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/properties/ValidationError.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

class Control;
class LogicalObject;
struct PropertyChangedEventArgs;

// The peer of a control. It answers from the control's automation
// properties and state, follows the owner's changes (and its ancestors'
// moves) from its construction, and never keeps the owner alive: once the
// owner is gone every operation that needs it throws
// AutomationElementNotAvailableException and the handlers fall silent.
class ControlAutomationPeer : public AutomationPeer {
public:
    explicit ControlAutomationPeer(Control& owner);
    ~ControlAutomationPeer() override;

    std::string GetAcceleratorKey() const override;
    std::string GetAccessKey() const override;
    AutomationControlType GetAutomationControlType() const override;
    std::string GetAutomationId() const override;
    Rect GetBoundingRectangle() const override;
    std::vector<std::shared_ptr<AutomationPeer>> GetChildren() const override;
    std::string GetClassName() const override;
    std::shared_ptr<AutomationPeer> GetLabeledBy() const override;
    std::string GetName() const override;
    std::string GetHelpText() const override;
    std::string GetItemStatus() const override;
    std::string GetItemType() const override;
    AutomationLiveSetting GetLiveSetting() const override;
    std::optional<AutomationLandmarkType> GetLandmarkType() const override;
    int GetHeadingLevel() const override;
    std::shared_ptr<AutomationPeer> GetParent() const override;
    bool HasKeyboardFocus() const override;
    bool IsContentElement() const override;
    bool IsControlElement() const override;
    bool IsEnabled() const override;
    bool IsKeyboardFocusable() const override;
    bool IsOffscreen() const override;
    bool IsPassword() const override;
    void SetFocus() override;
    bool BringIntoView() override;
    void Disconnect() noexcept override;

    // The owner; throws AutomationElementNotAvailableException once it is gone.
    Control& RequireOwner() const;
    // The owner, or null once it is gone.
    Control* TryGetOwner() const noexcept;
    // Whether the owner was made by a control template.
    bool IsTemplatePart() const;

    // Called by the owner when its visual children change.
    void OnOwnerChildrenChanged();
    // Called by the owner when it joins or leaves a control template.
    void OnOwnerTemplatedParentChanged(bool hadTemplatedParent, bool hasTemplatedParent);

protected:
    virtual AutomationControlType GetAutomationControlTypeCore() const;
    virtual std::string GetClassNameCore() const;
    // The name used when neither the owner nor its name source names it.
    virtual std::string GetNameCore() const;
    virtual std::shared_ptr<AutomationPeer> GetNameSourcePeer() const;
    virtual bool IsPasswordCore() const;
    virtual bool IsContentElementCore() const;
    virtual bool IsControlElementCore() const;
    // Every change of an owner property, after the peer's own handling.
    virtual void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args);

private:
    void HandleOwnerPropertyChanged(const PropertyChangedEventArgs& args);
    void RaiseMappedOwnerChange(const PropertyChangedEventArgs& args);
    void RaiseNameChangeSince(const std::optional<std::string>& cachedName);
    void SubscribeValidation();
    void SubscribeAncestors();
    void UpdateNameSource(const std::shared_ptr<AutomationPeer>& source) const;
    void RaiseBoundsChanged();
    bool IsClippedAway() const;
    std::string ComposeHelpText(const std::string& helpText, const std::string& message) const;
    bool IsControlElementIn(AccessibilityView view) const;
    bool IsContentElementIn(AccessibilityView view) const;
    void CancelSubscriptions() noexcept;

    Control* m_owner;
    std::weak_ptr<LogicalObject> m_ownerWeak;
    // A control not held by a shared pointer (a test's local) has no weak
    // reference; the raw pointer alone then says whether it lives.
    bool m_ownerShared;
    Subscription m_ownerSubscription;
    Subscription m_validationSubscription;
    ValidationResult m_validationResult;
    std::vector<Subscription> m_ancestorSubscriptions;
    mutable Subscription m_nameSourceSubscription;
    mutable std::weak_ptr<AutomationPeer> m_nameSource;
    mutable std::optional<std::string> m_cachedName;
};

} // namespace Tovalin
