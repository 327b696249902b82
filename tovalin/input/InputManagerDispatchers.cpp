/*
 * Performs the last step for keys, text and drags: each method packs the raw event into the record
 * its device works on and hands it over. Keys and drags also carry an answer back to the caller.
 * The entry points and the drain of the queue make these calls while m_busy is set, so input that
 * handlers raise meanwhile waits its turn.
 */
#include "tovalin/input/InputManager.h"

namespace Tovalin {

InputDispatchResult InputManager::DispatchKeyboardInput(IInputRoot* root, const KeyboardInputEvent& input)
{
    KeyboardInputContext context;
    context.root = root;
    context.timestamp = input.header.timestamp;
    context.deviceHandle = input.header.deviceHandle;
    // ProcessKeyboardInput has already mapped 0 to 1; doing it here as well covers a direct call
    // from a derived class.
    context.deviceId = input.header.deviceId == 0 ? 1 : input.header.deviceId;
    // Only kind 1 is a release; every other value is passed on as a press.
    context.keyUp = input.kind == 1 ? 1 : 0;
    context.key = input.key;
    context.physicalKey = input.physicalKey;
    context.nativeScanCode = static_cast<std::uint32_t>(input.nativeScanCode);
    context.modifiers = input.modifiers;
    context.isRepeat = input.isRepeat;
    context.text = input.text;
    // Read again for each key, so new platform settings apply from the next key on.
    context.modifierRoles = GetKeyModifierRoles();
    m_keyboardDevice.HandleKeyInput(context);
    return InputDispatchResult { context.handled, context.handled };
}

void InputManager::DispatchTextInput(IInputRoot* root, const PlatformTextInputEvent& input)
{
    // What the device writes into this local record ends here, as text has no result to return.
    TextInputRecord record { root, input, false };
    m_textInputDevice.HandleTextInput(record);
}

void InputManager::DispatchTextComposition(IInputRoot* root, const PlatformTextCompositionEvent& input)
{
    TextCompositionRecord record { root, input, false };
    m_textInputDevice.HandleComposition(record);
}

namespace {

// A part of a text transaction that leaves its identity out takes the
// transaction's.
template <class Part>
void FillTextTransactionPartIdentity(Part& part, const PlatformTextInputTransaction& transaction) noexcept
{
    // Each field is filled in separately. With a transaction at time 500 in session 7, a part with
    // time 0 and session 9 ends up with 500 and 9.
    if (part.header.timestamp == 0)
        part.header.timestamp = transaction.header.timestamp;
    if (part.header.deviceHandle == nullptr)
        part.header.deviceHandle = transaction.header.deviceHandle;
    if (part.header.deviceId == 0)
        part.header.deviceId = transaction.header.deviceId;
    if (part.sessionId == 0)
        part.sessionId = transaction.sessionId;
}

} // namespace

void InputManager::DispatchTextInputTransaction(IInputRoot* root, const PlatformTextInputTransaction& input)
{
    // The record holds a copy of the transaction, so its parts can be completed while `input`
    // stays unchanged.
    TextTransactionRecord record { root, input, false };
    if (record.input.commit.has_value())
        FillTextTransactionPartIdentity(*record.input.commit, input);
    if (record.input.composition.has_value())
        FillTextTransactionPartIdentity(*record.input.composition, input);
    m_textInputDevice.HandleTransaction(record);
}

void InputManager::DispatchTextCandidates(IInputRoot* root, const TextCandidateEvent& input)
{
    TextCandidateRecord record { root, input, false };
    m_textInputDevice.HandleTextCandidates(record);
}

void InputManager::DispatchDragInput(IInputRoot* root, DragInputEvent& input)
{
    // The kind is corrected on a copy, so the caller's event keeps its own. Kinds 0 to 3 pass as
    // they are; -1 or 7 becomes 1.
    DragInputEvent record = input;
    // Kinds the device does not know count as a move over the window.
    if (record.kind < 0 || record.kind > 3)
        record.kind = 1;
    // Cleared so that a true left in the incoming event cannot come back as the device's answer.
    record.handled = false;
    m_dragDropDevice.HandleDragInput(root, record);
    input.effects = record.effects;
    input.handled = record.handled;
}

} // namespace Tovalin
