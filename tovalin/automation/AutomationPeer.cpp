#include "tovalin/automation/AutomationPeer.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/IExpandCollapseProvider.h"
#include "tovalin/automation/IGridItemProvider.h"
#include "tovalin/automation/IGridProvider.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/automation/IScrollProvider.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/ISelectionProvider.h"
#include "tovalin/automation/ITableItemProvider.h"
#include "tovalin/automation/ITableProvider.h"
#include "tovalin/automation/ITextProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/automation/IValueProvider.h"
#include "tovalin/automation/IVirtualizedItemProvider.h"
#include "tovalin/controls/Control.h"

#include <utility>

namespace Tovalin {

AutomationPeer::~AutomationPeer() = default;

std::shared_ptr<AutomationPeer> AutomationPeer::GetSubstitutePeer() const
{
    return nullptr;
}

namespace {

template <class Pattern>
IAutomationProvider* AutomationPatternProviderOf(AutomationPeer& peer)
{
    auto* pattern = dynamic_cast<Pattern*>(&peer);
    return pattern != nullptr ? static_cast<IAutomationProvider*>(pattern) : nullptr;
}

} // namespace

IAutomationProvider* AutomationPeer::GetPattern(AutomationPattern pattern)
{
    switch (pattern) {
    case AutomationPattern::Invoke:
        return AutomationPatternProviderOf<IInvokeProvider>(*this);
    case AutomationPattern::Toggle:
        return AutomationPatternProviderOf<IToggleProvider>(*this);
    case AutomationPattern::Value:
        return AutomationPatternProviderOf<IValueProvider>(*this);
    case AutomationPattern::RangeValue:
        return AutomationPatternProviderOf<IRangeValueProvider>(*this);
    case AutomationPattern::ExpandCollapse:
        return AutomationPatternProviderOf<IExpandCollapseProvider>(*this);
    case AutomationPattern::Selection:
        return AutomationPatternProviderOf<ISelectionProvider>(*this);
    case AutomationPattern::SelectionItem:
        return AutomationPatternProviderOf<ISelectionItemProvider>(*this);
    case AutomationPattern::Scroll:
        return AutomationPatternProviderOf<IScrollProvider>(*this);
    case AutomationPattern::Text:
        return AutomationPatternProviderOf<ITextProvider>(*this);
    case AutomationPattern::Grid:
        return AutomationPatternProviderOf<IGridProvider>(*this);
    case AutomationPattern::GridItem:
        return AutomationPatternProviderOf<IGridItemProvider>(*this);
    case AutomationPattern::Table:
        return AutomationPatternProviderOf<ITableProvider>(*this);
    case AutomationPattern::TableItem:
        return AutomationPatternProviderOf<ITableItemProvider>(*this);
    case AutomationPattern::VirtualizedItem:
        return AutomationPatternProviderOf<IVirtualizedItemProvider>(*this);
    }
    return nullptr;
}

IAutomationProvider* AutomationPeer::GetPattern(std::int32_t patternId)
{
    if (patternId < static_cast<std::int32_t>(AutomationPattern::Invoke)
        || patternId > static_cast<std::int32_t>(AutomationPattern::VirtualizedItem))
        return nullptr;
    return GetPattern(static_cast<AutomationPattern>(patternId));
}

Subscription AutomationPeer::SubscribeStructureChanged(StructureChangedCallback callback)
{
    return m_structureChanged.Connect(std::move(callback));
}

Subscription AutomationPeer::SubscribePatternChanged(PatternChangedCallback callback)
{
    return m_patternChanged.Connect(std::move(callback));
}

Subscription AutomationPeer::SubscribePropertyChanged(PropertyChangedCallback callback)
{
    return m_propertyChanged.Connect(std::move(callback));
}

Subscription AutomationPeer::SubscribeAnnouncement(AnnouncementCallback callback)
{
    return m_announcement.Connect(std::move(callback));
}

void AutomationPeer::RaiseStructureChanged()
{
    m_structureChanged.Emit();
}

void AutomationPeer::RaisePatternAvailabilityChanged(AutomationPattern pattern, bool oldAvailable, bool newAvailable)
{
    if (oldAvailable == newAvailable)
        return;
    const AutomationPatternChangedEventArgs args { pattern, static_cast<std::uint8_t>(oldAvailable),
        static_cast<std::uint8_t>(newAvailable) };
    m_patternChanged.Emit(args);
}

void AutomationPeer::RaisePropertyChangedEvent(AutomationPropertyId property, ValueBox oldValue, ValueBox newValue)
{
    if (oldValue == newValue)
        return;
    const AutomationPropertyChangedEventArgs args { property, std::move(oldValue), std::move(newValue) };
    m_propertyChanged.Emit(args);
}

void AutomationPeer::RaiseAnnouncement(std::string message, std::int32_t priority)
{
    const AccessibilityAnnouncementEventArgs args { std::move(message), priority };
    m_announcement.Emit(args);
}

void AutomationPeer::ThrowIfNotEnabled() const
{
    if (!IsEnabled())
        throw AutomationElementNotEnabledException();
}

std::shared_ptr<AutomationPeer> FollowSubstitutePeers(std::shared_ptr<AutomationPeer> peer)
{
    for (int step = 0; peer && step < MaxSubstitutePeerSteps; ++step) {
        std::shared_ptr<AutomationPeer> substitute = peer->GetSubstitutePeer();
        if (!substitute || substitute == peer)
            break;
        peer = std::move(substitute);
    }
    return peer;
}

std::shared_ptr<AutomationPeer> ResolveAutomationPeer(Visual* element)
{
    for (Visual* visual = element; visual != nullptr; visual = visual->GetVisualParent()) {
        auto* control = dynamic_cast<Control*>(visual);
        if (control == nullptr)
            continue;
        std::shared_ptr<AutomationPeer> peer = control->GetAutomationPeer();
        if (peer && (peer->IsControlElement() || peer->IsContentElement()))
            return FollowSubstitutePeers(std::move(peer));
    }
    return nullptr;
}

} // namespace Tovalin
