/*
 * Pins down how a KeyGesture matches key events, converts to and from text, and behaves when
 * boxed. Several tests walk a table of cases through one public call and trace the case's name or
 * text, so a failure tells which row broke. A gesture names a Key or a PhysicalKey, with modifiers
 * and optionally a role. A role stands for no fixed modifier until a KeyModifierRoleMap resolves
 * it, so matching and platform text take such a map, while Parse and ToString keep the role by
 * name. Formatted text is also fed back to the parser, which ties the two directions together.
 */
#include "tovalin/input/KeyGesture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

constexpr auto Ctrl = KeyModifier::Control;
constexpr auto Shift = KeyModifier::Shift;
constexpr auto Alt = KeyModifier::Alt;
constexpr auto Super = KeyModifier::Super;
constexpr auto KeyA = PhysicalKey::KeyA;
constexpr auto KeyB = PhysicalKey::KeyB;
// A role, not a modifier bit: it goes in the constructor's second argument, with any extra
// modifiers following as the third.
constexpr auto Primary = KeyModifierRole::PrimaryCommand;

TEST(KeyGesture, MatchesFoldedKeysExactModifiersAndExistingRolesOnly)
{
    struct Case {
        const char* name;
        KeyGesture gesture;
        Key key;
        PhysicalKey physicalKey;
        KeyModifiers modifiers;
        bool expected;
    };
    // Numpad add, enter and subtract count as their main keys, whichever side of the comparison
    // holds the numpad key. Modifiers must be equal, not merely included, so Ctrl+Shift fails a
    // Ctrl gesture. LineNavigation has no modifier in the Windows map, and that makes the gesture
    // match nothing instead of matching a bare Left.
    const Case cases[] = {
        {"plus from the numeric pad", KeyGesture(Key::Plus, Ctrl), Key::NumpadAdd, PhysicalKey::None, Ctrl, true},
        {"enter from the numeric pad", KeyGesture(Key::Enter, Ctrl), Key::NumpadEnter, PhysicalKey::None, Ctrl, true},
        {"numpad gesture, main key", KeyGesture(Key::NumpadSubtract, 0), Key::Minus, PhysicalKey::None, 0, true},
        {"divide is not folded", KeyGesture(Key::Slash, 0), Key::NumpadDivide, PhysicalKey::None, 0, false},
        {"numpad digits are not folded", KeyGesture(Key::D7, 0), Key::Numpad7, PhysicalKey::None, 0, false},
        {"extra modifier held", KeyGesture(Key::S, Ctrl), Key::S, PhysicalKey::None, Ctrl | Shift, false},
        {"primary command is Ctrl", KeyGesture(Key::S, KeyModifierRole::PrimaryCommand, 0), Key::S, PhysicalKey::None,
            Ctrl, true},
        {"role plus its own modifiers", KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Shift), Key::Z,
            PhysicalKey::None, Ctrl | Shift, true},
        {"role without its modifier", KeyGesture(Key::S, KeyModifierRole::PrimaryCommand, 0), Key::S, PhysicalKey::None,
            0, false},
        {"line navigation has no modifier here", KeyGesture(Key::Left, KeyModifierRole::LineNavigation, 0), Key::Left,
            PhysicalKey::None, 0, false},
        {"physical key", KeyGesture(KeyA, Ctrl), Key::Q, KeyA, Ctrl, true},
        {"other physical key", KeyGesture(KeyA, Ctrl), Key::A, KeyB, Ctrl, false},
        {"empty gesture", KeyGesture(), Key::None, PhysicalKey::None, 0, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Both keys are passed so that rows can make them disagree: a KeyA gesture accepts Key::Q
        // typed on KeyA and refuses Key::A typed on KeyB, because a physical gesture ignores the
        // logical key.
        EXPECT_EQ(entry.gesture.Matches(entry.key, entry.physicalKey, entry.modifiers, WindowsKeyModifierRoles),
            entry.expected);
    }
}

