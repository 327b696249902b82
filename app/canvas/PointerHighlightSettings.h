#pragma once

#include "tovalin/runtime/Color.h"

namespace Scrivlet {

// The user's pointer effects: a disc under the desktop pointer and rings
// for presses.
struct PointerHighlightSettings {
    bool highlight = false;
    bool clicks = false;
    double diameter = 40; // device-independent units, 16 to 120
    Tovalin::Color highlightColor = Tovalin::Color::FromArgb(255, 0xFF, 0xD2, 0x28); // drawn at alpha 64
    Tovalin::Color primaryColor = Tovalin::Color::FromArgb(255, 0xFF, 0xB4, 0x14);
    Tovalin::Color secondaryColor = Tovalin::Color::FromArgb(255, 0x28, 0xA0, 0xFF);

    // Makes any stored value usable: a diameter that is not finite becomes
    // 40, others are clamped to 16..120; the colours become opaque.
    void Normalize() noexcept;

    friend bool operator==(const PointerHighlightSettings&, const PointerHighlightSettings&) = default;
};

} // namespace Scrivlet
