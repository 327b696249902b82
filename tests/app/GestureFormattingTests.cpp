#include "app/GestureFormatting.h"

#include "tests/app/InkApplicationOnFakePlatform.h"
#include "tovalin/input/KeyGesture.h"

#include <gtest/gtest.h>

namespace Scrivlet {
namespace {

TEST(GestureFormatting, ModifierRolesTakeThePlatformsModifiers)
{
    Testing::InkApplicationOnFakePlatform run;
    using Tovalin::Key;
    using Tovalin::KeyModifierRole;
    namespace Modifier = Tovalin::KeyModifier;
    struct Case {
        Tovalin::PlatformModifierRoles roles;
        Tovalin::KeyGesture gesture;
        const char* text;
    };
    const Case cases[] = {
        { { 2, 2, 0, 0, 2 }, {}, "" },
        { { 2, 2, 0, 0, 2 }, { Key::Z, Modifier::Control }, "Ctrl+Z" },
        { { 2, 2, 0, 0, 2 }, { Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift }, "Ctrl+Shift+Z" },
        { { 8, 4, 0, 0, 8 }, { Key::Z, KeyModifierRole::PrimaryCommand, Modifier::None }, "Super+Z" },
    };
    for (const Case& row : cases) {
        run.platform->settings->modifierRoles = row.roles;
        EXPECT_EQ(FormatGestureForPlatform(*run.application, row.gesture), row.text) << row.text;
    }
}

} // namespace
} // namespace Scrivlet