TEST(KeyGesture, EmptinessFollowsTheKeyItsMatchKindNames)
{
    EXPECT_TRUE(KeyGesture().IsEmpty());
    // Modifiers alone don't make a gesture; only the key of the kind it was built with decides,
    // which is why the PhysicalKey::None case below is empty too.
    EXPECT_TRUE(KeyGesture(Key::None, Ctrl).IsEmpty());
    EXPECT_FALSE(KeyGesture(Key::A, 0).IsEmpty());
    EXPECT_FALSE(KeyGesture(KeyA, 0).IsEmpty());
    EXPECT_TRUE(KeyGesture(PhysicalKey::None, Ctrl).IsEmpty());
    // The map turns the role into Ctrl, which is then joined with the gesture's own Shift.
    EXPECT_EQ(KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Shift).GetEffectiveModifiers(WindowsKeyModifierRoles),
        Ctrl | Shift);
    EXPECT_EQ(KeyGesture(Key::A, Ctrl), KeyGesture(Key::A, Ctrl));
    // Both would match Ctrl+A under the Windows map, yet equality compares what is stored, not the
    // resolved modifiers.
    EXPECT_NE(KeyGesture(Key::A, Ctrl), KeyGesture(Key::A, KeyModifierRole::PrimaryCommand, 0));
}

TEST(KeyGesture, BoxedCopiesShareOneHeapBlock)
{
    ValueBox box = ValueBox::Box(KeyGesture(Key::A, Ctrl));
    ValueBox copy = box;

    // The gesture is held on the heap, not inside the box, so copying the box adds a reference to
    // the same block: one for box and one for copy gives 2.
    EXPECT_EQ(box.GetDescriptor()->IsInline, 0);
    EXPECT_EQ(box.HeapReferenceCount(), 2);
    EXPECT_EQ(copy.Unbox<KeyGesture>(), KeyGesture(Key::A, Ctrl));
}

TEST(KeyGesture, ParsesTheTextFormInAnyCaseSpacingAndOrder)
{
    struct Case {
        const char* text;
        KeyGesture expected;
    };
    // Parts are split at plus signs, trimmed and compared without regard to case, and the key may
    // stand before a modifier. A plus that ends the text can itself be the key: "Ctrl++" is Ctrl
    // with Plus. Repeated modifiers collapse, so Win, Meta, Cmd, Command, Windows and Super
    // together set one bit. Code(...) selects a physical key, so "A" and "Code(KeyA)" give
    // different gestures.
    const Case cases[] = {
        {"ctrl+shift+z", KeyGesture(Key::Z, Ctrl | Shift)},
        {" Ctrl + Shift + Z ", KeyGesture(Key::Z, Ctrl | Shift)},
        {"Shift+Z+Control", KeyGesture(Key::Z, Ctrl | Shift)},
        {"Ctrl+Ctrl+A", KeyGesture(Key::A, Ctrl)},
        {"Option+Win+Meta+Cmd+Command+Windows+Super+Q", KeyGesture(Key::Q, Alt | Super)},
        {"PrimaryCommand+Shift+Z", KeyGesture(Key::Z, Primary, Shift)},
        {"homeenddocumentnavigation+End", KeyGesture(Key::End, KeyModifierRole::HomeEndDocumentNavigation, 0)},
        {"+", KeyGesture(Key::Plus, 0)},
        {"Ctrl++", KeyGesture(Key::Plus, Ctrl)},
        {"Ctrl+-", KeyGesture(Key::Minus, Ctrl)},
        {"Ctrl+Plus", KeyGesture(Key::Plus, Ctrl)},
        {"f5", KeyGesture(Key::F5, 0)},
        {"F24", KeyGesture(Key::F24, 0)},
        {"F", KeyGesture(Key::F, 0)},
        {"7", KeyGesture(Key::D7, 0)},
        {"numpad7", KeyGesture(Key::Numpad7, 0)},
        {"NumpadEnter", KeyGesture(Key::NumpadEnter, 0)},
        {"Return", KeyGesture(Key::Enter, 0)},
        {"Esc", KeyGesture(Key::Escape, 0)},
        {"pgdn", KeyGesture(Key::PageDown, 0)},
        {"Alt+`", KeyGesture(Key::Backtick, Alt)},
        {"\\", KeyGesture(Key::Backslash, 0)},
        {"Code(KeyA)", KeyGesture(KeyA, 0)},
        {"code(keya)", KeyGesture(KeyA, 0)},
        {"Ctrl+CODE(KEYA)", KeyGesture(KeyA, Ctrl)},
        {"Code(Digit3)", KeyGesture(PhysicalKey::Digit3, 0)},
        {"Code(Numpad0)", KeyGesture(PhysicalKey::Numpad0, 0)},
        {"Code(F12)", KeyGesture(PhysicalKey::F12, 0)},
        {"Code(IntlYen)", KeyGesture(PhysicalKey::IntlYen, 0)},
        {"Code(scrolllock)", KeyGesture(PhysicalKey::ScrollLock, 0)},
        // The F-key number is read as leniently as the C library reads numbers.
        {"F 5", KeyGesture(Key::F5, 0)},
        {"F05", KeyGesture(Key::F5, 0)},
        {"F5x", KeyGesture(Key::F5, 0)},
        {"F000000000000000000012", KeyGesture(Key::F12, 0)},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text);
        KeyGesture parsed;
        // ASSERT stops the test here on a refusal, since comparing an unparsed gesture or calling
        // Parse, which throws on bad text, would only add noise.
        ASSERT_TRUE(KeyGesture::TryParse(entry.text, parsed));
        EXPECT_EQ(parsed, entry.expected);
        EXPECT_EQ(KeyGesture::Parse(entry.text), entry.expected);
    }
}

