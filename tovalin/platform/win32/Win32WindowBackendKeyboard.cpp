#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::SetKeyboardInputHandler(std::function<InputDispatchResult(const KeyboardInputEvent&)>) { }

} // namespace Tovalin::Platform::Win32
