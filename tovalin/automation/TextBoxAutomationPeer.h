#pragma once

#include "tovalin/automation/AutomationControlType.h"
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IValueProvider.h"

#include <cstdint>
#include <string>

namespace Tovalin {

class TextBox;

// An edit control whose value is the box's Text.
class TextBoxAutomationPeer final : public ControlAutomationPeer, public IValueProvider {
public:
    static constexpr AutomationControlType EditControlType = AutomationControlType::Edit;

    explicit TextBoxAutomationPeer(TextBox& owner);

    // Value pattern.
    bool IsReadOnly() const override;
    std::string GetValue() const override;
    // Throws AutomationElementNotEnabledException for a disabled box; a
    // read-only box refuses as disabled.
    void SetValue(std::string text) override;

protected:
    AutomationControlType GetAutomationControlTypeCore() const override { return EditControlType; }
    std::string GetClassNameCore() const override { return "TextBox"; }

private:
    TextBox& RequireTextBox() const;
};

} // namespace Tovalin