TEST(KeyGesture, RefusesTextThatIsNotOneGestureAndLeavesTheResultAlone)
{
    // A gesture needs exactly one key and at most one role, so bare modifiers, two keys and a
    // repeated role are refused. Function keys run from F1 to F24; numbers too large for an
    // integer must be refused as well, not wrap into that range. CapsLock and LeftShift are real
    // Key values that have no text form.
    const char* const texts[] = {
        "",
        "Ctrl",
        "Ctrl+",
        "+A",
        "Ctrl+ +",
        "Page Up",
        "Ctrl+A+B",
        "PrimaryCommand+WordNavigation+A",
        "PrimaryCommand+PrimaryCommand+A",
        "F0",
        "F25",
        "F-1",
        "Fx",
        "F99999999999",
        "F-99999999999",
        "F99999999999999999999999999999999999999",
        "Numpad10",
        "CapsLock",
        "LeftShift",
        "Win",
        "Code()",
        "Code(KeyA",
        "Code(Key1)",
        "Code(A)",
        "Code(KeyA)+A",
        "A+Code(KeyA)",
        "Ctrl+\xc3\xa9",
    };
    // Neither empty nor the outcome of a row below, so a TryParse that cleared or partly filled
    // its output before failing would show up.
    const KeyGesture untouched(Key::Q, Alt);
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        KeyGesture result = untouched;
        EXPECT_FALSE(KeyGesture::TryParse(text, result));
        EXPECT_EQ(result, untouched);
        try {
            KeyGesture::Parse(text);
            // Reached only if Parse returned normally. ADD_FAILURE records the failure without
            // throwing, so the catch below sees just what Parse threw.
            ADD_FAILURE() << "Parse accepted the text";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Invalid key gesture.");
        }
    }
}

TEST(KeyGesture, FormatsRoleThenModifiersThenKeyAndParsesBack)
{
    struct Case {
        KeyGesture gesture;
        const char* text;
    };
    // Output order is fixed as role, Ctrl, Shift, Alt, Super, key, however the flags were
    // combined: Alt | Ctrl still prints "Ctrl+Alt+F5". Where the parser knows several spellings,
    // one is chosen, such as "Esc" for Escape.
    const Case cases[] = {
        {KeyGesture(Key::Z, Primary, Shift), "PrimaryCommand+Shift+Z"},
        {KeyGesture(Key::F5, Alt | Ctrl), "Ctrl+Alt+F5"},
        {KeyGesture(Key::Z, Super | Alt | Shift | Ctrl), "Ctrl+Shift+Alt+Super+Z"},
        {KeyGesture(Key::Plus, Ctrl), "Ctrl++"},
        {KeyGesture(Key::Backslash, 0), "\\"},
        {KeyGesture(Key::Escape, 0), "Esc"},
        {KeyGesture(Key::D0, Shift), "Shift+0"},
        {KeyGesture(Key::F12, 0), "F12"},
        {KeyGesture(Key::Numpad9, 0), "Numpad9"},
        {KeyGesture(Key::NumpadDecimal, 0), "NumpadDecimal"},
        {KeyGesture(Key::PageDown, KeyModifierRole::LineNavigation, 0), "LineNavigation+PageDown"},
        {KeyGesture(KeyA, Ctrl), "Ctrl+Code(KeyA)"},
        {KeyGesture(PhysicalKey::Digit9, 0), "Code(Digit9)"},
        {KeyGesture(PhysicalKey::Numpad4, 0), "Code(Numpad4)"},
        {KeyGesture(PhysicalKey::F24, 0), "Code(F24)"},
        {KeyGesture(PhysicalKey::NonConvert, 0), "Code(NonConvert)"},
        {KeyGesture(PhysicalKey::ScrollLock, Alt), "Alt+Code(ScrollLock)"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.gesture.ToString(), entry.text);
        EXPECT_EQ(KeyGesture::Parse(entry.text), entry.gesture);
    }
}

