/*
 * Presents a split view's pane as an expand and collapse pattern. Requests from automation go to
 * the owner, while the state is read back from its IsPaneOpen property. Events are raised from
 * changes of that property and not from Expand or Collapse, so a pane opened by other means is
 * reported too, and a close that leaves the property unchanged raises nothing here.
 */
#include "tovalin/automation/SplitViewPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/library/content/SplitView.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

namespace Tovalin {

namespace {

std::int32_t SplitViewPeerStateIn(const ValueBox& isPaneOpen)
{
    // True gives 1; false, or a box without a bool, gives 0.
    const bool* open = isPaneOpen.TryUnbox<bool>();
    return open != nullptr && *open ? 1 : 0;
}

} // namespace

SplitViewPeer::SplitViewPeer(SplitView& owner) : ControlAutomationPeer(owner) {}

SplitViewPeer::~SplitViewPeer() = default;

SplitView& SplitViewPeer::RequireSplitView() const
{
    return static_cast<SplitView&>(RequireOwner());
}

AutomationControlType SplitViewPeer::GetAutomationControlTypeCore() const { return AutomationControlType::Pane; }

std::string SplitViewPeer::GetClassNameCore() const { return "SplitView"; }

ExpandCollapseState SplitViewPeer::GetExpandCollapseState() const
{
    return RequireSplitView().GetIsPaneOpen() ? ExpandCollapseState::Expanded : ExpandCollapseState::Collapsed;
}

// A current value, so that a binding or style supplying the property stays.
void SplitViewPeer::Expand()
{
    // Comes before the owner is touched, so a disabled split view keeps its pane as it was.
    ThrowIfNotEnabled();
    RequireSplitView().SetCurrentValue(SplitView::IsPaneOpenProperty(), ValueBox::Box(true));
}

// A close that a handler cancels is no error.
void SplitViewPeer::Collapse()
{
    ThrowIfNotEnabled();
    RequireSplitView().TryClosePane(SplitViewPaneCloseReason::Automation);
}

void SplitViewPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    ControlAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property != &SplitView::IsPaneOpenProperty())
        return;
    // Opening the pane reports 0 to 1, and closing it 1 to 0.
    RaisePropertyChangedEvent(AutomationPropertyId::ExpandCollapseState,
        AutomationValue::FromExpandCollapseState(SplitViewPeerStateIn(args.oldValue)),
        AutomationValue::FromExpandCollapseState(SplitViewPeerStateIn(args.newValue)));
}

std::shared_ptr<AutomationPeer> CreateSplitViewAutomationPeer(SplitView& owner)
{
    return std::make_shared<SplitViewPeer>(owner);
}

} // namespace Tovalin
