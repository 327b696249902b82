#pragma once

#include <cstdint>

namespace Tovalin {

// The modifier keys each shortcut role stands for on this platform, as
// modifier bits (1 Shift, 2 Control, 4 Alt, 8 Meta; 0: the role has none).
struct PlatformModifierRoles {
    std::uint8_t PrimaryCommand = 0;
    std::uint8_t WordNavigation = 0;
    std::uint8_t LineNavigation = 0;
    std::uint8_t VerticalDocumentNavigation = 0;
    std::uint8_t HomeEndDocumentNavigation = 0;

    friend bool operator==(const PlatformModifierRoles&, const PlatformModifierRoles&) = default;
};

struct PlatformTextSettings {
    // How long the text caret stays shown, and then hidden, while it blinks.
    std::int64_t CaretBlinkInterval = 500;
    // How long after an edit the caret stays solid before it blinks again.
    std::int64_t CaretBlinkDelay = 1000;
};

struct PlatformAccessibilitySettings {
    bool AnimationsEnabled = true;
    double TextScaleFactor = 1.0;
    bool HighContrast = false;
    bool TransparencyEnabled = true;
};

} // namespace Tovalin