TEST(KeyGesture, EveryNamedKeyRoundTripsThroughItsText)
{
    // Walks the enum by number, so the bound must stay the last Key value; a key added after
    // Backtick would be left out of this sweep.
    for (std::int32_t value = 1; value <= static_cast<std::int32_t>(Key::Backtick); ++value) {
        const KeyGesture gesture(static_cast<Key>(value), Ctrl);
        const std::string text = gesture.ToString();
        SCOPED_TRACE(text);
        // A key without a name formats as its modifier alone, and the parser refuses "Ctrl", so
        // such keys can't make the round trip.
        if (text == "Ctrl")
            continue;
        EXPECT_EQ(KeyGesture::Parse(text), gesture);
    }
    // No skip here: each physical value from 1 to ScrollLock must have a name, or its text would
    // be just "Shift" and Parse would throw.
    for (std::int32_t value = 1; value <= static_cast<std::int32_t>(PhysicalKey::ScrollLock); ++value) {
        const KeyGesture gesture(static_cast<PhysicalKey>(value), Shift);
        const std::string text = gesture.ToString();
        SCOPED_TRACE(text);
        EXPECT_EQ(KeyGesture::Parse(text), gesture);
    }
}

TEST(KeyGesture, KeysWithoutTextAndTheEmptyGestureFormatWithoutAKeyPart)
{
    EXPECT_EQ(KeyGesture(Key::CapsLock, Ctrl).ToString(), "Ctrl");
    EXPECT_EQ(KeyGesture(Key::LeftShift, 0).ToString(), "");
    EXPECT_EQ(KeyGesture().ToString(), "");
    EXPECT_EQ(KeyGesture(Key::None, Ctrl).ToString(), "");
    // 200 has no name in the physical key table, so only the modifier is printed instead of a
    // number or an error.
    EXPECT_EQ(KeyGesture(static_cast<PhysicalKey>(200), Ctrl).ToString(), "Ctrl");
    // An empty gesture must not match an event that carries no key, even though every field would
    // compare equal.
    EXPECT_FALSE(KeyGesture().Matches(Key::None, PhysicalKey::None, 0, WindowsKeyModifierRoles));
}

TEST(KeyGesture, PlatformTextShowsTheRoleAsThePlatformsModifiersOrNothing)
{
    struct Case {
        KeyGesture gesture;
        KeyModifierRoleMap roles;
        const char* text;
    };
    // Filled by position: the cases below show that PrimaryCommand and LineNavigation both resolve
    // to Super here.
    const KeyModifierRoleMap superPrimary{Super, Alt, Super, Super, Super};
    // The resolved role joins the gesture's own modifiers before printing, so Primary plus Ctrl on
    // Windows gives one "Ctrl+S". If the role resolves to nothing, or is an unknown value such as
    // 6, the whole text is empty; a plain "Left" would advertise a shortcut that doesn't match.
    const Case cases[] = {
        {KeyGesture(Key::Z, Primary, Shift), WindowsKeyModifierRoles, "Ctrl+Shift+Z"},
        {KeyGesture(Key::S, Primary, Ctrl), WindowsKeyModifierRoles, "Ctrl+S"},
        {KeyGesture(Key::Left, KeyModifierRole::LineNavigation, 0), WindowsKeyModifierRoles, ""},
        {KeyGesture(Key::Left, KeyModifierRole::LineNavigation, 0), superPrimary, "Super+Left"},
        {KeyGesture(Key::Z, Primary, Shift), superPrimary, "Shift+Super+Z"},
        {KeyGesture(Key::A, static_cast<KeyModifierRole>(6), 0), WindowsKeyModifierRoles, ""},
        {KeyGesture(Key::F5, Alt), WindowsKeyModifierRoles, "Alt+F5"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(entry.gesture.ToPlatformString(entry.roles), entry.text);
    }
}

} // namespace
} // namespace Tovalin
