#include "tovalin/input/InputManager.h"

namespace Tovalin {

// The routing of each kind of input to its device lands with the devices;
// until then a dispatcher takes the input and does nothing with it.

void InputManager::DispatchPointerFrame(IInputRoot*, const PointerInputFrame&) {}
void InputManager::DispatchScrollInput(IInputRoot*, const ScrollInputEvent&) {}
void InputManager::DispatchNativeGesture(IInputRoot*, const NativeGestureInputEvent&) {}

InputDispatchResult InputManager::DispatchKeyboardInput(IInputRoot*, const KeyboardInputEvent&)
{
    return {};
}

void InputManager::DispatchTextInput(IInputRoot*, const PlatformTextInputEvent&) {}
void InputManager::DispatchTextComposition(IInputRoot*, const PlatformTextCompositionEvent&) {}
void InputManager::DispatchTextInputTransaction(IInputRoot*, const PlatformTextInputTransaction&) {}
void InputManager::DispatchTextCandidates(IInputRoot*, const TextCandidateEvent&) {}
void InputManager::DispatchDragInput(IInputRoot*, DragInputEvent&) {}

} // namespace Tovalin
