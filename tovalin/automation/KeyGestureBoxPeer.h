#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"

#include <cstdint>
#include <string>

namespace Tovalin {

class KeyGestureBox;

// An edit control whose value is the box's shortcut in its text form; a
// client may type a new shortcut, or an empty text to clear it.
class KeyGestureBoxPeer final : public ControlAutomationPeer {
public:
    static constexpr std::int32_t EditControlType = 7;

    explicit KeyGestureBoxPeer(KeyGestureBox& owner) noexcept;

    std::int32_t GetAutomationControlType() const noexcept { return EditControlType; }
    std::string GetClassName() const { return "KeyGestureBox"; }

    // Value pattern.
    bool IsReadOnly() const;
    std::string GetValue() const;
    // Throws std::invalid_argument "Shortcut input is read-only.", "Invalid
    // shortcut." or "Clearing this shortcut is disabled."; the box is then
    // unchanged.
    void SetValue(const std::string& text);

private:
    KeyGestureBox& RequireBox() const;
};

} // namespace Tovalin
