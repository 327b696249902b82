/*
 * Classifies an input event for selection in two independent ways: whether it triggers a selection
 * at all, and which modifiers it carries. The overloads taking event arguments first find the
 * concrete argument type by dynamic cast, then hand the captured modifiers to the overloads that
 * work on plain values. Both kinds of question can therefore be asked of one event in either
 * order.
 */
#include "tovalin/input/SelectionInput.h"

#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/RoutedEvent.h"
#include "tovalin/tree/Visual.h"

#include <optional>

namespace Tovalin {

namespace {

struct SelectionInputState {
    KeyModifiers modifiers;
    KeyModifierRoleMap roles;
};

// Uses the modifiers and role map stored in the event, not the current keyboard state; an empty
// result makes both modifier tests answer false.
std::optional<SelectionInputState> SelectionInputStateOf(const RoutedEventArgs& args)
{
    if (const auto* pointer = dynamic_cast<const PointerEventArgs*>(&args))
        return SelectionInputState{pointer->GetModifiers(), pointer->GetModifierRoles()};
    if (const auto* key = dynamic_cast<const KeyboardEventArgs*>(&args))
        return SelectionInputState{key->GetModifiers(), key->GetModifierRoles()};
    return std::nullopt;
}

bool IsSelectionKeyTrigger(const KeyboardEventArgs& args)
{
    // Keyboard events belong to Control, a layer above; the name identifies the event.
    const RoutedEventBase* routedEvent = args.GetRoutedEvent();
    if (routedEvent == nullptr || routedEvent->GetName() != "Control.KeyDown")
        return false;
    return args.GetKey() == Key::Enter || args.GetKey() == Key::Space;
}

bool IsSelectionPointerTrigger(const PointerEventArgs& args)
{
    const RoutedEventBase* routedEvent = args.GetRoutedEvent();
    const Pointer* pointer = args.GetPointer();
    // Arguments without a pointer take the mouse path below.
    if (pointer != nullptr && pointer->GetType() != PointerType::Mouse)
        return routedEvent == Visual::PointerReleasedEvent() && args.GetButton() == PointerButton::Left;
    return routedEvent == Visual::PointerPressedEvent()
        && (args.GetButton() == PointerButton::Left || args.GetButton() == PointerButton::Right);
}

} // namespace

bool IsRangeSelectionModifier(KeyModifiers modifiers) noexcept { return (modifiers & KeyModifier::Shift) != 0; }

bool IsToggleSelectionModifier(KeyModifiers modifiers, const KeyModifierRoleMap& roles) noexcept
{
    // Role values start at one while the map is indexed from zero.
    const KeyModifiers primary = roles[static_cast<std::size_t>(KeyModifierRole::PrimaryCommand) - 1];
    // A zero role must be refused first, or an event without modifiers would count as a toggle.
    // With Ctrl as primary, Ctrl+Shift reduces to Ctrl and matches, while Ctrl+Alt keeps Alt and
    // does not.
    return primary != 0 && primary == (modifiers & ~KeyModifier::Shift);
}

bool IsRangeSelectionModifier(const RoutedEventArgs& args)
{
    const std::optional<SelectionInputState> state = SelectionInputStateOf(args);
    return state && IsRangeSelectionModifier(state->modifiers);
}

bool IsToggleSelectionModifier(const RoutedEventArgs& args)
{
    const std::optional<SelectionInputState> state = SelectionInputStateOf(args);
    return state && IsToggleSelectionModifier(state->modifiers, state->roles);
}

bool IsSelectionTrigger(const RoutedEventArgs& args)
{
    if (const auto* key = dynamic_cast<const KeyboardEventArgs*>(&args))
        return IsSelectionKeyTrigger(*key);
    if (const auto* pointer = dynamic_cast<const PointerEventArgs*>(&args))
        return IsSelectionPointerTrigger(*pointer);
    return false;
}

} // namespace Tovalin
