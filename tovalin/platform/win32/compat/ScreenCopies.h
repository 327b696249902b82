#pragma once

// What a copy from the screen DC gives on this layer, beyond what Windows
// states.

namespace Win32Compat {

// Whether a copy from the screen DC (BitBlt, SRCCOPY) leaves every pixel it
// writes with an alpha of 255, here on the virtual desktop and on an X
// server alike. Windows leaves that byte undefined, so it has no such call:
// a caller there makes the pixels opaque itself.
bool ScreenCopiesAreOpaque() noexcept;

} // namespace Win32Compat
