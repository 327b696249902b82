/*
 * Runs one table of key gestures through IsAllowedHotKeyGesture, once per scope. The Annotation
 * scope refuses only Escape, with or without modifiers, and a bare Delete or Backspace. The Global
 * scope refuses those too, and also non-empty gestures given by physical key or with the
 * PrimaryCommand role, and bare keys other than function keys. An empty gesture passes in both
 * scopes, since it stands for clearing the shortcut.
 */
#include "app/session/HotKeyScope.h"

#include "tovalin/input/KeyGesture.h"

#include <gtest/gtest.h>

namespace Scrivlet {
namespace {

using Tovalin::Key;
using Tovalin::KeyGesture;
using Tovalin::KeyModifierRole;
using Tovalin::PhysicalKey;
namespace Modifier = Tovalin::KeyModifier;

TEST(HotKeyScope, TheScopeRuleDecidesWhichGesturesAShortcutMayHold)
{
    // The two flags are the expected answers for the same gesture in each scope, so a rule change
    // for one scope shows up beside the other.
    struct Case {
        const char* what;
        KeyGesture gesture;
        bool global;
        bool annotation;
    };
    // The rows sit on both sides of each boundary. D9 and LeftShift flank the function keys, so a
    // range check that is too wide lets one of them through. PrimaryCommand+Shift+F5 is refused
    // globally although F5 alone passes and Shift is an accepted modifier: the role by itself
    // decides.
    const Case cases[] = {
        { "empty clears", KeyGesture(), true, true },
        { "empty by physical key", KeyGesture(PhysicalKey::None, Modifier::Alt), true, true },
        { "Esc", KeyGesture(Key::Escape, 0), false, false },
        { "Ctrl+Esc", KeyGesture(Key::Escape, Modifier::Control), false, false },
        { "PrimaryCommand+Esc", KeyGesture(Key::Escape, KeyModifierRole::PrimaryCommand, 0), false, false },
        { "physical Escape", KeyGesture(PhysicalKey::Escape, 0), false, false },
        { "physical Shift+Escape", KeyGesture(PhysicalKey::Escape, Modifier::Shift), false, false },
        { "Delete", KeyGesture(Key::Delete, 0), false, false },
        { "Backspace", KeyGesture(Key::Backspace, 0), false, false },
        { "physical Delete", KeyGesture(PhysicalKey::Delete, 0), false, false },
        { "physical Backspace", KeyGesture(PhysicalKey::Backspace, 0), false, false },
        { "Ctrl+Delete", KeyGesture(Key::Delete, Modifier::Control), true, true },
        { "PrimaryCommand+Backspace", KeyGesture(Key::Backspace, KeyModifierRole::PrimaryCommand, 0), false, true },
        { "plain letter", KeyGesture(Key::X, 0), false, true },
        { "Tab", KeyGesture(Key::Tab, 0), false, true },
        { "bracket", KeyGesture(Key::BracketLeft, 0), false, true },
        { "digit 9 below the function keys", KeyGesture(Key::D9, 0), false, true },
        { "F1", KeyGesture(Key::F1, 0), true, true },
        { "F5", KeyGesture(Key::F5, 0), true, true },
        { "F24", KeyGesture(Key::F24, 0), true, true },
        { "Left Shift above the function keys", KeyGesture(Key::LeftShift, 0), false, true },
        { "Shift+X", KeyGesture(Key::X, Modifier::Shift), true, true },
        { "Alt+1", KeyGesture(Key::D1, Modifier::Alt), true, true },
        { "Super+Z", KeyGesture(Key::Z, Modifier::Super), true, true },
        { "PrimaryCommand+Z", KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, 0), false, true },
        { "PrimaryCommand+Shift+F5", KeyGesture(Key::F5, KeyModifierRole::PrimaryCommand, Modifier::Shift), false, true },
        { "physical KeyA", KeyGesture(PhysicalKey::KeyA, 0), false, true },
        { "physical Alt+KeyA", KeyGesture(PhysicalKey::KeyA, Modifier::Alt), false, true },
        { "physical F5", KeyGesture(PhysicalKey::F5, 0), false, true },
    };
    for (const Case& row : cases) {
        // All rows share the two checks below, so only this trace tells which gesture failed.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(IsAllowedHotKeyGesture(row.gesture, HotKeyScope::Global), row.global);
        EXPECT_EQ(IsAllowedHotKeyGesture(row.gesture, HotKeyScope::Annotation), row.annotation);
    }
}

} // namespace
} // namespace Scrivlet
