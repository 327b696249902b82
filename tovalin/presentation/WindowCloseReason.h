#pragma once

#include <cstdint>

namespace Tovalin {

enum class WindowCloseReason : std::int32_t {
    // Window::Close, a dialog result, the application's shutdown, and every
    // owned window closed because its owner closes.
    Programmatic = 0,
    // The platform asked to close the window (close button, system close).
    CloseRequested = 1,
    // The backend's native window is gone.
    PlatformWindowDestroyed = 2,
};

// Passed to the window's Closing handlers; a handler sets Cancel to keep the
// window open.
struct WindowClosingEventArgs {
    WindowCloseReason Reason = WindowCloseReason::Programmatic;
    bool Cancel = false;
};

struct WindowClosedEventArgs {
    WindowCloseReason Reason = WindowCloseReason::Programmatic;
};

} // namespace Tovalin
