#pragma once

namespace Tovalin {
class TextBlock;
}

namespace Scrivlet {

// Dims a window's explanatory text to the theme's secondary text colour,
// following later theme changes.
void SetSecondaryForeground(Tovalin::TextBlock& text);

} // namespace Scrivlet
