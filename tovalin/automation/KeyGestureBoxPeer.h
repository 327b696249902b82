#pragma once

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IValueProvider.h"

#include <cstdint>
#include <string>

namespace Tovalin {

class KeyGestureBox;

// An edit control whose value is the box's shortcut in its text form; a
// client may type a new shortcut, or an empty text to clear it.
class KeyGestureBoxPeer final : public ControlAutomationPeer, public IValueProvider {
public:
    explicit KeyGestureBoxPeer(KeyGestureBox& owner);

    bool IsReadOnly() const override;
    std::string GetValue() const override;
    // Throws std::invalid_argument "Shortcut input is read-only.", "Invalid
    // shortcut." or "Clearing this shortcut is disabled."; the box is then
    // unchanged.
    void SetValue(std::string text) override;

protected:
    AutomationControlType GetAutomationControlTypeCore() const override;
    std::string GetClassNameCore() const override;
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    KeyGestureBox& RequireBox() const;
};

} // namespace Tovalin
