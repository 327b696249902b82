#pragma once

#include "app/session/InkSettings.h"

#include "tovalin/input/KeyGesture.h"
#include "tovalin/platform/IGlobalHotKeyManager.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Scrivlet {

// One command that can carry a global hot key and an annotation shortcut. The row's position in
// HotKeyActions() is its id, the InkCommand value; the global gesture is stored under name + "HotKey",
// the annotation one under "annotation." + name.
struct HotKeyAction {
    InkCommand command;
    std::string_view name;
    // Message key of the action's display name.
    std::string_view labelKey;
};

// The 32 actions in id order, which is also the order of duplicate checks and registration.
const std::array<HotKeyAction, InkCommandCount>& HotKeyActions() noexcept;

inline const HotKeyAction& HotKeyActionFor(InkCommand command) noexcept
{
    return HotKeyActions()[static_cast<std::size_t>(command)];
}

// Whether two gestures would fire for the same key press. PrimaryCommand is tried both as Control and
// as the Windows key, so a gesture typed for either platform meaning collides with its twin.
bool KeyGesturesConflict(const Tovalin::KeyGesture& a, const Tovalin::KeyGesture& b) noexcept;

// Whether a row's global hot key is wanted at a moment. busy: a toolbar flyout is open, a text note is
// being edited or a tool window shows; active: drawing is on or a board is shown. Hide and clear give way
// to a busy moment; undo, redo and the style actions work only while active and not busy; the rest always.
bool IsGlobalHotKeyEligible(std::size_t id, bool busy, bool active) noexcept;

struct GlobalHotKeySelection {
    // Indexed by action id; empty where no hot key is wanted.
    InkHotKeys wanted {};
    // Eligible rows whose gesture an earlier row already uses, eligible or not, in id order.
    std::vector<InkCommand> duplicates;
};

// The gestures to register now out of the record's global gestures.
GlobalHotKeySelection SelectGlobalHotKeys(const InkHotKeys& gestures, bool busy, bool active);

// "com.dovrendal.scrivlet." + name; only the application id for an empty name.
std::string HotKeyRegistrationId(std::string_view name);

// What the platform is asked for one global hot key. Only the logical key and the modifier bits go
// through: a gesture that names only a physical key has key 0 and the platform refuses it.
Tovalin::GlobalHotKeyRequest MakeGlobalHotKeyRequest(
    std::string registrationId, std::string label, const Tovalin::KeyGesture& gesture);

} // namespace Scrivlet
