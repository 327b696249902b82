#pragma once

#include "tovalin/automation/IExpandCollapseProvider.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/automation/ISelectionItemProvider.h"
#include "tovalin/automation/IToggleProvider.h"
#include "tovalin/automation/RoleAutomationPeer.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class MenuItem;

// The peer of a menu item. It offers only the patterns that fit the item
// now: invoke for a plain leaf, toggle for a checkable leaf, expand/collapse
// for an item with a submenu, and selection within its menu always; the
// availability changes as the item gains items or changes kind.
class MenuItemAutomationPeer final : public RoleAutomationPeer,
                                     public IInvokeProvider,
                                     public IToggleProvider,
                                     public IExpandCollapseProvider,
                                     public ISelectionItemProvider {
public:
    explicit MenuItemAutomationPeer(MenuItem& owner);

    IAutomationProvider* GetPattern(AutomationPattern pattern) override;
    IAutomationProvider* GetPattern(std::int32_t patternId) override;

    void Invoke() override;
    ToggleState GetToggleState() const override;
    void Toggle() override;
    ExpandCollapseState GetExpandCollapseState() const override;
    void Expand() override;
    void Collapse() override;
    bool IsSelected() const override;
    std::shared_ptr<AutomationPeer> GetSelectionContainer() const override;
    void Select() override;
    void AddToSelection() override;
    void RemoveFromSelection() override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    MenuItem& RequireMenuItem() const;
    template <class Edit>
    void EditSelection(Edit&& edit);
};

} // namespace Tovalin
