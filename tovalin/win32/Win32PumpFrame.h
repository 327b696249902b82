#pragma once

#include <functional>

namespace Tovalin::Platform::Win32 {

// One running event loop on this thread's stack of loops. The wake window
// runs the innermost frame's pump, so that dispatcher work also runs inside
// nested loops the backend does not own (modal move and size loops, menus,
// drag and drop, dialogs), since those dispatch the wake message too.
class Win32PumpFrame {
public:
    // Pushes a frame; `pump` must outlive it. Frames end in reverse order.
    explicit Win32PumpFrame(const std::function<void()>& pump) noexcept;
    ~Win32PumpFrame();

    Win32PumpFrame(const Win32PumpFrame&) = delete;
    Win32PumpFrame& operator=(const Win32PumpFrame&) = delete;

    // Runs the innermost frame's pump on this thread; false when no event
    // loop runs on it.
    static bool RunInnermost();

private:
    Win32PumpFrame* m_previous;
    const std::function<void()>* m_pump;
};

} // namespace Tovalin::Platform::Win32
