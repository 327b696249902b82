#pragma once

#include "tovalin/automation/IExpandCollapseProvider.h"
#include "tovalin/automation/IValueProvider.h"
#include "tovalin/automation/SelectingAutomationPeer.h"

#include <string>

namespace Tovalin {

class ComboBox;

// The peer of a combo box: the selection pattern of its items, the drop-down
// as expand/collapse, and its value: the typed text when editable, else the
// selected item's text.
class ComboBoxAutomationPeer : public SelectingAutomationPeer, public IExpandCollapseProvider, public IValueProvider {
public:
    explicit ComboBoxAutomationPeer(ComboBox& owner);

    ExpandCollapseState GetExpandCollapseState() const override;
    // Both throw AutomationElementNotEnabledException for an owner that is not enabled.
    void Expand() override;
    void Collapse() override;

    bool IsReadOnly() const override;
    std::string GetValue() const override;
    // Throws std::logic_error for a combo box that is not editable.
    void SetValue(std::string value) override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    ComboBox& RequireComboBox() const;
    std::string ComputeValueText() const;
    void RefreshReportedValue();

    std::string m_reportedValue;
};

} // namespace Tovalin
