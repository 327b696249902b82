#include "tovalin/automation/AutomationPeer.h"

#include "tovalin/automation/AutomationElementExceptions.h"
#include "tovalin/automation/IExpandCollapseProvider.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/IRangeValueProvider.h"
#include "tovalin/automation/IScrollProvider.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/ISelectionProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/automation/IValueProvider.h"
#include "tovalin/controls/Control.h"

#include <utility>

namespace Tovalin {

AutomationPeer::AutomationPeer(Control& owner) noexcept : m_owner(&owner) {}

AutomationPeer::~AutomationPeer() = default;

void AutomationPeer::Disconnect() noexcept
{
    m_owner = nullptr;
    m_childrenChanged.DisconnectAll();
    m_propertyChanged.DisconnectAll();
}

Control& AutomationPeer::GetOwner() const
{
    if (m_owner == nullptr)
        throw AutomationElementNotAvailableException();
    return *m_owner;
}

void AutomationPeer::ThrowIfNotEnabled() const
{
    if (!IsEnabled())
        throw AutomationElementNotEnabledException();
}

AutomationControlType AutomationPeer::GetAutomationControlTypeCore() const { return AutomationControlType::Custom; }

std::string AutomationPeer::GetClassNameCore() const { return "Control"; }

bool AutomationPeer::IsEnabledCore() const { return GetOwner().ComputeIsEffectivelyEnabled(); }

namespace {

template <class Pattern>
IAutomationProvider* AutomationPeerPatternOf(AutomationPeer& peer)
{
    auto* pattern = dynamic_cast<Pattern*>(&peer);
    return pattern != nullptr ? static_cast<IAutomationProvider*>(pattern) : nullptr;
}

} // namespace

// Only the patterns the framework has interfaces for can be found.
IAutomationProvider* AutomationPeer::GetPattern(AutomationPattern pattern)
{
    switch (pattern) {
    case AutomationPattern::Invoke:
        return AutomationPeerPatternOf<IInvokeProvider>(*this);
    case AutomationPattern::Toggle:
        return AutomationPeerPatternOf<IToggleProvider>(*this);
    case AutomationPattern::Value:
        return AutomationPeerPatternOf<IValueProvider>(*this);
    case AutomationPattern::RangeValue:
        return AutomationPeerPatternOf<IRangeValueProvider>(*this);
    case AutomationPattern::ExpandCollapse:
        return AutomationPeerPatternOf<IExpandCollapseProvider>(*this);
    case AutomationPattern::Scroll:
        return AutomationPeerPatternOf<IScrollProvider>(*this);
    case AutomationPattern::Selection:
        return AutomationPeerPatternOf<ISelectionProvider>(*this);
    case AutomationPattern::SelectionItem:
        return AutomationPeerPatternOf<ISelectionItemProvider>(*this);
    default:
        return nullptr;
    }
}

void AutomationPeer::NotifyChildrenChanged()
{
    m_childrenChanged.Emit();
}

Subscription AutomationPeer::SubscribeChildrenChanged(std::function<void()> callback)
{
    if (!IsConnected())
        return {};
    return m_childrenChanged.Connect(std::move(callback));
}

void AutomationPeer::RaisePropertyChangedEvent(AutomationPropertyId property, ValueBox oldValue, ValueBox newValue)
{
    if (oldValue == newValue)
        return;
    const AutomationPropertyChangedEventArgs args { property, std::move(oldValue), std::move(newValue) };
    m_propertyChanged.Emit(args);
}

Subscription AutomationPeer::SubscribePropertyChanged(PropertyChangedCallback callback)
{
    if (!IsConnected())
        return {};
    return m_propertyChanged.Connect(std::move(callback));
}

} // namespace Tovalin
