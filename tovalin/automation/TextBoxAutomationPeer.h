#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"

#include <cstdint>
#include <string>

namespace Tovalin {

class TextBox;

// An edit control whose value is the box's Text.
class TextBoxAutomationPeer final : public ControlAutomationPeer {
public:
    static constexpr std::int32_t EditControlType = 7;

    explicit TextBoxAutomationPeer(TextBox& owner) noexcept;

    std::int32_t GetAutomationControlType() const noexcept { return EditControlType; }
    std::string GetClassName() const { return "TextBox"; }

    // Value pattern.
    bool IsReadOnly() const;
    std::string GetValue() const;
    // Throws std::runtime_error "The automation element is not enabled." for a
    // disabled box; a read-only box refuses as disabled.
    void SetValue(std::string text);

private:
    TextBox& RequireOwner() const;
};

} // namespace Tovalin
