#include "tovalin/input/InputManager.h"

namespace Tovalin {

// The routing of each kind of input to its device lands with the devices;
// until then a dispatcher takes the input and does nothing with it.

void InputManager::DispatchPointerFrame(IInputRoot*, const PointerInputFrame&) {}
void InputManager::DispatchScrollInput(IInputRoot*, const ScrollInputEvent&) {}
void InputManager::DispatchNativeGesture(IInputRoot*, const NativeGestureInputEvent&) {}

InputDispatchResult InputManager::DispatchKeyboardInput(IInputRoot* root, const KeyboardInputEvent& input)
{
    KeyboardInputContext context;
    context.root = root;
    context.timestamp = input.header.timestamp;
    context.deviceHandle = input.header.deviceHandle;
    context.deviceId = input.header.deviceId == 0 ? 1 : input.header.deviceId;
    context.keyUp = input.kind == 1 ? 1 : 0;
    context.key = input.key;
    context.physicalKey = input.physicalKey;
    context.nativeScanCode = static_cast<std::uint32_t>(input.nativeScanCode);
    context.modifiers = input.modifiers;
    context.isRepeat = input.isRepeat;
    context.text = input.text;
    context.modifierRoles = GetKeyModifierRoles();
    m_keyboardDevice.HandleKeyInput(context);
    return InputDispatchResult { context.handled, context.handled };
}

void InputManager::DispatchTextInput(IInputRoot*, const PlatformTextInputEvent&) {}
void InputManager::DispatchTextComposition(IInputRoot*, const PlatformTextCompositionEvent&) {}
void InputManager::DispatchTextInputTransaction(IInputRoot*, const PlatformTextInputTransaction&) {}
void InputManager::DispatchTextCandidates(IInputRoot*, const TextCandidateEvent&) {}
void InputManager::DispatchDragInput(IInputRoot* root, DragInputEvent& input)
{
    m_dragDropDevice.HandleDragInput(root, input);
}

} // namespace Tovalin
