#pragma once

#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

enum class DesktopPointerEventKind : std::int32_t {
    Moved = 0,
    Pressed = 1,
    Released = 2,
    // What was said before may be stale (displays, settings, session or
    // desktop changed, or events were lost).
    Reset = 3,
};

enum class DesktopPointerButton : std::int32_t {
    None = 0,
    Left = 1,
    Middle = 2,
    Right = 3,
    XButton1 = 4,
    XButton2 = 5,
};

// The pointer anywhere on the desktop, relative to the display under it.
struct DesktopPointerEvent {
    DesktopPointerEventKind Kind = DesktopPointerEventKind::Moved;
    std::string DisplayId; // empty for Reset
    // Device-independent units from the display's top-left corner; 0 for Reset.
    double X = 0;
    double Y = 0;
    DesktopPointerButton Button = DesktopPointerButton::None;
    // Steady-clock nanoseconds of when the event was taken.
    std::int64_t Timestamp = 0;
};

struct DesktopPointerSubscribeResult {
    // 0 subscribed, 3 the observation could not start, 4 the callback is empty.
    std::int32_t Status = 0;
    // Empty unless subscribed; ending it unsubscribes.
    ::Tovalin::Subscription Subscription;
};

// Watching the mouse over the whole desktop, other programs' windows
// included. Used on the UI thread that created it; events arrive there.
class IDesktopPointerService {
public:
    virtual ~IDesktopPointerService() = default;

    virtual std::int32_t GetAvailability() = 0;
    virtual DesktopPointerSubscribeResult Subscribe(std::function<void(const DesktopPointerEvent&)> callback) = 0;
};

} // namespace Tovalin
