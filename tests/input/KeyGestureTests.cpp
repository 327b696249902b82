#include "tovalin/input/KeyGesture.h"

#include <gtest/gtest.h>

namespace Tovalin {
namespace {

constexpr auto Ctrl = KeyModifier::Control;
constexpr auto Shift = KeyModifier::Shift;
constexpr auto KeyA = static_cast<PhysicalKey>(20);
constexpr auto KeyB = static_cast<PhysicalKey>(21);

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
        EXPECT_EQ(entry.gesture.Matches(entry.key, entry.physicalKey, entry.modifiers, WindowsKeyModifierRoles),
            entry.expected);
    }
}

TEST(KeyGesture, EmptinessFollowsTheKeyItsMatchKindNames)
{
    EXPECT_TRUE(KeyGesture().IsEmpty());
    EXPECT_TRUE(KeyGesture(Key::None, Ctrl).IsEmpty());
    EXPECT_FALSE(KeyGesture(Key::A, 0).IsEmpty());
    EXPECT_FALSE(KeyGesture(KeyA, 0).IsEmpty());
    EXPECT_TRUE(KeyGesture(PhysicalKey::None, Ctrl).IsEmpty());
    EXPECT_EQ(KeyGesture(Key::Z, KeyModifierRole::PrimaryCommand, Shift).GetEffectiveModifiers(WindowsKeyModifierRoles),
        Ctrl | Shift);
    EXPECT_EQ(KeyGesture(Key::A, Ctrl), KeyGesture(Key::A, Ctrl));
    EXPECT_NE(KeyGesture(Key::A, Ctrl), KeyGesture(Key::A, KeyModifierRole::PrimaryCommand, 0));
}

TEST(KeyGesture, BoxedCopiesShareOneHeapBlock)
{
    ValueBox box = ValueBox::Box(KeyGesture(Key::A, Ctrl));
    ValueBox copy = box;

    EXPECT_EQ(box.GetDescriptor()->IsInline, 0);
    EXPECT_EQ(box.HeapReferenceCount(), 2);
    EXPECT_EQ(copy.Unbox<KeyGesture>(), KeyGesture(Key::A, Ctrl));
}

} // namespace
} // namespace Tovalin
