#pragma once

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationEventArgs.h"
#include "tovalin/automation/AutomationPattern.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

class IAutomationProvider;
class Visual;

// What accessibility clients see of one element: its properties, its place
// in the automation tree, its patterns and the changes it announces. Always
// held by a shared pointer; the owning control caches it and clients may keep
// it longer, so operations that need the owner throw
// AutomationElementNotAvailableException once it is gone.
class AutomationPeer {
public:
    using StructureChangedCallback = std::function<void()>;
    using PatternChangedCallback = std::function<void(const AutomationPatternChangedEventArgs&)>;
    using PropertyChangedCallback = std::function<void(const AutomationPropertyChangedEventArgs&)>;
    using AnnouncementCallback = std::function<void(const AccessibilityAnnouncementEventArgs&)>;

    AutomationPeer() noexcept = default;
    AutomationPeer(const AutomationPeer&) = delete;
    AutomationPeer& operator=(const AutomationPeer&) = delete;
    virtual ~AutomationPeer();

    virtual std::string GetAcceleratorKey() const = 0;
    virtual std::string GetAccessKey() const = 0;
    virtual AutomationControlType GetAutomationControlType() const = 0;
    virtual std::string GetAutomationId() const = 0;
    // In device-independent pixels of the visual root (the client area).
    virtual Rect GetBoundingRectangle() const = 0;
    // In visual order.
    virtual std::vector<std::shared_ptr<AutomationPeer>> GetChildren() const = 0;
    virtual std::string GetClassName() const = 0;
    virtual std::shared_ptr<AutomationPeer> GetLabeledBy() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetHelpText() const = 0;
    virtual std::string GetItemStatus() const = 0;
    virtual std::string GetItemType() const = 0;
    virtual AutomationLiveSetting GetLiveSetting() const = 0;
    virtual std::optional<AutomationLandmarkType> GetLandmarkType() const = 0;
    // 0 is no heading.
    virtual int GetHeadingLevel() const = 0;
    // Null at the root.
    virtual std::shared_ptr<AutomationPeer> GetParent() const = 0;
    // A peer that stands in for this one when focus or a point resolves to it.
    virtual std::shared_ptr<AutomationPeer> GetSubstitutePeer() const;
    virtual bool HasKeyboardFocus() const = 0;
    virtual bool IsContentElement() const = 0;
    virtual bool IsControlElement() const = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool IsKeyboardFocusable() const = 0;
    virtual bool IsOffscreen() const = 0;
    virtual bool IsPassword() const = 0;
    // Throws when focus cannot be given.
    virtual void SetFocus() = 0;
    virtual bool BringIntoView() = 0;
    // The peer's provider base when it implements the pattern's interface,
    // else null; callers cast it back to the interface they asked for.
    virtual IAutomationProvider* GetPattern(AutomationPattern pattern);
    // The same by a raw pattern id as a client sends it; ids the framework
    // does not know give null.
    virtual IAutomationProvider* GetPattern(std::int32_t patternId);
    // Drops every subscription and the owner reference.
    virtual void Disconnect() noexcept = 0;

    Subscription SubscribeStructureChanged(StructureChangedCallback callback);
    Subscription SubscribePatternChanged(PatternChangedCallback callback);
    Subscription SubscribePropertyChanged(PropertyChangedCallback callback);
    Subscription SubscribeAnnouncement(AnnouncementCallback callback);

    // The set of children, or membership in the automation views, changed.
    void RaiseStructureChanged();
    void RaisePatternAvailabilityChanged(AutomationPattern pattern, bool oldAvailable, bool newAvailable);
    // Tells subscribers that an automation property changed, unless the two
    // values are equal (same stored type and equal, or both empty).
    void RaisePropertyChangedEvent(AutomationPropertyId property, ValueBox oldValue, ValueBox newValue);
    void RaiseAnnouncement(std::string message, std::int32_t priority);

    // Throws AutomationElementNotEnabledException unless IsEnabled.
    void ThrowIfNotEnabled() const;

private:
    Signal<> m_structureChanged;
    Signal<const AutomationPatternChangedEventArgs&> m_patternChanged;
    Signal<const AutomationPropertyChangedEventArgs&> m_propertyChanged;
    Signal<const AccessibilityAnnouncementEventArgs&> m_announcement;
};

// The peer that answers for an element: that of the nearest control, from
// the element up, whose peer is a control or content element, followed
// through at most MaxSubstitutePeerSteps substitutes. Null when none.
inline constexpr int MaxSubstitutePeerSteps = 32;
std::shared_ptr<AutomationPeer> ResolveAutomationPeer(Visual* element);
std::shared_ptr<AutomationPeer> FollowSubstitutePeers(std::shared_ptr<AutomationPeer> peer);

} // namespace Tovalin
