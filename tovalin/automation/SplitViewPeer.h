#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IExpandCollapseProvider.h"

#include <string>

namespace Tovalin {

class SplitView;

// A pane that expands and collapses: expanding opens the split view's pane,
// collapsing asks it to close, which a "PaneClosing" handler may refuse.
class SplitViewPeer final : public ControlAutomationPeer, public IExpandCollapseProvider {
public:
    explicit SplitViewPeer(SplitView& owner);
    ~SplitViewPeer() override;

    ExpandCollapseState GetExpandCollapseState() const override;
    void Expand() override;
    void Collapse() override;

protected:
    AutomationControlType GetAutomationControlTypeCore() const override;
    std::string GetClassNameCore() const override;
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    SplitView& RequireSplitView() const;
};

} // namespace Tovalin
