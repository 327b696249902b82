/*
 * Holds the table of commands that can carry hot keys and turns stored gestures into registration
 * requests. SelectGlobalHotKeys walks the gestures in id order, asks IsGlobalHotKeyEligible
 * whether each is wanted now, and uses KeyGesturesConflict to set aside those an earlier row
 * already claims. MakeGlobalHotKeyRequest then builds the platform request for a single gesture.
 * The code keeps no state between calls, so a change of busy or active calls for a new selection.
 */
#include "app/session/HotKeyActions.h"

#include <utility>

namespace Scrivlet {

namespace {

using Tovalin::KeyModifier::Control;
using Tovalin::KeyModifier::Super;

constexpr std::string_view HotKeyApplicationId = "com.dovrendal.scrivlet";

// PrimaryCommand read as Control, then as the Windows key; the other roles as the platform reads them.
constexpr Tovalin::KeyModifierRoleMap HotKeyPrimaryAsControl { Control, Control, 0, 0, Control };
constexpr Tovalin::KeyModifierRoleMap HotKeyPrimaryAsWindowsKey { Super, Control, 0, 0, Control };

// Ids index this table, and eligibility compares them as ranges, so a new command must be placed
// with care: between Mouse and Board it ignores busy, from CycleSize on it counts as a style
// action.
constexpr std::array<HotKeyAction, InkCommandCount> HotKeyActionTable { {
    { InkCommand::Hide, "hide", "scrivlet.settings.hotkey.hide" },
    { InkCommand::Mouse, "mouse", "scrivlet.settings.hotkey.mouse" },
    { InkCommand::ToggleDraw, "toggleDraw", "scrivlet.settings.hotkey.toggleDraw" },
    { InkCommand::Toolbar, "toolbar", "scrivlet.settings.hotkey.toolbar" },
    { InkCommand::Select, "select", "scrivlet.tool.select" },
    { InkCommand::Pen, "pen", "scrivlet.tool.pen" },
    { InkCommand::Highlighter, "highlighter", "scrivlet.tool.highlighter" },
    { InkCommand::Line, "line", "scrivlet.tool.line" },
    { InkCommand::Arrow, "arrow", "scrivlet.tool.arrow" },
    { InkCommand::Rectangle, "rectangle", "scrivlet.tool.rectangle" },
    { InkCommand::Ellipse, "ellipse", "scrivlet.tool.ellipse" },
    { InkCommand::Text, "text", "scrivlet.tool.text" },
    { InkCommand::Eraser, "eraser", "scrivlet.tool.eraser" },
    { InkCommand::Mosaic, "mosaic", "scrivlet.tool.mosaic" },
    { InkCommand::Fade, "fade", "scrivlet.settings.hotkey.fade" },
    { InkCommand::Board, "board", "scrivlet.settings.hotkey.board" },
    { InkCommand::Undo, "undo", "scrivlet.settings.hotkey.undo" },
    { InkCommand::Redo, "redo", "scrivlet.settings.hotkey.redo" },
    { InkCommand::Clear, "clear", "scrivlet.settings.hotkey.clear" },
    { InkCommand::PointerHighlight, "pointerHighlight", "scrivlet.pointer.highlight" },
    { InkCommand::ClickFeedback, "clickFeedback", "scrivlet.pointer.clicks" },
    { InkCommand::CycleSize, "cycleSize", "scrivlet.shortcut.cycleSize" },
    { InkCommand::DecreaseSize, "decreaseSize", "scrivlet.shortcut.decreaseSize" },
    { InkCommand::IncreaseSize, "increaseSize", "scrivlet.shortcut.increaseSize" },
    { InkCommand::CycleColor, "cycleColor", "scrivlet.shortcut.cycleColor" },
    { InkCommand::Color1, "color1", "scrivlet.color.red" },
    { InkCommand::Color2, "color2", "scrivlet.color.yellow" },
    { InkCommand::Color3, "color3", "scrivlet.color.green" },
    { InkCommand::Color4, "color4", "scrivlet.color.blue" },
    { InkCommand::Color5, "color5", "scrivlet.color.white" },
    { InkCommand::Color6, "color6", "scrivlet.color.black" },
    { InkCommand::PreviousTool, "previousTool", "scrivlet.shortcut.previousTool" },
} };

// Also catches a forgotten row: the array would fill up with zeroed entries, whose command 0 does
// not match their position.
constexpr bool HotKeyTableFollowsCommandOrder() noexcept
{
    for (std::size_t index = 0; index < HotKeyActionTable.size(); ++index) {
        if (static_cast<std::size_t>(HotKeyActionTable[index].command) != index)
            return false;
    }
    return true;
}

static_assert(HotKeyTableFollowsCommandOrder(), "a row's position is its command's id");

} // namespace

const std::array<HotKeyAction, InkCommandCount>& HotKeyActions() noexcept
{
    return HotKeyActionTable;
}

bool KeyGesturesConflict(const Tovalin::KeyGesture& a, const Tovalin::KeyGesture& b) noexcept
{
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    // Match kind, logical key and physical key must all agree before modifiers matter.
    if (a.GetMatchKind() != b.GetMatchKind() || a.GetKey() != b.GetKey() || a.GetPhysicalKey() != b.GetPhysicalKey())
        return false;
    // One shared reading is enough. PrimaryCommand+Z meets Control+Z in the first and Super+Z in
    // the second, yet Control+Z and Super+Z do not conflict with each other.
    for (const Tovalin::KeyModifierRoleMap* roles : { &HotKeyPrimaryAsControl, &HotKeyPrimaryAsWindowsKey }) {
        if (a.GetEffectiveModifiers(*roles) == b.GetEffectiveModifiers(*roles))
            return true;
    }
    return false;
}

bool IsGlobalHotKeyEligible(std::size_t id, bool busy, bool active) noexcept
{
    if (id >= InkCommandCount)
        return false;
    // While drawing is active and nothing is busy, every valid id is wanted; the rules below cover
    // the remaining moments.
    if (!busy && active)
        return true;
    const auto command = static_cast<InkCommand>(id);
    if (command >= InkCommand::CycleSize)
        return false;
    // Leaves out Hide, Undo, Redo and Clear, which therefore drop out while busy.
    const bool ignoresBusy = (command >= InkCommand::Mouse && command <= InkCommand::Board)
        || command == InkCommand::PointerHighlight || command == InkCommand::ClickFeedback;
    const bool needsActive = command == InkCommand::Undo || command == InkCommand::Redo;
    // Example: when idle and inactive, Clear passes but Undo does not; when busy, Pen passes
    // whether or not drawing is active.
    return (!busy || ignoresBusy) && (active || !needsActive);
}

GlobalHotKeySelection SelectGlobalHotKeys(const InkHotKeys& gestures, bool busy, bool active)
{
    GlobalHotKeySelection selection;
    for (std::size_t id = 0; id < gestures.size(); ++id) {
        const Tovalin::KeyGesture& gesture = gestures[id];
        if (!IsGlobalHotKeyEligible(id, busy, active) || gesture.IsEmpty())
            continue;
        bool duplicate = false;
        // Earlier rows count even when they are not eligible now, so a key does not pass to
        // another command as the moment changes: if Hide and Pen share a gesture, Pen stays a
        // duplicate while busy, although Hide is then not wanted. Rows that are duplicates
        // themselves count too. Empty earlier gestures never conflict.
        for (std::size_t earlier = 0; earlier < id && !duplicate; ++earlier)
            duplicate = KeyGesturesConflict(gestures[earlier], gesture);
        if (duplicate)
            selection.duplicates.push_back(static_cast<InkCommand>(id));
        else
            selection.wanted[id] = gesture;
    }
    return selection;
}

std::string HotKeyRegistrationId(std::string_view name)
{
    std::string id(HotKeyApplicationId);
    // The dot comes only with a name, so the bare application id has no trailing dot.
    if (!name.empty()) {
        id += '.';
        id += name;
    }
    return id;
}

Tovalin::GlobalHotKeyRequest MakeGlobalHotKeyRequest(
    std::string registrationId, std::string label, const Tovalin::KeyGesture& gesture)
{
    Tovalin::GlobalHotKeyRequest request;
    request.Key = static_cast<std::uint32_t>(gesture.GetKey());
    request.Modifiers = gesture.GetModifiers();
    // A role stands for real modifiers: registering only the plain bits would take the bare key (Z for
    // PrimaryCommand+Z) from every other program. A role the platform has no modifier for cannot be
    // pressed at all, so the request names no key and is refused.
    const auto role = static_cast<std::size_t>(gesture.GetModifierRole());
    // Role 0 means the gesture has no role, and its plain modifier bits stand as they are.
    if (role != 0) {
        // Roles count from 1 and the platform's table from 0, hence role - 1. The size test has to
        // come first, as it keeps the lookup inside the table.
        const bool pressable = role <= Tovalin::WindowsKeyModifierRoles.size()
            && Tovalin::WindowsKeyModifierRoles[role - 1] != 0;
        if (!pressable)
            request.Key = 0;
        // Replaces the plain bits set above with the modifiers the role resolves to on this
        // platform.
        request.Modifiers = gesture.GetEffectiveModifiers(Tovalin::WindowsKeyModifierRoles);
    }
    request.AllowRepeat = false;
    request.Name = std::move(registrationId);
    request.Title = std::move(label);
    return request;
}

} // namespace Scrivlet
