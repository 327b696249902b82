/*
 * Adds closing to a tab: RequestClose checks that the tab may close, tells the strip around it,
 * then raises a bubbling event. The tab stays in place until a handler of that event removes its
 * item.
 */
#include "tovalin/library/items/TabViewItem.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/items/TabStrip.h"

namespace Tovalin {

TabViewItem::TabViewItem() = default;

TabViewItem::~TabViewItem() = default;

const StyledProperty<bool>& TabViewItem::IsClosableProperty()
{
    // Registered once, on the first call. Tabs are closable by default, and a change measures and
    // renders the tab again.
    static const auto& property = *StyledProperty<bool>::Register<TabViewItem>(
        "IsClosable", StyledPropertyMetadata<bool>(true, MeasureAndRenderFlags));
    return property;
}

RoutedEvent<TabViewItem, RoutedEventArgs>* TabViewItem::CloseRequestedEvent()
{
    static auto* const event
        = RoutedEvent<TabViewItem, RoutedEventArgs>::Register("TabViewItem.CloseRequested", RoutingStrategies::Bubble);
    return event;
}

bool TabViewItem::GetIsClosable() const { return GetValue<bool>(IsClosableProperty()); }

void TabViewItem::SetIsClosable(bool value) { SetValue(IsClosableProperty(), value); }

void TabViewItem::RequestClose()
{
    if (!GetIsClosable() || !ComputeIsEffectivelyEnabled())
        return;
    // A close handler may drop the last other reference to the tab.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // The nearest strip is told before the event, because a handler may remove the tab, and the
    // strip has to note the focus before that. A tab outside a strip still raises the event.
    for (LogicalObject* parent = GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (auto* strip = dynamic_cast<TabStrip*>(parent)) {
            strip->OnTabClosing(*this);
            break;
        }
    }
    RoutedEventArgs args;
    RaiseEvent(CloseRequestedEvent(), args);
}

Control::ControlThemeKey TabViewItem::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TabViewItem)); }

std::shared_ptr<AutomationPeer> TabViewItem::OnCreateAutomationPeer()
{
    return CreateSelectionItemAutomationPeer(*this, AutomationControlType::TabItem, "TabViewItem");
}

} // namespace Tovalin
