/*
 * Checks the text shown for a key gesture when its modifier is given as a role, which the
 * platform's settings turn into a real modifier. One test swaps role tables on a fake platform,
 * the other removes the settings altogether to reach the fallback.
 */
#include "app/toolbar/GestureFormatting.h"

#include "tests/app/shell/InkApplicationOnFakePlatform.h"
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
    // The same Z gesture with the primary command role reads Ctrl+Shift+Z under the third row's
    // table and Super+Z under the last one's. The second row names Control directly, and an empty
    // gesture gives empty text.
    const Case cases[] = {
        { { 2, 2, 0, 0, 2 }, {}, "" },
        { { 2, 2, 0, 0, 2 }, { Key::Z, Modifier::Control }, "Ctrl+Z" },
        { { 2, 2, 0, 0, 2 }, { Key::Z, KeyModifierRole::PrimaryCommand, Modifier::Shift }, "Ctrl+Shift+Z" },
        { { 8, 4, 0, 0, 8 }, { Key::Z, KeyModifierRole::PrimaryCommand, Modifier::None }, "Super+Z" },
    };
    for (const Case& row : cases) {
        // One application serves all rows, so a table remembered from an earlier row would fail
        // the last one.
        run.platform->settings->modifierRoles = row.roles;
        EXPECT_EQ(FormatGestureForPlatform(*run.application, row.gesture), row.text) << row.text;
    }
}

TEST(GestureFormatting, WithoutPlatformSettingsRolesTakeTheWindowsModifiers)
{
    Testing::InkApplicationOnFakePlatform run;
    // Set after the application is running, so the formatter meets the null pointer when it is
    // called.
    run.platform->settings = nullptr;
    using Tovalin::Key;
    using Tovalin::KeyModifierRole;
    EXPECT_EQ(FormatGestureForPlatform(*run.application, { Key::Z, KeyModifierRole::PrimaryCommand, 0 }), "Ctrl+Z");
    EXPECT_EQ(FormatGestureForPlatform(*run.application, { Key::Left, KeyModifierRole::WordNavigation, 0 }), "Ctrl+Left");
    EXPECT_EQ(FormatGestureForPlatform(*run.application, { Key::Home, KeyModifierRole::HomeEndDocumentNavigation, 0 }),
        "Ctrl+Home");
    // A role without a modifier on the platform cannot be typed.
    EXPECT_EQ(FormatGestureForPlatform(*run.application, { Key::Up, KeyModifierRole::LineNavigation, 0 }), "");
}

} // namespace
} // namespace Scrivlet
