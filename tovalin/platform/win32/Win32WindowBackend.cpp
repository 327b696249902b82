/*
 * Holds a window backend's owner handle and dispatch observer, and answers its native handle as
 * text. The constructor keeps just the owner and passes over its other arguments. The title,
 * enabled, handler and automation root setters take their argument and do nothing with it, so
 * calling them leaves the backend unchanged.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

#include "tovalin/platform/win32/FormatHexU64.h"

namespace Tovalin::Platform::Win32 {

Win32WindowBackend::Win32WindowBackend(const WindowPlatformState&, PlatformWindowDecorationState,
    std::shared_ptr<void>, std::shared_ptr<IPlatformSettings>, HWND owner)
    : m_owner(owner)
{
}

Win32WindowBackend::~Win32WindowBackend() = default;

void Win32WindowBackend::SetDispatchObserver(IWindowDispatchObserver* observer) { m_dispatchObserver = observer; }
void Win32WindowBackend::SetTitle(const WindowPlatformState&) { }
void Win32WindowBackend::SetEnabled(bool) { }

std::string Win32WindowBackend::GetNativeHandleString() const
{
    // StaticWindowProc fills m_hwnd on WM_NCCREATE and OnNcDestroy clears it, so outside that span
    // the answer is an empty string.
    if (m_hwnd == nullptr)
        return {};
    // Going through the unsigned uintptr_t makes a 32-bit handle widen with zeros, not with copies
    // of its sign bit.
    return FormatHexU64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_hwnd)));
}

InputCapabilities Win32WindowBackend::GetInputCapabilities() const { return {}; }
void Win32WindowBackend::SetScrollInputHandler(std::function<void(const ScrollInputEvent&)>) { }
void Win32WindowBackend::SetNativeGestureInputHandler(std::function<void(const NativeGestureInputEvent&)>) { }
void Win32WindowBackend::SetCloseRequestedHandler(std::function<void()>) { }
void Win32WindowBackend::SetInputDevicesChangedHandler(std::function<void()>) { }
void Win32WindowBackend::SetNativeWindowDestroyedHandler(std::function<void()>) { }
void Win32WindowBackend::SetUserResizingHandler(std::function<void()>) { }
void Win32WindowBackend::SetWindowStateRequestFailedHandler(std::function<void(WindowStateRequestFailure)>) { }
void Win32WindowBackend::SetAutomationRoot(std::shared_ptr<AutomationPeer>) { }

} // namespace Tovalin::Platform::Win32
