/*
 * Passes key and character messages to DefWindowProcW and gives the IME steps empty bodies. The
 * window procedure picks the method by message.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::SetKeyboardInputHandler(std::function<InputDispatchResult(const KeyboardInputEvent&)>) { }

} // namespace Tovalin::Platform::Win32

namespace Tovalin::Platform::Win32 {

// The default procedure turns system keys into commands, such as Alt+F4 into a close request that
// comes back as WM_CLOSE.
LRESULT Win32WindowBackend::HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(m_hwnd, message, wParam, lParam); }
LRESULT Win32WindowBackend::HandleCharMessage(WPARAM wParam, LPARAM lParam) { return DefWindowProcW(m_hwnd, WM_CHAR, wParam, lParam); }
void Win32WindowBackend::SetUpImeState() { }
void Win32WindowBackend::OnImeStartComposition() { }
void Win32WindowBackend::OnImeEndComposition() { }
void Win32WindowBackend::OnImeComposition(LPARAM) { }
LRESULT Win32WindowBackend::OnImeRequest(WPARAM, LPARAM) { return 0; }
void Win32WindowBackend::UpdateCaretAndCandidateWindow() { }
void Win32WindowBackend::DetachImeWindow() { }
void Win32WindowBackend::ClearImeHandlers() { }

} // namespace Tovalin::Platform::Win32
