#pragma once

// What a copy from the screen DC gives on this layer, beyond what Windows
// states.

namespace Win32Compat {

// Whether a copy from the screen DC (BitBlt, SRCCOPY) leaves every pixel it
// writes with an alpha of 255, here on the virtual desktop and on an X
// server alike. Windows leaves that byte undefined, so it has no such call:
// a caller there makes the pixels opaque itself.
bool ScreenCopiesAreOpaque() noexcept;

// While one lives on a thread, a large DIB section that thread makes may come
// with the pixels of an earlier section of this process rather than zeros,
// for a caller that covers the whole section with a copy from the screen DC
// before it looks at it: the zeroing pass over a frame-sized section costs
// as much memory bandwidth as the copy. Whatever reaches the section's pixels
// through GDI first (drawing, reading, GetObject, a copy that covers part of
// it) finds them zeroed, as Windows always gives them.
class SectionsForScreenCopies {
public:
    SectionsForScreenCopies() noexcept;
    ~SectionsForScreenCopies();
    SectionsForScreenCopies(const SectionsForScreenCopies&) = delete;
    SectionsForScreenCopies& operator=(const SectionsForScreenCopies&) = delete;
};

} // namespace Win32Compat
