#pragma once

#include "tovalin/automation/ValueAutomationPeer.h"

#include <string>

namespace Tovalin {

class KeyGestureBox;

// An edit control whose value is the box's shortcut in its text form; a
// client may type a new shortcut, or an empty text to clear it.
class KeyGestureBoxPeer final : public ValueAutomationPeer<KeyGestureBox> {
public:
    explicit KeyGestureBoxPeer(KeyGestureBox& owner);

    bool IsReadOnly() const override;
    std::string GetValue() const override;
    // Throws std::invalid_argument "Shortcut input is read-only.", "Invalid
    // shortcut." or "Clearing this shortcut is disabled."; the box is then
    // unchanged.
    void SetValue(std::string text) override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;
};

} // namespace Tovalin
